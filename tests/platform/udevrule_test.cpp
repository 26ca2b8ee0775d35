#include "qvx_config.h"

#include <QFile>
#include <gtest/gtest.h>

// The rule grants access to the bridges alone: their vendor and product ID
// on the one line that tags them.
TEST(UdevRule, MatchesTheBridgesVendorAndProduct)
{
    QFile file(QStringLiteral(QVX_UDEV_RULES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList rules;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#'))
            rules << QString::fromUtf8(line);
    ASSERT_EQ(rules.size(), 1);
    const QString rule = rules[0];
    EXPECT_TRUE(rule.contains(QStringLiteral("SUBSYSTEM==\"hidraw\""))) << rule.toStdString();
    EXPECT_TRUE(rule.contains(QString::asprintf("ATTRS{idVendor}==\"%04x\"", QVX_VENDOR_ID)))
        << rule.toStdString();
    EXPECT_TRUE(rule.contains(QString::asprintf("ATTRS{idProduct}==\"%04x\"", QVX_PRODUCT_ID)))
        << rule.toStdString();
    EXPECT_TRUE(rule.endsWith(QStringLiteral("TAG+=\"uaccess\""))) << rule.toStdString();
}
