/*
 * Provides the editor test fixtures. EditorFixture opens the main window, creates the editor with
 * the window's profile store and XML document, and sets the window's Form2 pointer to it, so both
 * windows work on the same records. StoredEditor writes a profiles file before opening. It also
 * adds helpers to click Save, to type into edits by object name, and to reload a profile from disk
 * through a separate store. fullValues and fullProfile build the XML of a profile with every field
 * set, so tests can change single fields and compare whole records.
 */
#pragma once

#include "app/ui/tform2.h"
#include "tests/station/runfixture.h"
#include "tests/support/profilexml.h"

#include <QLineEdit>
#include <QTimer>
#include <memory>

// The main window on emulated modules with the demo profiles and images, and
// the profile editor created after it as the program creates it.
struct EditorFixture : RunFixture {
    // bridges is passed on to RunFixture; editor tests use none by default.
    explicit EditorFixture(int bridges = 0) : RunFixture(bridges) {}

    // Intended to run once; the editor is built after the window and is given the window's store
    // and document.
    TForm2 &open()
    {
        TForm1 &w = create();
        // The device-change handler runs before the editor is built.
        w.HidCtlDeviceChange();
        editor = std::make_unique<TForm2>(station, w.store, w.ProfileXMLDoc);
        // The window's Button1 opens this pointer (see
        // EditOpensOnTheMainProfileAndRefreshesAfter), while ownership stays with editor.
        w.Form2 = editor.get();
        return *editor;
    }
    // Shows a stored profile in the editor as its profile combo does.
    void pick(const QString &name)
    {
        // Setting the text alone runs no selection, so the select handler is called directly.
        editor->ui.ProfileCB->setCurrentText(name);
        editor->ProfileCBSelect();
    }
    // The editor's collect as "Save" runs it.
    bool collect()
    {
        // Returns false when collect throws, and adds "thrown" to messages so message checks fail
        // visibly instead of aborting the test.
        bool ok = false;
        try {
            ok = editor->CollectProfile();
        } catch (const std::exception &) {
            prompts.messages << QStringLiteral("thrown");
        }
        return ok;
    }
    // Clicks a button of a window shown modally once the window is up.
    static void whenShown(const std::function<void()> &step) { QTimer::singleShot(0, step); }

    // Null until open runs.
    std::unique_ptr<TForm2> editor;
};

