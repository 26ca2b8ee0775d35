/*
 * Drives the station's main window through StationFixture: each test writes a profiles XML file,
 * builds the window, then checks the profile list, the loaded geometry and configuration, the
 * prompts shown and which pages stay visible. Selections go through pick, which emits the combo's
 * activated signal as an operator's click would, so the window's handler runs and re-derives
 * geometry, threshold fields and mode from the chosen profile. The failure cases check that a
 * rejected or malformed profile leaves the last loaded one in place, with the list pointing back
 * at it.
 */
#include "app/context/executablecontext.h"
#include "app/ui/tform2.h"
#include "app/ui/tmainpage.h"
#include "tests/station/fixture.h"
#include "tests/support/profilexml.h"
#include "touchview/ui/tdisplaypage.h"

#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;
using qvxtest::profilesXml;
using qvxtest::profileXml;

namespace {

// The two names differ in case, so the expected order "small" then "Wide" shows the list is sorted
// without regard to case. "Wide" sets every threshold key and both resolutions. "small" sets a K
// channel count and leaves the resolutions out, which the start-up geometry expects as 0.
QByteArray twoPanels()
{
    return profilesXml({
        profileXml("Wide", {{"XCh", "20"},
                            {"YCh", "12"},
                            {"XRev", "1280"},
                            {"YRev", "768"},
                            {"FWAutotune", "0"},
                            {"DataThShift", "3"},
                            {"DataThOffset", "40"},
                            {"DataThShiftY", "4"},
                            {"DataThOffsetY", "41"},
                            {"DataThShiftK", "5"},
                            {"DataThOffsetK", "42"},
                            {"PointThShift", "2"},
                            {"PointThOffset", "60"}}),
        profileXml(
            "small",
            {{"XCh", "12"}, {"YCh", "8"}, {"KCh", "4"}, {"FWAutotune", "1"}, {"DataThShift", "7"}}),
    });
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    // Collects the entries in combo order, so comparing the result also checks the sort.
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QStringList thresholdTexts(const TDisplayPage *page)
{
    const auto &u = page->ui;
    QStringList texts;
    // The field order matches the key order in twoPanels, so "Wide" reads back as 3, 40, 4, 41, 5,
    // 42, 2, 60.
    for (const QLineEdit *e : {u.EdtDTShiftX, u.EdtDTOffsetX, u.EdtDTShiftY, u.EdtDTOffsetY,
                               u.EdtDTShiftK, u.EdtDTOffsetK, u.EdtPTShift, u.EdtPTOffset})
        texts << e->text();
    return texts;
}

// Picks an entry as the operator does.
void pick(TForm1 &w, int index)
{
    // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction, so
    // the signal is emitted by hand to reach the window's selection handler.
    w.ui.ProfileCB->setCurrentIndex(index);
    emit w.ui.ProfileCB->activated(index);
}

} // namespace

TEST(ProfileSelection, StartUpListsSortedAndLoadsTheFirst)
{
    StationFixture f;
    f.writeProfiles(twoPanels());
    TForm1 &w = f.create();
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    EXPECT_FALSE(w.ProgramEnding);
    // "small" comes first although 'W' precedes 's' in ASCII, so the sort ignores case.
    EXPECT_EQ(comboItems(w.ui.ProfileCB), (QStringList{"small", "Wide"}));
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "small");
    // Geometry from "small": 12 X, 8 Y and 4 K channels, and no resolution keys, hence the two
    // trailing zeros.
    EXPECT_EQ(f.geometry, (PanelGeometry{12, 8, 4, 0, 0}));
    EXPECT_EQ(f.profile.DeviceCfg.FWAutotune, 1);
    // The check box follows FWAutotune: disabled for "small" with 1, and enabled for "Wide" with 0
    // in the next test.
    EXPECT_FALSE(w.ui.ChkTuneFailWrite->isEnabled());
    EXPECT_EQ(w.displayPage->ui.EdtDTShiftX->text(), "7");
    EXPECT_EQ(f.hotKeys->registeredCount(), 10);
}

