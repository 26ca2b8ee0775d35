/*
 * Drives the profile editor through its fixture and checks what the operator would see and what
 * reaches disk. Each test builds a StoredEditor over profiles written as XML, selects one with
 * pick, edits controls by object name, then clicks Save, Delete or Exit. It then compares the
 * in-memory record (f.profile), the record reloaded from disk, the profiles file, the panel.cfg
 * image and the prompts the fixture collected. The ProfileEditorRules group only toggles controls
 * and checks which others become enabled, ticked or filled, without saving.
 */
#include "profiles/configimage.h"
#include "profiles/ui/radiogroup.h"
#include "tests/station/editorfixture.h"
#include "tests/support/profilexml.h"
#include "touchview/ui/tdisplaypage.h"

#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::profiles;
using qvxtest::profilesXml;
using qvxtest::profileXml;

TEST(ProfileEditor, ShowThenCollectGivesTheRecordBack)
{
    // Both sensor types are covered, and XYExchange is given the same value each time, so the
    // record shown and the record collected should match either way.
    for (const QString sensor : {"0", "1"}) {
        StoredEditor f({fullProfile("Full", {{"SensorType", sensor}, {"XYExchange", sensor}})});
        f.pick("Full");
        // The XML reader gives line ends as LF; the editor joins lines with CR LF.
        f.profile.DeviceCfg.Memo = "first line\r\nsecond line";
        f.editor->ShowProfile();
        // The snapshot is taken after ShowProfile, so the final comparison checks that collect
        // reproduces exactly what was shown.
        const PanelProfile shown = f.profile;
        EXPECT_EQ(f.editor->ui.Memo->toPlainText(), "first line\nsecond line");
        // F1 is 96 in fullValues and is shown in hex as 0x60; the I2C address 93 likewise shows as
        // 0x5d.
        EXPECT_EQ(f.editor->ui.P13->text(), "0x60");
        EXPECT_EQ(f.editor->ui.EdtI2CAddr->text(), "0x5d");
        EXPECT_EQ(f.editor->ui.EdtRange1->text(), "8.5");
        // X 0..5, Y 6..9, K 10..11 of the map.
        EXPECT_EQ(f.editor->ui.Edt_X5->text(), "20");
        EXPECT_EQ(f.editor->ui.Edt_Y0->text(), "18");
        EXPECT_EQ(f.editor->ui.Edt_K1->text(), "8");
        EXPECT_EQ(f.editor->ui.Edt_K2->text(), "0");
        // Collect must succeed with no prompt; an exception would show up in messages as "thrown".
        EXPECT_TRUE(f.collect());
        EXPECT_EQ(f.prompts.messages, QStringList());
        EXPECT_EQ(f.profile, shown) << "sensor type " << sensor.toStdString();
    }
}

TEST(ProfileEditor, SaveKeepsValuesNoControlCanShow)
{
    // FrameRate 80 (the upgrade's default) and a protocol past the list.
    StoredEditor f({fullProfile("Odd", {{"FrameRate", "80"}, {"Protocol", "9"}})});
    f.pick("Odd");
    // 80 is not among the frame-rate items, so the combo shows no selection, yet save must still
    // keep 80 in the panel byte.
    EXPECT_EQ(f.editor->ui.CbFrameRate->currentIndex(), -1);
    f.save();
    EXPECT_EQ(f.prompts.messages, QStringList());
    const PanelProfile saved = f.stored("Odd");
    EXPECT_EQ(saved.PanelCfg.byte(CfgAt::FrameRate), 80);
    EXPECT_EQ(saved.DeviceCfg.Protocol, 9);
}

