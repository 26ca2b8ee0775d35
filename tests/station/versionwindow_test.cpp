/*
 * Opens the version window from the main window's "Version control" button on the demo profile. It
 * checks that the window shows the build's major and minor version and the names of the profile's
 * autotune and touch images. It then sets the touch image version to "7.1", presses Update, and
 * confirms that exactly one byte of the touch image file changed.
 */
#include "app/ui/tversionform.h"
#include "tests/station/editorfixture.h"

#include <QFile>

#include "qvx_config.h"
#include <gtest/gtest.h>

// The version window from the main window's "Version control", on the demo
// profile's images.
TEST(VersionWindow, ShowsAndChangesTheProfileImages)
{
    EditorFixture f;
    TForm1 &w = f.create();
    TVersionForm form(f.station);
    w.VersionForm = &form;
    EXPECT_TRUE(form.ui.EdtVersion->text().startsWith(
        QStringLiteral("%1.%2.").arg(QVX_VERSION_MAJOR).arg(QVX_VERSION_MINOR)));
    const QString touchPath = f.station.paths.TouchDir + "/" + "touch_panel_T20.bin";
    QFile touch(touchPath);
    ASSERT_TRUE(touch.open(QIODevice::ReadOnly));
    // Kept so that the file after the update can be compared with it byte for byte.
    const QByteArray before = touch.readAll();
    touch.close();

    // Set up before the button click at the end that opens the window. The callback drives the
    // window and closes it with Exit, so the click returns.
    f.whenShown([&] {
        EXPECT_EQ(form.ui.GroupBox1->title(), f.station.AutotuneFile);
        EXPECT_EQ(form.ui.GroupBox2->title(), f.station.TouchFile);
        EXPECT_NE(form.ui.AutoCurRev->text(), "N/A");
        form.ui.TouCurVer->setText("7.1");
        form.ui.Update->click();
        form.ui.Exit->click();
    });
    w.mainPage->ui.VerControl->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Update Version Complele"});
    // The update rewrites the same touch image in place rather than switching the profile to
    // another file.
    ASSERT_EQ(f.station.TouchFile, "touch_panel_T20.bin");
    ASSERT_TRUE(touch.open(QIODevice::ReadOnly));
    QByteArray expected = before;
    // Only byte 1025 may change, and "7.1" lands there as 0x71.
    expected[1025] = char(0x71);
    EXPECT_EQ(touch.readAll(), expected);
}