TEST(ProfileSelection, PickingAProfileRederivesWhatFollowsIt)
{
    StationFixture f;
    f.writeProfiles(twoPanels());
    TForm1 &w = f.create();
    // A mode chosen from code is not applied yet; the selection applies it.
    w.ui.CbQVXMode->setCurrentIndex(0);
    ASSERT_TRUE(w.ui.PageControl1->isTabVisible(TForm1::DisplayPageIndex));

    pick(w, 1);
    // Index 1 is "Wide" in the sorted list. Its XRev and YRev fill the last two fields, and its
    // absent KCh gives 0.
    EXPECT_EQ(f.geometry, (PanelGeometry{20, 12, 0, 1280, 768}));
    EXPECT_EQ(f.profile.PanelCfg.XCh(), 20);
    EXPECT_TRUE(w.ui.ChkTuneFailWrite->isEnabled());
    EXPECT_EQ(thresholdTexts(w.displayPage),
              (QStringList{"3", "40", "4", "41", "5", "42", "2", "60"}));
    // The index-0 mode is applied through the selection, and it hides the display tab.
    EXPECT_FALSE(w.ui.PageControl1->isTabVisible(TForm1::DisplayPageIndex));
    EXPECT_TRUE(f.prompts.messages.isEmpty());

    // A typed name that no profile has loads nothing and says nothing.
    w.ui.ProfileCB->setEditText(QStringLiteral("Nobody"));
    // The handler goes by the edit text, not the emitted index, so index 1 ("Wide") is not
    // reloaded and no prompt appears.
    emit w.ui.ProfileCB->activated(1);
    EXPECT_EQ(f.geometry, (PanelGeometry{20, 12, 0, 1280, 768}));
    EXPECT_TRUE(f.prompts.messages.isEmpty());
}

TEST(ProfileSelection, AMalformedProfileIsReportedAndChangesNothing)
{
    StationFixture f;
    // "Bad" sorts before "Good", so start-up tries the malformed profile first.
    f.writeProfiles(profilesXml(
        {profileXml("Good", {{"XCh", "9"}}), profileXml("Bad", {{"XCh", "5"}, {"Gain", "0xZZ"}})}));
    TForm1 &w = f.create();
    // The start-up loads the first one; "Bad" sorts first.
    EXPECT_EQ(f.prompts.messages,
              QStringList{"Profile \"Bad\", Gain: '0xZZ' is not a valid integer value"});
    // Nothing was loaded, so the geometry keeps its default.
    EXPECT_EQ(f.geometry, PanelGeometry{});
    EXPECT_EQ(f.hotKeys->registeredCount(), 10); // the start-up went on
    // The list names no profile while the record holds none, and nothing runs.
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "");
    EXPECT_FALSE(f.station.profileLoaded);
    EXPECT_FALSE(f.station.readyToRun());
    EXPECT_EQ(w.log.lines().last(), "Cannot run: no profile is loaded");

    // Index 1 is "Good"; loading it shows the list still works after the failed start.
    pick(w, 1);
    EXPECT_EQ(f.geometry.XCh, 9);
    f.prompts.messages.clear();
    w.ui.CbQVXMode->setCurrentIndex(0);
    // Selecting "Bad" again fails with exactly one prompt and leaves the "Good" record and
    // geometry untouched.
    pick(w, 0);
    EXPECT_EQ(f.prompts.messages.size(), 1);
    EXPECT_EQ(f.profile.PanelCfg.XCh(), 9);
    EXPECT_EQ(f.geometry.XCh, 9);
    // The list goes back to the profile the record holds.
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "Good");
    EXPECT_TRUE(f.station.profileLoaded);
    // The handler ended at the load: the mode was not applied.
    EXPECT_TRUE(w.ui.PageControl1->isTabVisible(TForm1::DisplayPageIndex));
}

TEST(ProfileSelection, StartUpUpgradeSkipsAMalformedProfileAndGoesOn)
{
    StationFixture f;
    // The third argument names keys the stored profile lacks, which makes the start-up upgrade it.
    // "Beta" carries a non-integer Dfr, so its upgrade is refused with a prompt. "Gamma" is
    // upgraded and later reports MTDrawTest as 1.
    f.writeProfiles(profilesXml({profileXml("Alpha", {{"XCh", "4"}}),
                                 profileXml("Beta", {{"Dfr", "1.5"}}, {"MTDrawTest"}),
                                 profileXml("Gamma", {{"XCh", "6"}}, {"MTDrawTest"})}));
    TForm1 &w = f.create();
    EXPECT_EQ(f.prompts.messages,
              QStringList{"Profile \"Beta\", Dfr: '1.5' is not a valid integer value "
                          "(the profile was not upgraded)"});
    EXPECT_FALSE(w.ProgramEnding);
    EXPECT_EQ(comboItems(w.ui.ProfileCB), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "Alpha");
    EXPECT_EQ(f.geometry.XCh, 4);
    pick(w, 2);
    EXPECT_EQ(f.profile.DeviceCfg.MTDrawTest, 1);
    EXPECT_EQ(f.geometry.XCh, 6);
}