TEST(ProfileEditor, SaveRefusalsChangeNothing)
{
    // Each row sets the three channel counts and the name, then gives the last message Save should
    // raise; for example 20 + 12 + 1 = 33 channels is over 32, a name of only spaces counts as
    // empty, and "x" fails integer parsing.
    const struct {
        QString x, y, k, name;
        QString message;
    } cases[] = {
        {"20", "12", "1", "Full", "Total channel number is over 32"},
        {"21", "0", "0", "Full", "X Channel number shoud be less than or equal to 20"},
        {"0", "22", "0", "Full", "Y Channel number shoud be less than or equal to 20"},
        {"1", "1", "-1", "Full", "K Channel number shoud be less than or equal to 28"},
        {"6", "4", "2", "  ", "Profile name is empty"},
        {"6", "4", "x", "Full", "'x' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        StoredEditor f({fullProfile("Full")});
        f.pick("Full");
        const PanelProfile before = f.profile;
        // The file bytes before the attempt, so a refused save can be shown to leave the stored
        // file untouched.
        const QByteArray file = f.dir.read("Data/profiles.xml");
        f.setText("XCh", c.x);
        f.setText("YCh", c.y);
        f.setText("KCh", c.k);
        // Cleared after the edits because changing a count can itself prompt (see
        // ChannelCountsEnableTheirEdits), and only Save's message is checked.
        f.prompts.messages.clear();
        f.editor->ui.ProfileCB->setCurrentText(c.name);
        f.save();
        // value() returns an empty string when nothing was prompted, so a save that raised no
        // message fails the comparison instead of indexing out of range.
        EXPECT_EQ(f.prompts.messages.value(f.prompts.messages.size() - 1), c.message);
        EXPECT_EQ(f.profile, before) << c.message.toStdString();
        EXPECT_EQ(f.dir.read("Data/profiles.xml"), file);
        // A refused save must not leave the panel image behind either.
        EXPECT_FALSE(QFile::exists(f.station.paths.DebugDir + "/panel.cfg"));
    }
}

TEST(ProfileEditor, UnreadableEditLateInTheCollectLeavesTheRecord)
{
    StoredEditor f({fullProfile("Full")});
    f.pick("Full");
    const PanelProfile before = f.profile;
    // XCh is changed before the lot number fails to parse, so this checks that collect leaves the
    // record unchanged rather than half-updated.
    f.setText("XCh", "3");
    f.setText("EdtLotNumber", "lot 7");
    f.save();
    EXPECT_EQ(f.prompts.messages, QStringList{"'lot 7' is not a valid integer value"});
    EXPECT_EQ(f.profile, before);
}

TEST(ProfileEditor, FirstMissingFileNameIsTheOnlyMessage)
{
    StoredEditor f({fullProfile("Full")});
    f.pick("Full");
    // Ticking the firmware box makes its empty name a required field; the MT count file name is
    // empty too (MTCountVerify is 1 in fullValues), yet only the first missing name is reported.
    f.editor->ui.ChkAssignFW->setChecked(true);
    f.setText("EdtAssignFW", "");
    f.setText("EdtMTCountVerify", "");
    f.save();
    EXPECT_EQ(f.prompts.messages, QStringList{"Touch Firmware not assign"});
}

TEST(ProfileEditor, BaselineWithoutDetailDerivesTheThresholds)
{
    // With SelfDefineBaseline 0 the six detail thresholds come from the baseline edit instead of
    // from their own edits.
    StoredEditor f({fullProfile("Full", {{"SelfDefineBaseline", "0"}})});
    f.pick("Full");
    f.setText("EdtBaseline", "50");
    f.save();
    const PanelCfg &cfg = f.profile.PanelCfg;
    EXPECT_EQ(cfg.u16(CfgAt::CountThreshold), 50);
    EXPECT_EQ(cfg.u16(CfgAt::OffsetThreshold), 50);
    // 65474 is 50 − 62 taken modulo 65536, 138 is 50 + 88, and OffsetMax 114 is 50 + 64.
    EXPECT_EQ(cfg.u16(CfgAt::CountMin), 65474);
    EXPECT_EQ(cfg.u16(CfgAt::CountMax), 138);
    EXPECT_EQ(cfg.u16(CfgAt::OffsetMin), 50);
    EXPECT_EQ(cfg.u16(CfgAt::OffsetMax), 114);
    // The six detail edits are hidden; the group keeps room for the rest.
    const auto *form = qobject_cast<QFormLayout *>(f.editor->ui.GbBaseline->layout());
    // isRowVisible looks up the form row holding the given widget, so this checks the whole row is
    // hidden, not just the edit.
    EXPECT_FALSE(form->isRowVisible(f.editor->ui.EdtCountTh));
    EXPECT_TRUE(form->isRowVisible(f.editor->ui.ChkSelfDefineBaseline));
}

TEST(ProfileEditor, ChannelMapPastTheCountsIsZero)
{
    StoredEditor f({fullProfile("Full")});
    f.pick("Full");
    // Counts 2, 1 and 0 put X0 and X1 at map indexes 0 and 1, and Y0 at index 2.
    f.setText("XCh", "2");
    f.setText("YCh", "1");
    f.setText("KCh", "0");
    f.setText("Edt_X0", "5");
    // Hex input is accepted: 0x11 stores 17.
    f.setText("Edt_X1", "0x11");
    f.setText("Edt_Y0", "300"); // low 8 bits
    f.setText("Edt_X2", "9");   // past the count: not read
    f.save();
    const PanelCfg &cfg = f.profile.PanelCfg;
    EXPECT_EQ(cfg.channel(0), 5);
    EXPECT_EQ(cfg.channel(1), 17);
    // 300 keeps its low 8 bits: 300 − 256 = 44.
    EXPECT_EQ(cfg.channel(2), 44);
    // Every index from 3 up is zero, including the twelve channels fullProfile had filled.
    for (int i = 3; i < 32; ++i)
        EXPECT_EQ(cfg.channel(i), 0) << i;
}

TEST(ProfileEditor, DiamondKeepsTheExchangeTickOfTheBarLayout)
{
    // Starts from the bar layout (SensorType 1) with the exchange tick set.
    StoredEditor f({fullProfile("Bar", {{"SensorType", "1"}, {"XYExchange", "1"}})});
    f.pick("Bar");
    // Switching to Diamond disables the box but keeps its tick, and save writes the bit from that
    // tick.
    f.editor->ui.RgSensorType->setItemIndex(0);
    EXPECT_FALSE(f.editor->ui.ChkXYExchange->isEnabled());
    EXPECT_TRUE(f.editor->ui.ChkXYExchange->isChecked());
    f.save();
    EXPECT_EQ(f.profile.DeviceCfg.SensorType, 0);
    EXPECT_EQ(f.profile.PanelCfg.bits(CfgAt::ModeBits, CfgBit::XYExchange), 1u);
    // Shown again, a Diamond profile has the box unticked.
    f.pick("Bar");
    EXPECT_FALSE(f.editor->ui.ChkXYExchange->isChecked());
}

TEST(ProfileEditor, BorderOffsetOtherThanSixteenShowsAndSavesTen)
{
    // 12 is neither 16 nor 10; the combo falls back to 10 and saving writes 10, so the odd offset
    // is not kept.
    StoredEditor f({fullProfile("Bar", {{"SensorType", "1"}, {"BorderOffsetX", "12"}})});
    f.pick("Bar");
    EXPECT_EQ(f.editor->ui.CbXOffset->currentText(), "10");
    f.save();
    EXPECT_EQ(f.profile.PanelCfg.byte(CfgAt::BorderOffsetX), 10);
}

TEST(ProfileEditor, SaveUnderANewNameAddsItSortedAndWritesThePanelFile)
{
    // The lowercase "beta" sorting between "Alpha" and "Delta" shows the combo sorts without
    // regard to case.
    StoredEditor f({fullProfile("beta"), fullProfile("Delta")});
    f.pick("beta");
    // A name not in the combo makes Save add a new profile rather than overwrite "beta".
    f.editor->ui.ProfileCB->setCurrentText("Alpha");
    f.setText("P13", "80"); // decimal stores the same value as "0x50"
    f.save();
    EXPECT_EQ(f.prompts.messages, QStringList());
    QStringList items;
    for (int i = 0; i < f.editor->ui.ProfileCB->count(); ++i)
        items << f.editor->ui.ProfileCB->itemText(i);
    EXPECT_EQ(items, (QStringList{"Alpha", "beta", "Delta"}));
    EXPECT_EQ(f.editor->ui.ProfileCB->currentText(), "Alpha");
    EXPECT_EQ(f.profile.CurrentProfileName, "Alpha");
    EXPECT_EQ(f.stored("Alpha").PanelCfg.byte(CfgAt::F1), 0x50);
    // The geometry comes from XCh, YCh, KCh, XRev and YRev of fullValues: 6, 4, 2, 1024 and 600.
    EXPECT_EQ(f.geometry, (PanelGeometry{6, 4, 2, 1024, 600}));
    QFile cfg(f.station.paths.DebugDir + "/panel.cfg");
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    // panel.cfg must hold exactly the first 512 bytes of the device image built from the saved
    // record.
    const DeviceConfig image = BuildDeviceCopy(f.profile);
    EXPECT_EQ(cfg.readAll(), QByteArray(reinterpret_cast<const char *>(image.data()), 512));
}

TEST(ProfileEditor, SelectShowsAndDeleteShowsTheFirstLeft)
{
    StoredEditor f({fullProfile("One", {{"XCh", "3"}}), fullProfile("Two", {{"XCh", "5"}})});
    f.pick("Two");
    EXPECT_EQ(f.editor->ui.XCh->text(), "5");
    EXPECT_EQ(f.profile.CurrentProfileName, "Two");
    EXPECT_EQ(f.geometry.XCh, 5);

    // With the queued answer No, the first delete must leave Two in the file.
    f.prompts.answers = {platform::Prompts::Answer::No};
    f.editor->ui.DeleteProfile->click();
    EXPECT_EQ(f.stored("Two").PanelCfg.XCh(), 5);

    f.prompts.answers = {platform::Prompts::Answer::Yes};
    f.editor->ui.DeleteProfile->click();
    // Both clicks asked the same question, so even a refused delete prompts once.
    EXPECT_EQ(f.prompts.questions, (QStringList{"Are you sure?", "Are you sure?"}));
    EXPECT_EQ(f.editor->ui.ProfileCB->count(), 1);
    // After the deletion the editor shows the first profile left, One, with its XCh of 3.
    EXPECT_EQ(f.editor->ui.ProfileCB->currentText(), "One");
    EXPECT_EQ(f.editor->ui.XCh->text(), "3");
    EXPECT_EQ(f.profile.CurrentProfileName, "One");
    EXPECT_FALSE(f.dir.read("Data/profiles.xml").contains("\"Two\""));
}

TEST(ProfileEditor, SaveAndDeleteShowTheWaitCursorWhileTheFileIsWritten)
{
    StoredEditor f({fullProfile("One"), fullProfile("Two")});
    // The cursor the operator sees each time the store starts and ends its work.
    QList<int> shapes;
    // A shape of −1 stands for no override cursor at the moment busy fires.
    QObject::connect(&f.form->store, &ProfileStore::busy, [&] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        shapes << (cursor ? int(cursor->shape()) : -1);
    });
    f.pick("Two");
    f.save();
    // The wait cursor is set when the write starts and is removed by the time it ends.
    EXPECT_EQ(shapes, (QList<int>{Qt::WaitCursor, -1}));
    shapes.clear();
    f.prompts.answers = {platform::Prompts::Answer::Yes};
    f.editor->ui.DeleteProfile->click(); // writes the file, and lists what it wrote
    EXPECT_EQ(shapes, (QList<int>{Qt::WaitCursor, -1}));
    // No override cursor is left over after the delete.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.prompts.messages, QStringList());
}