// A profile whose every control holds a value other than its design value.
inline QMap<QString, QString> fullValues()
{
    // Memo is stored with CR LF for the line-end checks, and the channel counts 6, 4 and 2 add up
    // to the twelve channels of fullProfile's map.
    QMap<QString, QString> v = {{"CId", "1"},
                                {"XCh", "6"},
                                {"YCh", "4"},
                                {"KCh", "2"},
                                {"XRev", "1024"},
                                {"YRev", "600"},
                                {"DataThShift", "90"},
                                {"DataThOffset", "45"},
                                {"PointThShift", "200"},
                                {"PointThOffset", "44"},
                                {"F1", "96"},
                                {"F2", "33"},
                                {"Gain", "3"},
                                {"Type", "3"},
                                {"Interface", "0"},
                                {"Scan", "2"},
                                {"Protocol", "2"},
                                {"Output", "0"},
                                {"Wfr", "7"},
                                {"Dfr", "77"},
                                {"Dfor", "9"},
                                {"Irfr", "1"},
                                {"Wp", "1"},
                                {"Key", "1"},
                                {"Border", "0"},
                                {"I2CAddr", "93"},
                                {"AssignFW", "1"},
                                {"FwName", "fw.bin"},
                                {"FWAutotune", "1"},
                                {"FwVersion", "2.3"},
                                {"CountVerify", "1"},
                                {"CountFileName", "a.cnt"},
                                {"STCountVerify", "1"},
                                {"STCountFileName", "b.cnt"},
                                {"FTCountVerify", "1"},
                                {"FTCountFileName", "c.cnt"},
                                {"BTCountVerify", "1"},
                                {"BTCountFileName", "d.cnt"},
                                {"MTCountVerify", "1"},
                                {"MTCountFileName", "e.cnt"},
                                {"Diameter", "6"},
                                {"Capacity", "470"},
                                {"QuickWakeUp", "3"},
                                {"DataThShiftY", "91"},
                                {"DataThOffsetY", "46"},
                                {"DataThOffsetK", "47"},
                                {"DataThShiftK", "92"},
                                {"PeakShiftX", "21"},
                                {"PeakOffsetX", "26"},
                                {"PeakShiftY", "22"},
                                {"PeakOffsetY", "27"},
                                {"MutualShift", "250"},
                                {"MutualOffset", "19"},
                                {"Range1", "8.5"},
                                {"Range2", "12"},
                                {"Rate", "3"},
                                {"AssignAutotune", "1"},
                                {"AutotuneName", "at.bin"},
                                {"Package", "0"},
                                {"CheckVersion", "1"},
                                {"WriteAutotuneOnly", "1"},
                                {"WriteSBJ", "1"},
                                {"WriteTuneLog", "0"},
                                {"STBrokenTest", "0"},
                                {"HVN", "31"},
                                {"STY", "32"},
                                {"STK", "33"},
                                {"FTI2CTest", "0"},
                                {"FTOpenTest", "1"},
                                {"FTCloseTest", "1"},
                                {"BTBrokenTest", "1"},
                                {"BTX", "34"},
                                {"BTY", "35"},
                                {"BTK", "36"},
                                {"MTBrokenTest", "1"},
                                {"MTDrawTest", "0"},
                                {"MTX", "37"},
                                {"MTY", "38"},
                                {"MTK", "39"},
                                {"Memo", "first line\r\nsecond line"},
                                {"FrameRate", "4"},
                                {"KeyOnFPC", "1"},
                                {"LotNumber", "1234"},
                                {"STWriteAutotune", "1"},
                                {"BTWriteAutotune", "1"},
                                {"MTWriteAutotune", "1"},
                                {"SensorType", "0"},
                                {"BarXRaw", "41"},
                                {"BarXRaw2Peak", "81"},
                                {"BarXDelta", "101"},
                                {"BarYDelta2Peak", "281"},
                                {"BarBorderLeft", "1"},
                                {"BarBorderRight", "2"},
                                {"BarBorderTop", "3"},
                                {"BarBorderBottom", "4"},
                                {"XYExchange", "0"},
                                {"BorderOffsetX", "16"},
                                {"BorderOffsetY", "10"},
                                {"NormalBaselineThldPercent", "24"},
                                {"NormalBaselineThldStddev", "31"},
                                {"UnsureRange", "33"},
                                {"UnsureShare", "41"},
                                {"UnsureBounce", "300"},
                                {"DiamondBorder", "5"},
                                {"EnableProximity", "1"},
                                {"CountThreshold", "500"},
                                {"OffsetThreshold", "501"},
                                {"CountMin", "390"},
                                {"CountMax", "610"},
                                {"OffsetMin", "502"},
                                {"OffsetMax", "580"},
                                {"FirstTapDebounce", "5"},
                                {"Baseline", "520"},
                                {"SelfDefineBaseline", "1"},
                                {"SelfDefineExp", "1"},
                                {"BrokenTestSensor", "1"}};
    // Exp0 to Exp15 get 3i + 1: 1, 4, …, 46.
    for (int i = 0; i < 16; ++i)
        v.insert(QStringLiteral("Exp%1").arg(i), QString::number(3 * i + 1));
    // Temperature1 to Temperature32 get 701 to 732.
    for (int i = 1; i <= 32; ++i)
        v.insert(QStringLiteral("Temperature%1").arg(i), QString::number(700 + i));
    return v;
}

// The channel map of the full profile: 12 channels in use.
inline QByteArray fullProfile(const QString &name, QMap<QString, QString> changes = {})
{
    // insert replaces existing keys, so changes override fullValues and may also add new keys.
    QMap<QString, QString> v = fullValues();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        v.insert(it.key(), it.value());
    // The twelve channels in use, each mapped to a channel of its own.
    QByteArray channels;
    // Channel i maps to 30 − 2i: 0 gives 30, 5 gives 20, 11 gives 8, all distinct and nonzero.
    for (int i = 0; i < 12; ++i)
        channels += "<Channel ID=\"" + QByteArray::number(i) + "\">" +
                    QByteArray::number(30 - 2 * i) + "</Channel>";
    return qvxtest::profileXml(name, v, {}, channels);
}

struct StoredEditor : EditorFixture {
    explicit StoredEditor(const QList<QByteArray> &profiles, int bridges = 0)
        : EditorFixture(bridges)
    {
        // Written before open, so the window created there finds these profiles.
        writeProfiles(qvxtest::profilesXml(profiles));
        open();
    }
    // The record as the store loads it, apart from the editor.
    qvx::profiles::PanelProfile stored(const QString &name)
    {
        // A fresh store and record read the file, so the result reflects only what was written,
        // not the editor's copy.
        qvx::profiles::PanelProfile p;
        qvx::profiles::ProfileStore s(p, prompts);
        s.ProfilesPath = profilesPath();
        qvx::profiles::ProfileDocument doc;
        qvx::profiles::MemoryProfileList list;
        s.setList(qvx::profiles::ProfileTarget::Editor, &list);
        s.OpenProfiles(doc, qvx::profiles::ProfileTarget::Editor, false);
        // p, which was given to the store's constructor, is the record that LoadProfile fills and
        // that is returned.
        s.LoadProfile(doc, name);
        return p;
    }
    // Clicks Save so the button's whole path runs, including its checks and prompts.
    void save() { editor->ui.BtnSavePfile->click(); }
    void setText(const char *control, const QString &text)
    {
        // Looks the edit up by object name; QLineEdit::setText emits textChanged, so the editor's
        // handlers run as they would for a typed change.
        editor->findChild<QLineEdit *>(QLatin1String(control))->setText(text);
    }
};