TEST(ProfileSelection, AStartThatUpgradesSelectsTheFirstEntryAsEveryStartDoes)
{
    // Only the last in the list lacks keys; the upgrade rewrites it alone.
    const QByteArray stored = profilesXml(
        {profileXml("Zeta old panel", {{"XCh", "6"}, {"YCh", "5"}}, {"MTDrawTest"}),
         profileXml("Alpha", {{"XCh", "4"}, {"YCh", "3"}})});
    StationFixture f;
    f.writeProfiles(stored);
    // As main() builds the windows: the main window on the executable's
    // context, then the profile editor.
    TForm1 &w = f.create(qvx::app::executableContext(f.station, nullptr, f.dir.path()));
    // The editor shares the window's store and XML document, so its list is expected to show the
    // same selection.
    TForm2 editor(f.station, w.store, w.ProfileXMLDoc);
    w.Form2 = &editor;
    ASSERT_FALSE(w.ProgramEnding);
    EXPECT_TRUE(f.prompts.messages.isEmpty()) << qPrintable(f.prompts.messages.join('\n'));
    // The upgrade did write the file.
    EXPECT_NE(f.dir.read(QStringLiteral("Data/profiles.xml")), stored);
    // "Zeta old panel" is stored first but sorts last. The start still loads the first sorted
    // entry, "Alpha", with 4 X and 3 Y channels.
    EXPECT_EQ(comboItems(w.ui.ProfileCB), (QStringList{"Alpha", "Zeta old panel"}));
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "Alpha");
    EXPECT_EQ(editor.ui.ProfileCB->currentText(), "Alpha");
    // What F9 would program is the entry shown.
    EXPECT_EQ(f.geometry.XCh, 4);
    EXPECT_EQ(f.geometry.YCh, 3);
}

TEST(ProfileSelection, StartUpEndsWithoutAReadableProfileFile)
{
    {
        StationFixture f;
        // Without the file, start-up ends before any hot keys are registered, so hotKeys stays
        // null and the list stays empty.
        QFile::remove(f.profilesPath());
        TForm1 &w = f.create();
        EXPECT_EQ(f.prompts.messages,
                  QStringList{"Please make sure profile.xml is exist and try again"});
        EXPECT_TRUE(w.ProgramEnding);
        EXPECT_EQ(f.hotKeys, nullptr);
        EXPECT_EQ(w.ui.ProfileCB->count(), 0);
    }
    {
        StationFixture f;
        // The Profile element is never closed, so the parse fails and the prompt reports its
        // position.
        f.writeProfiles("<TouchProfiles><Profile Name=\"A\"></TouchProfiles>");
        TForm1 &w = f.create();
        ASSERT_EQ(f.prompts.messages.size(), 1);
        EXPECT_TRUE(f.prompts.messages[0].contains("is not well-formed XML"));
        EXPECT_TRUE(f.prompts.messages[0].contains("(line 1, column "));
        EXPECT_TRUE(w.ProgramEnding);
        // The failed parse leaves the profile record at its default.
        EXPECT_EQ(f.profile, PanelProfile{});
    }
}

TEST(ProfileSelection, AProfileWithMoreChannelsThanAModuleIsRefused)
{
    StationFixture f;
    f.writeProfiles(
        profilesXml({profileXml("Fits", {{"XCh", "20"}, {"YCh", "12"}}),
                     profileXml("Huge", {{"XCh", "20"}, {"YCh", "12"}, {"KCh", "4"}})}));
    TForm1 &w = f.create();
    ASSERT_TRUE(f.station.profileLoaded);
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "Fits");
    pick(w, 1);
    EXPECT_EQ(f.prompts.messages,
              QStringList{"Profile \"Huge\" has 36 channels; a module has at most 32"});
    // The refused KCh of 4 never reaches the record, which keeps 0 from "Fits", and the list
    // returns to "Fits".
    EXPECT_EQ(f.profile.PanelCfg.KCh(), 0);
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "Fits");
}