TEST(ProfileEditor, EditOpensOnTheMainProfileAndRefreshesAfter)
{
    // Keys is listed first so the main window does not start on Panel.
    StoredEditor f({fullProfile("Keys", {{"Interface", "1"}, {"Type", "1"}}),
                    fullProfile("Panel", {{"FWAutotune", "0"}, {"DataThShift", "77"}})});
    TForm1 &w = *f.form;
    w.ui.ProfileCB->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as the
    // operator's choice.
    emit w.ui.ProfileCB->activated(1);
    w.ui.PageControl1->setCurrentIndex(TForm1::DisplayPageIndex);
    f.prompts.messages.clear(); // the raw-data page finds no module
    // Queued before Button1 is clicked, so the steps run inside the editor's modal loop; the click
    // returns only once Exit has closed the editor.
    f.whenShown([&] {
        EXPECT_TRUE(f.editor->isVisible());
        EXPECT_EQ(f.editor->ui.ProfileCB->currentText(), "Panel");
        EXPECT_EQ(f.editor->ui.Data_Th_Shift_X->text(), "77");
        // A new profile under a new name, then "Exit".
        f.editor->ui.ProfileCB->setCurrentText("Pad");
        f.editor->findChild<QLineEdit *>("Data_Th_Shift_X")->setText("66");
        f.editor->ui.BtnSavePfile->click();
        f.editor->ui.BtnExitSetting->click();
    });
    w.ui.Button1->click();
    EXPECT_FALSE(f.editor->isVisible());
    EXPECT_EQ(f.prompts.messages, QStringList());
    // The new profile is listed in the main window, selected, and its value 66 reaches the display
    // page, so closing the editor refreshed the main window.
    EXPECT_EQ(w.ui.ProfileCB->count(), 3);
    EXPECT_EQ(w.ui.ProfileCB->currentText(), "Pad");
    EXPECT_EQ(w.displayPage->ui.EdtDTShiftX->text(), "66");
    EXPECT_FALSE(w.ui.RadioPS2Mode->isEnabled());
    EXPECT_TRUE(w.ui.ChkTuneFailWrite->isEnabled());
}

