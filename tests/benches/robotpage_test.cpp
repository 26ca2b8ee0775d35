#include "tests/benches/robotfixture.h"

#include <gtest/gtest.h>

using namespace qvx::benches;

TEST(RobotPage, SendsByHandWhatTheControlsSay)
{
    const struct {
        const char *name;
        QString data;
        QString combo; // the combo's text: an item or typed
        bool newLine;
        QByteArray sent;
    } cases[] = {
        {"edit first", "abc", "Start Route", true, "abc\r\n"},
        {"route 10 bare", "", "Set to Route10", false, "$R1000A54"},
        {"power on", "", "Robot Power On", true, "$R082\r\n"},
        {"typed, no item", "", "go", true, "\r\n"},
    };
    for (const auto &c : cases) {
        RobotFixture f;
        f.openPort();
        f.page->ui.Edit_Data->setText(c.data);
        f.page->ui.CbRobot->setCurrentText(c.combo);
        f.page->ui.NewLine_CB->setChecked(c.newLine);
        f.page->ui.MemoCOM->setPlainText(QStringLiteral("x"));
        f.page->Button_SendClick();
        EXPECT_EQ(f.port->texts(), QList<QByteArray>{c.sent}) << c.name;
        // The memo shows CR LF as one line break.
        EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(),
                  QStringLiteral("x") + QString::fromLatin1(c.sent).remove(QLatin1Char('\r')))
            << c.name;
    }
    // Closed: nothing is written and nothing shown.
    RobotFixture closed;
    closed.page->Button_SendClick();
    EXPECT_TRUE(closed.port->written.isEmpty());
    EXPECT_TRUE(closed.page->ui.MemoCOM->toPlainText().isEmpty());
}

TEST(RobotPage, RepliesSetTheirRouteAndShowInHex)
{
    RobotFixture f;
    f.openPort();
    f.port->deliver("$r1000A74");
    EXPECT_TRUE(f.memo().contains(QStringLiteral("Start Route 10 Success")));
    EXPECT_TRUE(f.page->robot.routeAcked(10));
    EXPECT_FALSE(f.page->robot.routeAcked(1));
    EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(), QStringLiteral("247231303030413734"));

    // A reply split over two reads and followed by a line end still counts;
    // the transcript stays per chunk.
    f.page->BtnClearCOMClick();
    f.port->deliver("$r100");
    f.port->deliver("0366\r\n$r1ffffbb");
    EXPECT_TRUE(f.page->robot.routeAcked(3));
    EXPECT_TRUE(f.memo().contains(QStringLiteral("Set Route Fail")));
    EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(),
              QStringLiteral("2472313030") +
                  QString::fromLatin1(QByteArray("0366\r\n$r1ffffbb").toHex().toUpper()));
}

TEST(RobotPage, OpenAndCloseKeepCaptionsAndStatusInStep)
{
    RobotFixture f;
    EXPECT_EQ(f.page->ui.EdtRouteResult1->text(), QStringLiteral("Com not Ready"));
    f.openPort();
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Close"));
    EXPECT_EQ(f.page->ui.EdtPowerTestResult->text(), QStringLiteral("Com ready"));
    f.page->BtnCOMOpenClick();
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Open"));
    for (QLineEdit *e :
         {f.page->ui.EdtRouteResult1, f.page->ui.EdtRouteResult2, f.page->ui.EdtRouteResult3,
          f.page->ui.EdtRouteResult4, f.page->ui.EdtPowerTestResult})
        EXPECT_EQ(e->text(), QStringLiteral("Com not ready"));

    // A port that cannot be opened is told by the click and stays closed.
    f.port->refuse = true;
    f.page->ui.BtnCOMOpen->click();
    EXPECT_EQ(f.prompts.messages, QStringList{QStringLiteral("Cannot open ttyS0: No such file")});
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Open"));
}
