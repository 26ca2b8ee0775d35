#include "app/ui/tmainpage.h"
#include "tests/station/fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx::station;

namespace {

// Where the style draws a button's text: beside the indicator of a check box
// or radio button, inside the bevel of a push button.
QRect buttonTextRoom(const QAbstractButton &b)
{
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(&b))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(&b))
        contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton *>(&b))
        return b.contentsRect();
    return b.style()->subElementRect(contents, &opt, &b);
}

// Every caption of the window's controls, shown or hidden, that does not fit
// the room its control gives it at the window's font.
QStringList clippedCaptions(const QWidget &window)
{
    QStringList clipped;
    const auto check = [&](const QWidget *w, const QString &text, QSize need, QSize room) {
        if (need.width() > room.width() || need.height() > room.height())
            clipped << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                           .arg(w->objectName(), text)
                           .arg(need.width())
                           .arg(need.height())
                           .arg(room.width())
                           .arg(room.height());
    };
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        const QFontMetrics fm = w->fontMetrics();
        if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
            if (b->text().isEmpty())
                continue;
            const QRect room = buttonTextRoom(*b);
            check(w, b->text(), {fm.horizontalAdvance(b->text()), 0}, room.size());
        } else if (const auto *l = qobject_cast<const QLabel *>(w)) {
            if (l->text().isEmpty())
                continue;
            const int m = l->margin();
            const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
            // A wrapped caption must fit in height as well.
            const QSize need =
                l->wordWrap()
                    ? fm.boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, l->text())
                          .size()
                    : QSize(fm.horizontalAdvance(l->text()), 0);
            check(w, l->text(), need, room.size());
        } else if (const auto *g = qobject_cast<const QGroupBox *>(w)) {
            if (g->title().isEmpty())
                continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.textAlignment = g->alignment();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect label =
                g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            check(w, g->title(), {label.right() + 1, 0}, g->size());
        } else if (const auto *c = qobject_cast<const QComboBox *>(w)) {
            int widest = 0;
            for (int i = 0; i < c->count(); ++i)
                widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
            if (widest == 0)
                continue;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            opt.frame = c->hasFrame();
            const QSize need =
                c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, {widest, fm.height()}, c);
            check(w, c->itemText(0) + QStringLiteral("..."), {need.width(), 0}, c->size());
        }
    }
    return clipped;
}

} // namespace

// Every caption the window can show in each test mode, on every page, with
// the demo profiles listed.
TEST(Captions, NoneIsClippedAtTheWindowsFont)
{
    for (const bool operatorVariant : {false, true}) {
        SCOPED_TRACE(operatorVariant ? "operator variant" : "full variant");
        StationFixture f(operatorVariant);
        QFile demo(QStringLiteral(QVX_DEMO_PROFILES));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        f.writeProfiles(demo.readAll());
        TForm1 &w = f.create();
        ASSERT_GT(w.ui.ProfileCB->count(), 1);
        w.show();
        EXPECT_EQ(clippedCaptions(w), QStringList());
        for (int mode = 0; mode < w.ui.CbQVXMode->count(); ++mode) {
            for (const int i2c : {0, 1}) {
                f.profile.DeviceCfg.FTI2CTest = i2c;
                w.ui.CbQVXMode->setCurrentIndex(mode);
                w.CbQVXModeSelect(mode);
                EXPECT_EQ(clippedCaptions(w), QStringList())
                    << "mode " << mode << ", " << w.mainPage->ui.WriteFW->text().toStdString();
            }
        }
    }
}