TEST(ProfileEditor, ExitWithoutSaveKeepsRecordAndStore)
{
    StoredEditor f({fullProfile("Full")});
    f.pick("Full");
    const PanelProfile before = f.profile;
    const QByteArray file = f.dir.read("Data/profiles.xml");
    // The edit is made but never saved.
    f.setText("EdtLotNumber", "99");
    // close() stands in for the title-bar close box, which must discard the edit just as Exit
    // without saving does.
    f.whenShown([&] { f.editor->close(); }); // the close box
    // showModal blocks until the queued close runs.
    f.editor->showModal();
    EXPECT_FALSE(f.editor->isVisible());
    EXPECT_EQ(f.profile, before);
    EXPECT_EQ(f.dir.read("Data/profiles.xml"), file);
}

TEST(ProfileEditor, TouchPadShowsTheOutputOnlyForI2C)
{
    // Interface and Output are given the same value, so the expected output index equals the
    // interface index.
    for (const QString interface : {"0", "1"}) {
        StoredEditor f(
            {fullProfile("Pad", {{"Type", "1"}, {"Interface", interface}, {"Output", interface}})});
        f.pick("Pad");
        auto &u = f.editor->ui;
        EXPECT_TRUE(u.RadioInterface2->isEnabled());
        // For a touch pad (Type 1) the interface can be chosen, while the output is enabled only
        // when the interface is 0.
        EXPECT_EQ(u.RadioOutput2->isEnabled(), interface == "0");
        EXPECT_EQ(u.RadioOutput2->itemIndex(), interface.toInt());
    }
}

