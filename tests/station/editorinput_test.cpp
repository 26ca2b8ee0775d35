// The editor driven as an operator drives it: focus moving between its
// controls, names typed into the profile box, entries picked from the list.
#include "tests/station/editorfixture.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/waitfor.h"
#include "touchview/ui/tdisplaypage.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::profiles;

namespace {

const QString KeyModule = QStringLiteral("Demo 8-Key Module");
const QString Panel = QStringLiteral("Demo 20x12 Panel");

// Moves the keyboard focus to w as a click or Tab would, once the window is active.
void focus(QWidget *w)
{
    w->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(qvxtest::waitFor([w] { return w->hasFocus(); }, 20000));
}

// Replaces the text of a focused line edit by typing.
void typeInto(QLineEdit *edit, const QString &text)
{
    focus(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Picks the profile in the main window's list, then runs steps in the editor
// that "Edit" opens on it, then "Exit".
void editFromMain(EditorFixture &f, const QString &profile, const std::function<void()> &steps)
{
    TForm1 &w = *f.form;
    const int i = w.ui.ProfileCB->findText(profile, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    ASSERT_GE(i, 0);
    w.ui.ProfileCB->setCurrentIndex(i);
    emit w.ui.ProfileCB->activated(i);
    bool ran = false;
    f.whenShown([&] {
        f.editor->activateWindow();
        EXPECT_TRUE(qvxtest::waitFor([&] { return f.editor->isActiveWindow(); }, 20000));
        steps();
        ran = true;
        f.editor->ui.BtnExitSetting->click();
    });
    w.ui.Button1->click();
    EXPECT_TRUE(ran);
}

int countOf(const QByteArray &file, const QString &name)
{
    return int(file.count(("Name=\"" + name + "\"").toUtf8()));
}

} // namespace

// Lot number 44 typed, then the name box entered and left (and perhaps a
// name typed into it), then "Save": the values shown are stored under the
// name the box shows, and no other profile changes.
TEST(EditorInput, SaveStoresTheShownValuesUnderTheTypedName)
{
    const struct {
        const char *what;
        QString typed; // empty: the name is left as "Edit" put it
        QString savedAs;
    } cases[] = {
        {"name box entered and left", {}, KeyModule},
        {"a new name that begins a stored one", QStringLiteral("Demo 2"), QStringLiteral("Demo 2")},
        {"a name that differs only in case", QStringLiteral("demo 8-key module"),
         QStringLiteral("demo 8-key module")},
        // The box must not pick the entry it names and reload it over what was typed.
        {"the exact name of another stored profile", Panel, Panel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StoredEditor f({fullProfile(Panel, {{"LotNumber", "7"}}),
                        fullProfile(KeyModule, {{"LotNumber", "0"}})});
        editFromMain(f, KeyModule, [&] {
            auto &u = f.editor->ui;
            typeInto(u.EdtLotNumber, QStringLiteral("44"));
            QLineEdit *name = u.ProfileCB->lineEdit();
            focus(name);
            if (!c.typed.isEmpty())
                typeInto(name, c.typed);
            focus(u.EdtLotNumber); // leaves the name box
            EXPECT_EQ(u.EdtLotNumber->text(), "44");
            EXPECT_EQ(u.ProfileCB->currentText(), c.savedAs);
            QTest::mouseClick(u.BtnSavePfile, Qt::LeftButton);
        });
        EXPECT_EQ(f.prompts.messages, QStringList());
        const QByteArray file = f.dir.read("Data/profiles.xml");
        EXPECT_EQ(countOf(file, c.savedAs), 1);
        EXPECT_EQ(f.stored(c.savedAs).DeviceCfg.LotNumber, 44);
        EXPECT_EQ(f.profile.CurrentProfileName, c.savedAs);
        // What was not saved over keeps its values.
        if (c.savedAs != Panel) {
            EXPECT_EQ(f.stored(Panel).DeviceCfg.LotNumber, 7);
        }
        if (c.savedAs != KeyModule) {
            EXPECT_EQ(f.stored(KeyModule).DeviceCfg.LotNumber, 0);
        }
        EXPECT_EQ(countOf(file, Panel) + countOf(file, KeyModule), 2);
    }
}

// Every load, from either window, shows its thresholds on the raw-data page,
// whatever page is showing.
TEST(EditorInput, EditorLoadsRefreshTheRawPageThresholds)
{
    StoredEditor f({fullProfile("P1", {{"DataThShiftY", "7"}, {"PointThOffset", "17"}}),
                    fullProfile("P2", {{"DataThShiftY", "100"}, {"PointThOffset", "110"}}),
                    fullProfile("P3", {{"DataThShiftY", "55"}, {"PointThOffset", "65"}})});
    const auto &raw = f.form->displayPage->ui;
    const auto shows = [&](const char *shiftY, const char *ptOffset) {
        EXPECT_EQ(raw.EdtDTShiftY->text(), shiftY);
        EXPECT_EQ(raw.EdtPTOffset->text(), ptOffset);
    };
    editFromMain(f, "P1", [&] {
        shows("7", "17");
        auto &u = f.editor->ui;
        focus(u.ProfileCB);
        QTest::keyClick(u.ProfileCB, Qt::Key_Down); // P2 from the list
        EXPECT_EQ(u.ProfileCB->currentText(), "P2");
        shows("100", "110");
        f.prompts.answers = {platform::Prompts::Answer::Yes};
        QTest::mouseClick(u.DeleteProfile, Qt::LeftButton); // P1 is the first left
        EXPECT_EQ(u.ProfileCB->currentText(), "P1");
        shows("7", "17");
        focus(u.ProfileCB);
        QTest::keyClick(u.ProfileCB, Qt::Key_Down);
        EXPECT_EQ(u.ProfileCB->currentText(), "P3");
        shows("55", "65");
    });
    EXPECT_EQ(f.form->ui.ProfileCB->currentText(), "P3");
    shows("55", "65");
    EXPECT_EQ(f.prompts.captions, QStringList{"Delete profile"});
}

// The editor lists the profiles the start-up read; it does not read the file again.
TEST(EditorInput, EditorTakesTheProfilesTheStartUpRead)
{
    EditorFixture f(0);
    f.writeProfiles(qvxtest::profilesXml({fullProfile("One"), fullProfile("Two")}));
    TForm1 &w = f.create();
    f.writeProfiles(qvxtest::profilesXml({fullProfile("Other")}));
    f.editor = std::make_unique<TForm2>(f.station, w.store, w.ProfileXMLDoc);
    w.Form2 = f.editor.get();
    QStringList items;
    for (int i = 0; i < f.editor->ui.ProfileCB->count(); ++i)
        items << f.editor->ui.ProfileCB->itemText(i);
    EXPECT_EQ(items, (QStringList{"One", "Two"}));
    EXPECT_EQ(f.prompts.messages, QStringList());
}

// A save refused for want of room leaves nothing behind: the next Delete
// writes neither the refused profile nor anything else of it.
TEST(EditorInput, ARefusedSaveIsNotWrittenByTheNextDelete)
{
    StoredEditor f({fullProfile("P1"), fullProfile("P2")});
    const qint64 size = f.dir.read("Data/profiles.xml").size();
    editFromMain(f, "P1", [&] {
        auto &u = f.editor->ui;
        typeInto(u.ProfileCB->lineEdit(), QStringLiteral("Refused"));
        {
            // A disk with room for the file as it is, not for one more profile.
            qvxtest::FileSizeLimit full(rlim_t(size + 100));
            QTest::mouseClick(u.BtnSavePfile, Qt::LeftButton);
        }
        EXPECT_EQ(f.prompts.messages,
                  QStringList{"Cannot write " + f.profilesPath() + ": File too large"});
        focus(u.ProfileCB);
        QTest::keyClick(u.ProfileCB, Qt::Key_Down);
        ASSERT_EQ(u.ProfileCB->currentText(), "P2");
        f.prompts.answers = {platform::Prompts::Answer::Yes};
        QTest::mouseClick(u.DeleteProfile, Qt::LeftButton);
        EXPECT_EQ(u.ProfileCB->currentText(), "P1");
    });
    const QByteArray file = f.dir.read("Data/profiles.xml");
    EXPECT_EQ(countOf(file, "Refused"), 0);
    EXPECT_EQ(countOf(file, "P2"), 0);
    EXPECT_EQ(countOf(file, "P1"), 1);
    EXPECT_EQ(f.prompts.messages.size(), 1);
}

// A profile another program adds while the editor is open survives the
// editor's save: the save writes nothing and says why, the editor lists the
// file as it is now, and saving again stores the edits beside it.
TEST(EditorInput, AProfileAnotherProgramAddedSurvivesTheSave)
{
    StoredEditor f({fullProfile("P1", {{"LotNumber", "7"}}), fullProfile("P2")});
    const QByteArray theirs = qvxtest::profilesXml(
        {fullProfile("P1", {{"LotNumber", "7"}}), fullProfile("P2"), fullProfile("Theirs")});
    editFromMain(f, "P1", [&] {
        auto &u = f.editor->ui;
        f.writeProfiles(theirs);
        typeInto(u.EdtLotNumber, QStringLiteral("44"));
        QTest::mouseClick(u.BtnSavePfile, Qt::LeftButton);
        EXPECT_EQ(f.prompts.messages,
                  QStringList{f.profilesPath() +
                              " was changed by another program after it was read: nothing "
                              "was written"});
        EXPECT_EQ(f.dir.read("Data/profiles.xml"), theirs);
        EXPECT_GE(u.ProfileCB->findText("Theirs", Qt::MatchFixedString | Qt::MatchCaseSensitive),
                  0);
        EXPECT_EQ(u.ProfileCB->currentText(), "P1");
        EXPECT_EQ(u.EdtLotNumber->text(), "44");
        QTest::mouseClick(u.BtnSavePfile, Qt::LeftButton);
    });
    EXPECT_EQ(f.prompts.messages.size(), 1);
    const QByteArray file = f.dir.read("Data/profiles.xml");
    EXPECT_EQ(countOf(file, "Theirs"), 1);
    EXPECT_EQ(f.stored("P1").DeviceCfg.LotNumber, 44);
    EXPECT_GE(f.form->ui.ProfileCB->findText("Theirs", Qt::MatchFixedString), 0);
}

// Deleting a name stored twice makes the copy the start-up never loaded
// that profile: the editor says so.
TEST(EditorInput, DeleteSaysWhenANeverLoadedCopyTakesThePlace)
{
    StoredEditor f({fullProfile("Twin", {{"LotNumber", "1"}}), fullProfile("P"),
                    fullProfile("Twin", {{"LotNumber", "2"}})});
    ASSERT_EQ(f.prompts.messages.size(), 1); // the start-up's word on the copy
    editFromMain(f, "Twin", [&] {
        f.prompts.answers = {platform::Prompts::Answer::Yes};
        QTest::mouseClick(f.editor->ui.DeleteProfile, Qt::LeftButton);
    });
    ASSERT_EQ(f.prompts.messages.size(), 2);
    EXPECT_EQ(f.prompts.messages[1],
              "Profile \"Twin\" was deleted, but " + f.profilesPath() +
                  " holds another copy of it, which was never loaded: that copy is profile "
                  "\"Twin\" now");
    EXPECT_EQ(f.stored("Twin").DeviceCfg.LotNumber, 2);
    EXPECT_GE(f.form->ui.ProfileCB->findText("Twin", Qt::MatchFixedString), 0);
}

// Delete of a typed name that is not stored writes nothing and says so.
TEST(EditorInput, DeleteOfANameNotStoredWritesNothingAndSaysSo)
{
    StoredEditor f({fullProfile("P1"), fullProfile("P2")});
    const QByteArray before = f.dir.read("Data/profiles.xml");
    editFromMain(f, "P1", [&] {
        auto &u = f.editor->ui;
        typeInto(u.ProfileCB->lineEdit(), QStringLiteral("Nobody"));
        f.prompts.answers = {platform::Prompts::Answer::Yes};
        QTest::mouseClick(u.DeleteProfile, Qt::LeftButton);
        EXPECT_EQ(u.ProfileCB->count(), 2);
    });
    EXPECT_EQ(f.prompts.messages, QStringList{"Profile \"Nobody\" is not stored in " +
                                              f.profilesPath() + ": nothing was deleted"});
    EXPECT_EQ(f.dir.read("Data/profiles.xml"), before);
}