// --- Control rules -----------------------------------------------------------

TEST(ProfileEditorRules, ProductTypeTable)
{
    // Each row gives a product type and which controls it enables: the interface choice, the chip
    // id combo and the two mutual edits.
    const struct {
        int type;
        bool chooseInterface, chipId, mutual;
    } rows[] = {{0, false, false, false},
                {1, true, false, false},
                {2, false, true, false},
                {3, false, false, true}};
    for (const auto &r : rows) {
        StoredEditor f({fullProfile("Full")});
        auto &u = f.editor->ui;
        // Starting from product 1 with interface 1 also sets output 1, as the ASSERT confirms, so
        // each row can show whether switching the type resets them.
        u.RadioProduct2->setItemIndex(1);
        u.RadioInterface2->setItemIndex(1);
        ASSERT_EQ(u.RadioOutput2->itemIndex(), 1);
        u.RadioProduct2->setItemIndex(r.type);
        EXPECT_EQ(u.RadioInterface2->isEnabled(), r.chooseInterface) << r.type;
        EXPECT_EQ(u.RadioOutput2->isEnabled(), false) << r.type; // PS/2 interface or fixed
        // Only type 1 keeps interface and output at 1; every other type sets both back to 0.
        EXPECT_EQ(u.RadioInterface2->itemIndex(), r.chooseInterface ? 1 : 0) << r.type;
        EXPECT_EQ(u.RadioOutput2->itemIndex(), r.chooseInterface ? 1 : 0) << r.type;
        EXPECT_EQ(u.ChipIdCB->isEnabled(), r.chipId) << r.type;
        EXPECT_EQ(u.EdtMutualOffset->isEnabled(), r.mutual) << r.type;
        EXPECT_EQ(u.EdtMutualShift->isEnabled(), r.mutual) << r.type;
        EXPECT_TRUE(u.RadioScan2->isEnabled());
    }
}

TEST(ProfileEditorRules, InterfaceDrivesTheOutput)
{
    StoredEditor f({fullProfile("Full")});
    auto &u = f.editor->ui;
    u.RadioProduct2->setItemIndex(1);
    // Output starts at 2, so the change to 1 can only come from the interface.
    u.RadioOutput2->setItemIndex(2);
    u.RadioInterface2->button(1)->click();
    EXPECT_EQ(u.RadioOutput2->itemIndex(), 1);
    EXPECT_FALSE(u.RadioOutput2->isEnabled());
    u.RadioInterface2->button(0)->click();
    // Returning to interface 0 enables the output again but keeps it at 1.
    EXPECT_EQ(u.RadioOutput2->itemIndex(), 1);
    EXPECT_TRUE(u.RadioOutput2->isEnabled());
}

TEST(ProfileEditorRules, SensorTypeEnablesItsGroup)
{
    StoredEditor f({fullProfile("Full")});
    auto &u = f.editor->ui;
    u.RgSensorType->button(1)->click();
    EXPECT_TRUE(u.GbBar->isEnabled());
    EXPECT_FALSE(u.GbDiamond->isEnabled());
    EXPECT_TRUE(u.ChkXYExchange->isEnabled());
    // The disabled group is greyed through a style sheet containing the colour 160, 160, 164; the
    // enabled group's style sheet is cleared.
    EXPECT_TRUE(u.GbDiamond->styleSheet().contains("160, 160, 164"));
    u.RgSensorType->button(0)->click();
    EXPECT_FALSE(u.GbBar->isEnabled());
    EXPECT_TRUE(u.GbDiamond->isEnabled());
    EXPECT_FALSE(u.ChkXYExchange->isEnabled());
    EXPECT_TRUE(u.GbBar->styleSheet().contains("160, 160, 164"));
    EXPECT_TRUE(u.GbDiamond->styleSheet().isEmpty());
}

TEST(ProfileEditorRules, ChannelCountsEnableTheirEdits)
{
    StoredEditor f({fullProfile("Full")});
    auto &u = f.editor->ui;
    // Set to 3 first, so X2 is already enabled before the refused value arrives.
    u.XCh->setText("3");
    // 21 is over the limit: it prompts and leaves the edits enabled as they were for 3.
    u.XCh->setText("21");
    EXPECT_EQ(f.prompts.messages,
              QStringList{"X Channel number shoud be less than or equal to 20"});
    EXPECT_TRUE(u.Edt_X2->isEnabled());
    u.XCh->setText("2");
    EXPECT_TRUE(u.Edt_X1->isEnabled());
    EXPECT_FALSE(u.Edt_X2->isEnabled());
    u.YCh->setText("4");
    // An empty count likewise leaves the earlier four Y edits enabled.
    u.YCh->setText("");
    EXPECT_TRUE(u.Edt_Y3->isEnabled());
    EXPECT_FALSE(u.Edt_Y4->isEnabled());
    u.KCh->setText("-1");
    EXPECT_EQ(f.prompts.messages.last(), "K Channel number shoud be less than or equal to 28");
    // With no K channels the K point threshold edits are disabled; 28 enables every K edit up to
    // Edt_K27 along with them.
    u.KCh->setText("0");
    EXPECT_FALSE(u.Point_Th_Shift_K->isEnabled());
    EXPECT_FALSE(u.Point_Th_Offset_K->isEnabled());
    u.KCh->setText("28");
    EXPECT_TRUE(u.Edt_K27->isEnabled());
    EXPECT_TRUE(u.Point_Th_Shift_K->isEnabled());
    EXPECT_TRUE(u.Point_Th_Offset_K->isEnabled());
}

TEST(ProfileEditorRules, FpcTestBoxesLockOneAnother)
{
    StoredEditor f({fullProfile("Full")});
    auto &u = f.editor->ui;
    // fullValues sets FTOpenTest and FTCloseTest to 1 and FTI2CTest to 0.
    ASSERT_TRUE(u.ChkFTOpenTest->isChecked() && u.ChkFTCloseTest->isChecked());
    // Unticking the open test switches to the I2C test, which clears and locks both open and
    // close.
    u.ChkFTOpenTest->click();
    EXPECT_TRUE(u.ChkFTI2CTest->isChecked());
    EXPECT_FALSE(u.ChkFTOpenTest->isChecked() || u.ChkFTCloseTest->isChecked());
    EXPECT_FALSE(u.ChkFTOpenTest->isEnabled() || u.ChkFTCloseTest->isEnabled());
    // Unticking I2C unlocks them, still unticked; ticking close then ticks open as well and clears
    // I2C.
    u.ChkFTI2CTest->click();
    EXPECT_TRUE(u.ChkFTOpenTest->isEnabled() && u.ChkFTCloseTest->isEnabled());
    u.ChkFTCloseTest->click();
    EXPECT_TRUE(u.ChkFTOpenTest->isChecked());
    EXPECT_FALSE(u.ChkFTI2CTest->isChecked());
}

TEST(ProfileEditorRules, BorderLevelRowsFillTheExponents)
{
    // SelfDefineExp 0 puts the exponents under the border-level combo, so the combo is enabled and
    // the exponent edits are not.
    StoredEditor f({fullProfile("Full", {{"SelfDefineExp", "0"}, {"DiamondBorder", "4"}})});
    f.pick("Full");
    auto &u = f.editor->ui;
    EXPECT_TRUE(u.CbDiamondBorder->isEnabled());
    EXPECT_FALSE(u.Exp0->isEnabled());
    const auto exps = [&] {
        QStringList texts;
        // ExpEdits holds the sixteen exponent edits in order.
        for (QLineEdit *e : f.editor->ExpEdits)
            texts << e->text();
        return texts;
    };
    u.CbDiamondBorder->setCurrentIndex(4);
    // setCurrentIndex alone does not emit activated, so it is emitted by hand.
    emit u.CbDiamondBorder->activated(4);
    QStringList line;
    // Level 4 fills exponent n with 2n: 0, 2, …, 30.
    for (int n = 0; n < 16; ++n)
        line << QString::number(2 * n);
    EXPECT_EQ(exps(), line);
    u.CbDiamondBorder->setCurrentIndex(0);
    emit u.CbDiamondBorder->activated(0);
    // Level 0's values are not spelled out; each is only checked to be at least its level-4 value.
    for (int n = 0; n < 16; ++n)
        EXPECT_GE(exps()[n].toInt(), 2 * n) << n;
    // Self-defined exponents enable the edits and lock the combo; scale button 1 then disables the
    // combo, its label and the edits alike.
    u.ChkSelfDefineBorder->click();
    EXPECT_FALSE(u.CbDiamondBorder->isEnabled());
    EXPECT_TRUE(u.Exp15->isEnabled());
    u.RadioScale->button(1)->click();
    EXPECT_FALSE(u.CbDiamondBorder->isEnabled() || u.LabelBorder->isEnabled() ||
                 u.Exp0->isEnabled());
}

TEST(ProfileEditorRules, FilePickersKeepOnlyTheNameAndShowRevisions)
{
    StoredEditor f({fullProfile("Full")});
    auto &u = f.editor->ui;
    u.ChkAssignFW->setChecked(false);
    u.RadioProduct2->setItemIndex(2);
    // Product 2 with no assigned firmware shows N/A as the revision.
    EXPECT_EQ(u.TouchRevision->text(), "N/A");
    u.ChkAssignFW->setChecked(true);
    EXPECT_TRUE(u.EdtAssignFW->isEnabled() && u.BtnAssignFW->isEnabled());
    QByteArray image(2048, '\0');
    // A 2048-byte image with a marker at offset 1028, from which the editor is expected to show
    // revision 300.
    image.replace(1028, 8, QByteArray("SBIC\x00\x00\x01\x2c", 8));
    // The file lies under Data/TOUCH while the picker answers another folder; only the name is
    // kept, and the revision is still read.
    f.dir.write("Data/TOUCH/mine.bin", image);
    // The second answer is empty and stands for a picker cancelled on the next click.
    f.prompts.fileAnswers = {"/somewhere/else/mine.bin", ""};
    u.BtnAssignFW->click();
    EXPECT_EQ(u.EdtAssignFW->text(), "mine.bin");
    EXPECT_EQ(u.TouchRevision->text(), "300");
    u.BtnAssignFW->click(); // cancelled
    EXPECT_EQ(u.EdtAssignFW->text(), "mine.bin");
    u.ChkAssignFW->setChecked(false);
    EXPECT_FALSE(u.EdtAssignFW->isEnabled() || u.BtnAssignFW->isEnabled());

    u.RadioMTCountVerify->setItemIndex(1);
    EXPECT_TRUE(u.EdtMTCountVerify->isEnabled() && u.BtnMTCountVerify->isEnabled());
    f.prompts.fileAnswers = {"/a/b/limits.cnt"};
    u.BtnMTCountVerify->click();
    EXPECT_EQ(u.EdtMTCountVerify->text(), "limits.cnt");
    // Turning verification off disables the name and its button but keeps the chosen name.
    u.RadioMTCountVerify->setItemIndex(0);
    EXPECT_FALSE(u.EdtMTCountVerify->isEnabled() || u.BtnMTCountVerify->isEnabled());
    EXPECT_EQ(u.EdtMTCountVerify->text(), "limits.cnt");
}
