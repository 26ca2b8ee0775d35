/*
 * Exercises ProfileStore end to end against a scratch profiles.xml: opening and listing, loading
 * into the live record, saving and deleting, and refusing files that are missing, broken,
 * oversized, hostile or changed by another program. Most tests build a Store fixture that wires a
 * live PanelProfile, scripted prompts and two memory lists into one ProfileStore, write the file's
 * bytes, then call open, because loads, saves and deletes act on the ProfileDocument that open
 * fills. Results are read back from the file bytes through a fresh DOM parse in storedProfiles and
 * its helpers, from the two lists, and from the messages, loaded signals and endProgram calls the
 * fixture records. The last test compares ProfileDocument's own writer with Qt's DOM writer over
 * generated files and edits.
 */
#include "platform/error.h"
#include "platform/prompts.h"
#include "profiles/profilestore.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/profilefiles.h"
#include "tests/support/profilexml.h"
#include "tests/support/tempdir.h"

#include <QDomDocument>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <malloc.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;
using qvxtest::domWriterBytes;
using qvxtest::profilesXml;
using qvxtest::profileXml;

namespace {

// A store over a scratch "profiles.xml" with both lists and its callbacks seen.
struct Store {
    // Scratch folder that holds profiles.xml; the pipe and folder tests put other kinds of entries
    // at that same path.
    qvxtest::TempDir dir;
    // The record LoadProfile fills and SaveProfile stores. It is declared before store, and
    // members are built in declaration order, so it exists when store is constructed from it.
    PanelProfile live;
    ScriptedPrompts prompts;
    // Must stay below live and prompts; moving it above them would hand the constructor objects
    // not yet built.
    ProfileStore store{live, prompts};
    // One list per ProfileTarget, so a test can see which list a call relisted and which it left
    // alone.
    MemoryProfileList mainList, editorList;
    // The document open fills; tests clear it, or pass a separate empty one, to show that calls on
    // an unread document are refused.
    ProfileDocument doc;
    // Counts the loaded signal; the tests expect one per successful LoadProfile and none for a
    // load that fails or throws.
    int thresholdShows = 0;
    // Set by endProgram; the tests expect it after a broken file or a missing file opened for the
    // Editor target.
    bool ended = false;

    Store()
    {
        // Set before any open. TwoStationsSavingOneFileLoseNoSave overwrites a second Store's path
        // so both stores share one file.
        store.ProfilesPath = dir.file(QStringLiteral("profiles.xml"));
        store.setList(ProfileTarget::Main, &mainList);
        store.setList(ProfileTarget::Editor, &editorList);
        // The lambdas hold this; the store is a member, so it never calls them after the Store is
        // gone.
        QObject::connect(&store, &ProfileStore::loaded, [this] { ++thresholdShows; });
        store.endProgram = [this] { ended = true; };
    }
    // Replaces the bytes directly, as another program would; tests call it between open and a save
    // to stage an outside change.
    void write(const QByteArray &xml) const { dir.write(QStringLiteral("profiles.xml"), xml); }
    // Reads the bytes back unchanged, so tests can compare whole files byte for byte.
    QByteArray file() const { return dir.read(QStringLiteral("profiles.xml")); }
    ProfileStore::Opened open(bool upgrade = false, ProfileTarget target = ProfileTarget::Main)
    {
        // Defaults to no upgrade and the Main target, the case most tests need.
        return store.OpenProfiles(doc, target, upgrade);
    }
};

// The stored profiles in file order: name and its NormalizationFactor. The
// elements live as long as doc.
QList<std::pair<QString, QDomElement>> storedProfiles(QDomDocument &doc, const QByteArray &xml)
{
    // EXPECT rather than ASSERT, so a parse failure is reported and the caller then sees an empty
    // list instead of stopping inside a helper.
    EXPECT_TRUE(doc.setContent(xml));
    QList<std::pair<QString, QDomElement>> out;
    // Only direct Profile children of the root are taken; other elements, such as the Other
    // element in the size tests, are skipped.
    for (QDomElement p = doc.documentElement().firstChildElement(QStringLiteral("Profile"));
         !p.isNull(); p = p.nextSiblingElement(QStringLiteral("Profile")))
        out.append({p.attribute(QStringLiteral("Name")),
                    p.firstChildElement(QStringLiteral("NormalizationFactor"))});
    return out;
}

// Names in file order, duplicates and empty names included, which is how the tests check where a
// save put a profile.
QStringList storedNames(const QByteArray &xml)
{
    QDomDocument doc;
    QStringList names;
    for (const auto &p : storedProfiles(doc, xml))
        names << p.first;
    return names;
}

// Returns the value of key in the first profile whose name matches exactly, the same first-match
// rule the store uses when loading.
QString storedValue(const QByteArray &xml, const QString &profile, const QString &key)
{
    QDomDocument doc;
    for (const auto &p : storedProfiles(doc, xml))
        if (p.first == profile)
            return p.second.firstChildElement(key).text();
    // A sentinel unlike any empty value, so a missing profile is not mistaken for a stored empty
    // key.
    return QStringLiteral("<no profile>");
}

// Every field distinct from its neighbours and from zero.
PanelProfile distinctRecord()
{
    PanelProfile p;
    // i counts keys from 1 in profileKeys order, which fixes each field's value; the round trip
    // builds its expectation the same way.
    int i = 0;
    for (const auto &key : profileKeys()) {
        ++i;
        switch (key.kind) {
        case KeyKind::Byte:
            // Byte keys get 100 plus their position, so no two neighbours hold the same value.
            key.setNumber(p, 100 + i);
            break;
        case KeyKind::UInt16:
            key.setNumber(p, 40000 + i);
            break;
        case KeyKind::Bit:
            // Bit keys get i itself; whatever setNumber keeps of it is also what the expected
            // record holds, so the comparison stays exact.
            key.setNumber(p, i);
            break;
        case KeyKind::Int32:
            // Signs alternate by position. LotNumber is the 83rd key and odd, so it gets -100000 -
            // 83 = -100083, the value checked after the save.
            key.setNumber(p, i % 2 ? -100000 - i : 100000 + i);
            break;
        case KeyKind::Flag:
            // Flags alternate 1 and 0, so a writer that dropped or inverted them would show.
            key.setNumber(p, i % 2);
            break;
        case KeyKind::Text:
            // Each text mixes XML specials, a quote and non-ASCII letters from several scripts,
            // testing escaping and UTF-8 output together.
            key.setText(
                p, QStringLiteral("%1 &<>\" Größe Ω 漢 %2").arg(QLatin1String(key.name)).arg(i));
            break;
        case KeyKind::Real:
            // Adding 0.25 keeps every value exactly representable as a float, so the loaded value
            // can be compared with ==.
            key.setReal(p, float(i) + 0.25f);
            break;
        }
    }
    // A CR LF inside a value must come back unchanged although the file's own lines also end in CR
    // LF.
    p.DeviceCfg.Memo = QStringLiteral("first line\r\nsecond line");
    // Texts of blanks alone, which a DOM parse drops.
    p.DeviceCfg.FwName = QStringLiteral(" ");
    p.DeviceCfg.AutotuneName = QStringLiteral("\t");
    p.DeviceCfg.CountFileName = QStringLiteral("\n");
    p.DeviceCfg.STCountFileName = QStringLiteral("\r\n");
    p.DeviceCfg.BTCountFileName = QStringLiteral("  \r\n  ");
    // Written out as the text "8.5", which the test checks directly in the file.
    p.DeviceCfg.Range1 = 8.5f;
    // XCh 3 + YCh 2 + KCh 1 = 6 channels in use, so channels 0 to 5 keep their values and channels
    // 6 on are stored as 0.
    p.PanelCfg.setByte(CfgAt::XCh, 3);
    p.PanelCfg.setByte(CfgAt::YCh, 2);
    p.PanelCfg.setByte(CfgAt::KCh, 1);
    for (int c = 0; c < CfgAt::ChannelCount; ++c)
        p.PanelCfg.setChannel(c, uint8_t(200 + c));
    return p;
}

} // namespace

TEST(ProfileStore, RoundTripKeepsEveryFieldAndWritesTheFixedLayout)
{
    Store s;
    // A file with the root and no profiles, so the save below creates the first one.
    s.write(profilesXml({}));
    ASSERT_EQ(s.open(), ProfileStore::Opened::Loaded);
    s.live = distinctRecord();
    // Saved for the Editor target: the Editor list is relisted and shows the new name as its text.
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("Round trip"), ProfileTarget::Editor));
    EXPECT_EQ(s.editorList.names(), QStringList{"Round trip"});
    EXPECT_EQ(s.editorList.text(), "Round trip");

    const QByteArray xml = s.file();
    // The declaration and root each sit on their own line ending in CR LF.
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TouchProfiles>\r\n"));
    EXPECT_FALSE(xml.contains("\n\n"));
    // Every LF in the file belongs to a CR LF pair, the Memo's included.
    EXPECT_EQ(xml.count('\n'), xml.count("\r\n"));

    // Key order, then the 32 channels; entries from XCh + YCh + KCh on hold 0.
    QDomDocument stored;
    // value(0) gives an empty pair if nothing was stored, so factor is null and the checks below
    // fail instead of crashing.
    const QDomElement factor = storedProfiles(stored, xml).value(0).second;
    QStringList order;
    QStringList channels;
    // Walks the factor's children in file order, splitting Channel elements from key elements.
    for (QDomElement e = factor.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("Channel"))
            channels << e.attribute(QStringLiteral("ID")) + "=" + e.text();
        else
            order << e.tagName();
    }
    QStringList expectedOrder;
    for (const auto &key : profileKeys())
        expectedOrder << QLatin1String(key.name);
    EXPECT_EQ(order, expectedOrder);
    // All 32 channel entries are written, used or not.
    ASSERT_EQ(channels.size(), 32);
    EXPECT_EQ(channels[0], "0=200");
    EXPECT_EQ(channels[5], "5=205");
    // Channel 6 is the first past XCh + YCh + KCh = 6, so it is stored as 0 though the record held
    // 206.
    EXPECT_EQ(channels[6], "6=0");
    EXPECT_EQ(channels[31], "31=0");
    EXPECT_EQ(storedValue(xml, "Round trip", "Range1"), "8.5");
    EXPECT_EQ(storedValue(xml, "Round trip", "LotNumber"), QString::number(-100000 - 83));

    // Loaded by another document into a zero record.
    Store t;
    t.write(xml);
    ASSERT_EQ(t.open(), ProfileStore::Opened::Loaded);
    ASSERT_TRUE(t.store.LoadProfile(t.doc, QStringLiteral("Round trip")));
    PanelProfile expected = distinctRecord();
    // The expected record zeroes channels 6 on, matching what the save wrote.
    for (int c = 6; c < CfgAt::ChannelCount; ++c)
        expected.PanelCfg.setChannel(c, 0);
    EXPECT_EQ(t.live.PanelCfg, expected.PanelCfg);
    EXPECT_EQ(t.live.DeviceCfg, expected.DeviceCfg);
    EXPECT_EQ(t.live.DeviceCfg.Memo, "first line\r\nsecond line");
    EXPECT_EQ(t.live.DeviceCfg.FwName, " ");
    // One successful load, one loaded signal.
    EXPECT_EQ(t.thresholdShows, 1);

    // A Memo of blanks alone, saved and read again.
    for (const char *memo : {"   ", "\n", "\r", "\r\n", " \t \n "}) {
        Store u;
        u.write(profilesXml({}));
        u.open();
        u.live.DeviceCfg.Memo = QString::fromLatin1(memo);
        ASSERT_TRUE(u.store.SaveProfile(u.doc, QStringLiteral("Blank"), ProfileTarget::Main));
        Store v;
        v.write(u.file());
        v.open();
        // Preset so that a load that skipped the Memo key would leave this text and fail the
        // check.
        v.live.DeviceCfg.Memo = QStringLiteral("not read");
        ASSERT_TRUE(v.store.LoadProfile(v.doc, QStringLiteral("Blank")));
        // Compared as std::string so that a mismatch prints both values readably.
        EXPECT_EQ(v.live.DeviceCfg.Memo.toStdString(), memo);
    }
}

TEST(ProfileStore, DecodesNumbersIntoTheFieldsWidth)
{
    // Each case gives a key, the text stored for it and the value read back. Values are cut to the
    // field's width: -1 in a byte is 255, $1FFFF in 16 bits is 0xFFFF, $FFFFFFFF in 32 bits is -1;
    // Scan keeps 7 as 3 and Wp keeps 2 as 0. Prefixes $, 0x, 0X and x all mean hex, a sign may
    // precede a hex prefix, and leading blanks are accepted.
    const struct {
        const char *key;
        const char *text;
        qint64 value;
    } cases[] = {
        {"Gain", "-1", 255},
        {"XRev", "$1FFFF", 0xFFFF},
        {"Scan", "7", 3},
        {"Wp", "2", 0},
        {"FWAutotune", "2", 1},
        {"FWAutotune", "0x0", 0},
        {"LotNumber", "$FFFFFFFF", -1},
        {"HVN", "  12", 12},
        {"I2CAddr", "x55", 0x55},
        {"Dfr", "+12", 12},
        {"BTX", "-$10", -16},
        {"KCh", "0X1F", 31},
    };
    for (const auto &c : cases) {
        Store s;
        // One profile P holding only the key under test, so nothing else can affect the value
        // read.
        s.write(profilesXml({profileXml("P", {{c.key, c.text}})}));
        s.open();
        ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("P"))) << c.key;
        // findProfileKey is given only names from the table, each of which exists as a key.
        EXPECT_EQ(findProfileKey(QLatin1String(c.key))->number(s.live), c.value)
            << c.key << " " << c.text;
    }
    Store s;
    // A real may use a comma as its decimal mark or an exponent: "8,5" reads 8.5 and "1E1" reads
    // 10.
    s.write(profilesXml({profileXml("P", {{"Range1", "8,5"}, {"Range2", "1E1"}})}));
    s.open();
    s.store.LoadProfile(s.doc, QStringLiteral("P"));
    EXPECT_EQ(s.live.DeviceCfg.Range1, 8.5f);
    EXPECT_EQ(s.live.DeviceCfg.Range2, 10.0f);
}

TEST(ProfileStore, MalformedNumberNamesProfileAndKeyAndLeavesTheRecord)
{
    // Each bad text must throw a StationError naming the profile, the key and the text as stored.
    // 2147483648 is one past the largest 32-bit int, so a decimal that does not fit is refused,
    // unlike the hex $FFFFFFFF above; a trailing blank is refused while leading ones are not; 1e39
    // is beyond the float range.
    const struct {
        const char *key;
        const char *text;
        const char *message;
    } cases[] = {
        {"Gain", "zz", "Profile \"P\", Gain: 'zz' is not a valid integer value"},
        {"LotNumber", "2147483648",
         "Profile \"P\", LotNumber: '2147483648' is not a valid integer value"},
        {"Dfr", "", "Profile \"P\", Dfr: '' is not a valid integer value"},
        {"HVN", "12 ", "Profile \"P\", HVN: '12 ' is not a valid integer value"},
        {"Scan", "1.0", "Profile \"P\", Scan: '1.0' is not a valid integer value"},
        {"Range1", "nan", "Profile \"P\", Range1: 'nan' is not a valid floating point value"},
        {"Range2", "1e39", "Profile \"P\", Range2: '1e39' is not a valid floating point value"},
    };
    for (const auto &c : cases) {
        Store s;
        // XCh is listed before the bad key, so a load that applied keys as it went would already
        // have changed XCh from 3 to 7.
        s.write(profilesXml({profileXml("P", {{"XCh", "7"}, {c.key, c.text}})}));
        s.open();
        s.live.PanelCfg.setByte(CfgAt::XCh, 3);
        // Channel 0 is set as well, so clearing the channel map before the failure would also show
        // in the comparison.
        s.live.PanelCfg.setChannel(0, 9);
        const PanelProfile before = s.live;
        try {
            s.store.LoadProfile(s.doc, QStringLiteral("P"));
            // Reached only if LoadProfile returned without throwing.
            ADD_FAILURE() << c.key;
        } catch (const StationError &e) {
            EXPECT_EQ(e.text(), QLatin1String(c.message));
        }
        // The whole record is unchanged: a failed load applies nothing, not even the keys read
        // before the bad one.
        EXPECT_EQ(s.live, before) << c.key;
        EXPECT_EQ(s.thresholdShows, 0);
    }
    Store s;
    // A Channel ID that is not a number, "$G", also makes the load throw.
    s.write(profilesXml({profileXml("P", {}, {}, "<Channel ID=\"$G\">1</Channel>")}));
    s.open();
    EXPECT_THROW(s.store.LoadProfile(s.doc, QStringLiteral("P")), StationError);
}

TEST(ProfileStore, LoadReplacesOnlyStoredKeysAndFindsTheFirstExactName)
{
    Store s;
    // Channels in scrambled order with a hex value ($10 = 16), IDs out of range (32, -1), an empty
    // ID and a missing one, a SensorType after them and an element the store does not know.
    const QByteArray channels = "<Channel ID=\"2\">12</Channel><Channel ID=\"0\">$10</Channel>"
                                "<Channel ID=\"32\">1</Channel><Channel ID=\"-1\">1</Channel>"
                                "<Channel ID=\"\">5</Channel><Channel>6</Channel>"
                                "<SensorType>1</SensorType><Unknown>x</Unknown>";
    // Two profiles named First with different Gains, one without Gain, one differing only in case,
    // and one with an empty name.
    s.write(profilesXml({
        profileXml("First", {{"Gain", "4"}, {"SensorType", "0"}, {"DataThShift", "3"}}, {},
                   channels),
        profileXml("NoGain", {{"Dfr", "77"}}, {"Gain"}),
        profileXml("first", {{"Gain", "6"}}),
        profileXml("First", {{"Gain", "5"}}),
        profileXml("", {{"Gain", "7"}}),
    }));
    s.open();
    // Preset so the check below shows that every load clears the channel map before filling it.
    s.live.PanelCfg.setChannel(5, 99);

    // The first profile named exactly First is used: Gain comes back as 4, not 5.
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("First")));
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Gain), 4);
    EXPECT_EQ(s.live.DeviceCfg.SensorType, 1); // a later SensorType overrides
    EXPECT_EQ(s.live.PanelCfg.channel(0), 16);
    EXPECT_EQ(s.live.PanelCfg.channel(2), 12);
    EXPECT_EQ(s.live.PanelCfg.channel(5), 0); // the map is cleared before every load
    // ID 32 is one past the last channel; the byte just beyond the map stays 0.
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::ChannelMap + 32), 0); // ID 32 lands nowhere
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::F1), 0);

    // NoGain stores no Gain, so Gain keeps the 4 of the previous load while Dfr is replaced.
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("NoGain")));
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Gain), 4);
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Dfr), 77);

    const PanelProfile before = s.live;
    // A name differing only in case, the empty name (though a profile with it is stored) and an
    // unknown name all return false and change nothing.
    for (const char *name : {"FIRST", "", "Missing"})
        EXPECT_FALSE(s.store.LoadProfile(s.doc, QLatin1String(name))) << name;
    EXPECT_EQ(s.live, before);
    // Two successful loads, two loaded signals.
    EXPECT_EQ(s.thresholdShows, 2);
    EXPECT_TRUE(s.live.CurrentProfileName.isEmpty());
}

TEST(ProfileStore, ListsSortedIgnoringCaseWithoutEmptyingTheList)
{
    Store s;
    // Names equal apart from case, plus an empty name, so both the sort and the handling of case
    // duplicates are tested.
    s.write(profilesXml({profileXml("beta"), profileXml("Alpha"), profileXml("gamma"),
                         profileXml("BETA"), profileXml("")}));
    // Entries already in the Editor list: Zulu stays, and alpha gives way to Alpha from the file.
    s.editorList.addSorted(QStringLiteral("Zulu"));
    s.editorList.addSorted(QStringLiteral("alpha"));
    ASSERT_EQ(s.open(false, ProfileTarget::Editor), ProfileStore::Opened::Loaded);
    // The entry listed later wins for names equal but for case.
    EXPECT_EQ(s.editorList.names(), (QStringList{"", "Alpha", "BETA", "gamma", "Zulu"}));
    // Opening the file selects no name.
    EXPECT_EQ(s.editorList.text(), "");
    EXPECT_EQ(s.mainList.count(), 0);
    // indexOf also ignores case: GAMMA finds gamma at index 3.
    EXPECT_EQ(s.editorList.indexOf(QStringLiteral("GAMMA")), 3);

    Store noRoot;
    // A root that is not TouchProfiles: nothing is listed, and no message is shown.
    noRoot.write("<Other><Profile Name=\"A\"/></Other>");
    noRoot.open();
    EXPECT_EQ(noRoot.mainList.count(), 0);
    EXPECT_TRUE(noRoot.prompts.messages.isEmpty());

    Store never;
    // Listing from a document never opened fails with its own message.
    EXPECT_FALSE(never.store.ListProfiles(never.doc, ProfileTarget::Main));
    EXPECT_EQ(never.prompts.messages, QStringList{"profile document empty!"});
}

TEST(ProfileStore, SaveMovesTheProfileToTheEndAndRelistsTheTarget)
{
    Store s;
    s.write(profilesXml({profileXml("A"), profileXml("B"), profileXml("C")}));
    s.open(false, ProfileTarget::Editor);
    s.live.PanelCfg.setByte(CfgAt::Gain, 3);
    // Saving a stored name twice moves it to the end each time, leaving one copy.
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(storedValue(s.file(), "A", "Gain"), "3");
    // The save selects the saved name in the Main list.
    EXPECT_EQ(s.mainList.text(), "A");

    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("New one"), ProfileTarget::Editor));
    // The new name joins the Editor list in sorted place and is selected.
    EXPECT_EQ(s.editorList.names(), (QStringList{"A", "B", "C", "New one"}));
    EXPECT_EQ(s.editorList.text(), "New one");
    EXPECT_EQ(storedNames(s.file()).last(), "New one");
}

TEST(ProfileStore, CopiesOfANameAreKeptButNeverLoaded)
{
    Store s;
    // Three profiles named Twin, the second with a Gain that would not load, and two with an empty
    // name.
    s.write(profilesXml({profileXml("Twin", {{"Gain", "1"}}), profileXml("B"),
                         profileXml("Twin", {{"Gain", "oops"}}), profileXml("Twin", {{"Gain", "3"}}),
                         profileXml("", {{"Gain", "4"}}), profileXml("", {{"Gain", "5"}})}));
    ASSERT_EQ(s.open(), ProfileStore::Opened::Loaded);
    const QStringList kept{"Profile \"Twin\" is stored more than once in " + s.store.ProfilesPath +
                           ": the first one is used; the others are kept in the file but never "
                           "loaded"};
    // One message for Twin; the two empty-named profiles produce none.
    EXPECT_EQ(s.prompts.messages, kept);
    EXPECT_FALSE(s.ended);
    // The list holds one entry per name, copies collapsed.
    EXPECT_EQ(s.mainList.names(), (QStringList{"", "B", "Twin"}));

    // Saving another profile keeps the copies where they were.
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("B"), ProfileTarget::Main));
    // Saving B moves it to the end; every copy stays where it was.
    EXPECT_EQ(storedNames(s.file()), (QStringList{"Twin", "Twin", "Twin", "", "", "B"}));
    const auto gains = [](const QByteArray &xml) {
        QDomDocument doc;
        QStringList out;
        for (const auto &p : storedProfiles(doc, xml))
            out << p.second.firstChildElement(QStringLiteral("Gain")).text();
        return out;
    };
    // B was saved from a default live record, so its Gain is 0.
    EXPECT_EQ(gains(s.file()), (QStringList{"1", "oops", "3", "4", "5", "0"}));
    // The first Twin is loaded; the copy holding "oops" is never read, so nothing throws.
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("Twin")));
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Gain), 1);

    // Saving the name puts the new profile before its copies, so that the
    // next start loads what was saved.
    s.live.PanelCfg.setByte(CfgAt::Gain, 7);
    // The first Twin is replaced by the new one at the end, and the other copies move after it, so
    // the saved profile is the first of its name: 4, 5, 0, then 7, oops, 3.
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("Twin"), ProfileTarget::Main));
    EXPECT_EQ(gains(s.file()), (QStringList{"4", "5", "0", "7", "oops", "3"}));
    Store t;
    t.write(s.file());
    t.open();
    // A fresh start still reports the copies, once.
    EXPECT_EQ(t.prompts.messages.size(), 1);
    ASSERT_TRUE(t.store.LoadProfile(t.doc, QStringLiteral("Twin")));
    EXPECT_EQ(t.live.PanelCfg.byte(CfgAt::Gain), 7);

    // A delete removes the one in use; the next copy is the one found then,
    // as it is at the next start, and that is said.
    ASSERT_TRUE(t.store.DeleteProfile(t.doc, QStringLiteral("Twin"), ProfileTarget::Main));
    EXPECT_EQ(gains(t.file()), (QStringList{"4", "5", "0", "oops", "3"}));
    const QString copyUsed = "Profile \"Twin\" was deleted, but " + t.store.ProfilesPath +
                             " holds another copy of it, which was never loaded: that copy is "
                             "profile \"Twin\" now";
    ASSERT_EQ(t.prompts.messages.size(), 2);
    EXPECT_EQ(t.prompts.messages[1], copyUsed);
    EXPECT_EQ(t.mainList.names(), (QStringList{"", "B", "Twin"}));
    // Loading Twin now reaches the copy holding "oops" and throws.
    EXPECT_THROW(t.store.LoadProfile(t.doc, QStringLiteral("Twin")), StationError);
    // The last copy goes without a word.
    ASSERT_TRUE(t.store.DeleteProfile(t.doc, QStringLiteral("Twin"), ProfileTarget::Main));
    // The first delete here removes "oops" and prompts again, as the copy holding 3 remains; the
    // second removes that last copy without a message.
    ASSERT_TRUE(t.store.DeleteProfile(t.doc, QStringLiteral("Twin"), ProfileTarget::Main));
    EXPECT_EQ(gains(t.file()), (QStringList{"4", "5", "0"}));
    EXPECT_EQ(t.prompts.messages, (QStringList{t.prompts.messages[0], copyUsed, copyUsed}));
    // With no copy left, Twin leaves the list.
    EXPECT_EQ(t.mainList.names(), (QStringList{"", "B"}));
}

TEST(ProfileStore, SaveDropsWhatXmlCannotCarryAndAlwaysWritesUtf8)
{
    Store s;
    // A Latin-1 file is read by its declaration and written back as UTF-8.
    s.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><TouchProfiles>" +
            QByteArray("<Profile Name=\"Gr\xf6\xdf"
                       "e\"/>") +
            "</TouchProfiles>");
    s.open();
    EXPECT_EQ(s.mainList.names(), QStringList{QStringLiteral("Größe")});
    // The Memo holds a control character, a lone surrogate and a noncharacter, none of which XML
    // can carry, around a tab and a character beyond the 16-bit range, which it can.
    s.live.DeviceCfg.Memo = QStringLiteral("a") + QChar(0x01) + QChar(0xD800) + "b" +
                            QChar(0xFFFE) + "\tc " + QString::fromUcs4(U"\U0001F600");
    // The control character in the name is dropped too, so the profile is stored as "xy".
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("x\x02y"), ProfileTarget::Main));
    const QByteArray xml = s.file();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(xml.contains("Name=\"Größe\""));
    // The declaration is rewritten, not added to.
    EXPECT_EQ(xml.count("<?xml"), 1);
    EXPECT_EQ(storedValue(xml, "xy", "Memo"),
              QStringLiteral("ab\tc ") + QString::fromUcs4(U"\U0001F600"));
    // The list shows the name as it was stored, and the next save replaces it.
    EXPECT_EQ(s.mainList.names(), (QStringList{"Größe", "xy"}));
    EXPECT_EQ(s.mainList.text(), "xy");
    // A different name that cleans to the same "xy" replaces the stored profile rather than adding
    // a second one.
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("x\x03y\x1f"), ProfileTarget::Main));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"Größe", "xy"}));
    EXPECT_EQ(s.mainList.names(), (QStringList{"Größe", "xy"}));
    EXPECT_EQ(s.mainList.text(), "xy");
}

TEST(ProfileStore, ASaveAfterTheStartKeepsEveryOtherProfileAndCommentAsStored)
{
    // A file as the station writes it: every profile complete, indented.
    Store written;
    // Builds a file in the station's own layout by loading and saving each profile. A's Memo
    // consists only of blanks.
    written.write(profilesXml(
        {profileXml("A", {{"Memo", "  "}}), profileXml("B", {{"Gain", "7"}}), profileXml("C")}));
    written.open();
    for (const QString name : {"A", "B", "C"}) {
        ASSERT_TRUE(written.store.LoadProfile(written.doc, name));
        ASSERT_TRUE(written.store.SaveProfile(written.doc, name, ProfileTarget::Main));
    }
    QByteArray stored = written.file();
    // A comment before the root, which every later write must keep.
    stored.insert(stored.indexOf("<TouchProfiles>"), "<!-- kept -->\r\n");

    Store s;
    s.write(stored);
    // With upgrade on and no key missing, nothing is written: the bytes stay equal.
    ASSERT_EQ(s.open(/*upgrade=*/true), ProfileStore::Opened::Loaded);
    EXPECT_EQ(s.file(), stored); // nothing to upgrade
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("C")));
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("B")));
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("B"), ProfileTarget::Main));

    // B moves to the end; the rest stays as it was, byte for byte.
    const QByteArray end = "  </Profile>\r\n";
    // B's block runs from its indented opening line through its closing line with CR LF.
    const qsizetype from = stored.indexOf("  <Profile Name=\"B\">");
    const qsizetype to = stored.indexOf(end, from) + end.size();
    const QByteArray b = stored.mid(from, to - from);
    QByteArray expected = stored;
    expected.remove(from, to - from);
    // Expected: B cut out and put back just before the root's end tag, all other bytes unchanged.
    expected.insert(expected.indexOf("</TouchProfiles>"), b);
    EXPECT_EQ(s.file().toStdString(), expected.toStdString());
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("A")));
    // A's blank Memo still reads back as two blanks after the rewrite.
    EXPECT_EQ(s.live.DeviceCfg.Memo, "  ");
}

TEST(ProfileStore, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    // A full disk: the file is kept whole and the list is left as it was.
    Store full;
    const QByteArray original = profilesXml({profileXml("A"), profileXml("B")});
    full.write(original);
    full.open();
    {
        // While this scoped limit of 100 bytes lasts, writing the file fails with "File too
        // large".
        qvxtest::FileSizeLimit limit(100);
        EXPECT_FALSE(full.store.SaveProfile(full.doc, QStringLiteral("C"), ProfileTarget::Main));
        EXPECT_FALSE(full.store.DeleteProfile(full.doc, QStringLiteral("A"), ProfileTarget::Main));
    }
    // One message per failed call, both naming the path.
    EXPECT_EQ(full.prompts.messages,
              QStringList(2, "Cannot write " + full.store.ProfilesPath + ": File too large"));
    EXPECT_EQ(full.file(), original);
    EXPECT_EQ(full.mainList.names(), (QStringList{"A", "B"}));
}

// A write that is refused or fails leaves the document as the file is: the
// next save and delete write neither the refused profile nor anything else
// of that write.
TEST(ProfileStore, ARefusedWriteLeavesTheDocumentAsTheFileIs)
{
    // Old lacks a key that the start-up's upgrade adds, moving it to the end.
    const QByteArray original =
        profilesXml({profileXml("Old", {}, {"MTDrawTest"}), profileXml("A"), profileXml("B")});
    // Every refused case saves a profile named Big and expects false.
    const auto saveBig = [](Store &s) {
        EXPECT_FALSE(s.store.SaveProfile(s.doc, QStringLiteral("Big"), ProfileTarget::Main));
    };
    const struct {
        const char *what;
        std::function<void(Store &)> refused;
        QString message; // after "Cannot write <path>: "
    } cases[] = {
        {"larger than 64 MiB",
         [&](Store &s) {
             // Each "<" is written as "&lt;": 68 MB.
             s.live.DeviceCfg.Memo = QString(17'000'000, u'<');
             // 17,000,000 characters of four bytes each make 68,000,000 bytes, past 64 MiB =
             // 67,108,864, so the save is refused before any write.
             saveBig(s);
         },
         "it would be larger than 64 MiB"},
        {"a full disk",
         [&](Store &s) {
             // Leaves room for only 100 bytes more than the original, too few for Big.
             qvxtest::FileSizeLimit limit(rlim_t(original.size() + 100));
             saveBig(s);
         },
         "File too large"},
        {"the start-up's upgrade on a full disk",
         [&](Store &s) {
             // Clears the document so that the next open reads the file again, this time with
             // upgrade on.
             s.doc.clear();
             // A limit equal to the original size, so the upgrade, which makes Old larger, cannot
             // be written.
             qvxtest::FileSizeLimit limit(rlim_t(original.size()));
             s.open(/*upgrade=*/true);
         },
         "File too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Store s;
        s.write(original);
        ASSERT_EQ(s.open(), ProfileStore::Opened::Loaded);
        c.refused(s);
        EXPECT_EQ(s.prompts.messages,
                  QStringList{"Cannot write " + s.store.ProfilesPath + ": " + c.message});
        EXPECT_EQ(s.file(), original);

        // A default record for C, so that nothing of Big comes along.
        s.live = PanelProfile();
        EXPECT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("C"), ProfileTarget::Main));
        EXPECT_TRUE(s.store.DeleteProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
        // Old is still first, showing that the refused write, upgrade included, left no trace in
        // the document.
        EXPECT_EQ(storedNames(s.file()), (QStringList{"Old", "B", "C"}));
        EXPECT_EQ(s.mainList.names(), (QStringList{"B", "C", "Old"}));
        // The later save and delete add no message to the one from the refusal.
        EXPECT_EQ(s.prompts.messages.size(), 1);
    }
}

// Nothing is written over another program's change to the file: the write
// says so and the file is read again, so that the next write keeps the change.
TEST(ProfileStore, NothingIsWrittenOverAnotherProgramsChange)
{
    const struct {
        const char *what;
        std::function<bool(Store &)> write;
        QStringList stored; // once written again
    } cases[] = {
        {"save",
         [](Store &s) {
             return s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Editor);
         },
         {"B", "Theirs", "A"}},
        {"delete",
         [](Store &s) {
             return s.store.DeleteProfile(s.doc, QStringLiteral("A"), ProfileTarget::Editor);
         },
         {"B", "Theirs"}},
    };
    const QByteArray ours = profilesXml({profileXml("A"), profileXml("B")});
    const QByteArray theirs = profilesXml({profileXml("A"), profileXml("B"), profileXml("Theirs")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Store s;
        s.write(ours);
        s.open(false, ProfileTarget::Editor);
        // Replaces the file after open, as another program would.
        s.write(theirs);
        EXPECT_FALSE(c.write(s));
        EXPECT_EQ(s.prompts.messages,
                  QStringList{s.store.ProfilesPath +
                              " was changed by another program after it was read: nothing was "
                              "written"});
        EXPECT_EQ(s.file(), theirs);
        // The Editor list is relisted from their file.
        EXPECT_EQ(s.editorList.names(), (QStringList{"A", "B", "Theirs"}));
        EXPECT_EQ(s.editorList.text(), "A");
        // The retry succeeds because the failed call read the changed file back into the document.
        EXPECT_TRUE(c.write(s));
        EXPECT_EQ(storedNames(s.file()), c.stored);
        EXPECT_EQ(s.prompts.messages.size(), 1);
        EXPECT_FALSE(s.ended);
    }

    // A file removed meanwhile is not written again.
    Store gone;
    gone.write(ours);
    gone.open();
    // The file is removed after open; the save fails and does not create it again.
    QFile::remove(gone.store.ProfilesPath);
    EXPECT_FALSE(gone.store.SaveProfile(gone.doc, QStringLiteral("A"), ProfileTarget::Main));
    EXPECT_FALSE(QFile::exists(gone.store.ProfilesPath));
    EXPECT_EQ(gone.prompts.messages.size(), 1);
    EXPECT_FALSE(gone.ended);

    // Relisting takes the file's change too, and keeps what the store wrote.
    Store s;
    s.write(ours);
    s.open();
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("New"), ProfileTarget::Main));
    // Relisting with the file unchanged shows what the store itself wrote, New included.
    s.store.relist(s.doc, ProfileTarget::Main);
    EXPECT_EQ(s.mainList.names(), (QStringList{"A", "B", "New"}));
    EXPECT_EQ(s.mainList.text(), "A");
    s.write(theirs);
    // After the outside change, relisting reads the file again: Theirs appears and New, absent
    // from it, is gone.
    s.store.relist(s.doc, ProfileTarget::Main);
    EXPECT_EQ(s.mainList.names(), (QStringList{"A", "B", "Theirs"}));
    // Relisting reports nothing.
    EXPECT_TRUE(s.prompts.messages.isEmpty());
}

// Another program renames its change into place while a Save of thousands
// of profiles writes the file: the change is kept, and the Save writes
// nothing and says so.
TEST(ProfileStore, AChangeMadeWhileASaveWritesIsKept)
{
    QList<QByteArray> profiles;
    // Enough profiles that a save takes long enough for the other thread to act during it.
    constexpr int Stored = 2000;
    for (int i = 0; i < Stored; ++i)
        profiles << profileXml(QStringLiteral("Panel %1").arg(i));
    const QByteArray ours = profilesXml(profiles);
    profiles << profileXml("Theirs");
    const QByteArray theirs = profilesXml(profiles);
    bool metDuringASave = false;
    // The other program may find the save over before it looks; then it tries again.
    for (int attempt = 0; attempt < 5 && !metDuringASave; ++attempt) {
        SCOPED_TRACE(attempt);
        Store s;
        s.write(ours);
        ASSERT_EQ(s.open(), ProfileStore::Opened::Loaded);
        s.dir.write(QStringLiteral("theirs.xml"), theirs);
        // True while the save's scratch file, hidden beside profiles.xml, exists.
        const auto saving = [&s] {
            return !QDir(s.dir.path())
                        .entryList({QStringLiteral(".profiles.xml-*.qvx-saving")},
                                   QDir::Files | QDir::Hidden)
                        .isEmpty();
        };
        std::atomic<bool> saveOver{false};
        bool renamed = false, duringTheSave = false;
        std::thread other([&] {
            // Spins until the scratch file appears, or until the save has returned.
            while (!saveOver && !saving()) {
            }
            // rename replaces the path in one step, so the store sees either the old file or
            // theirs, never half of one.
            renamed = ::rename(QFile::encodeName(s.dir.file(QStringLiteral("theirs.xml"))),
                               QFile::encodeName(s.store.ProfilesPath)) == 0;
            // The save's scratch file still there: it had not taken the name.
            duringTheSave = saving();
        });
        const bool saved = s.store.SaveProfile(s.doc, QStringLiteral("Ours"), ProfileTarget::Main);
        // Releases the spinning thread if it never saw the scratch file.
        saveOver = true;
        other.join();
        ASSERT_TRUE(renamed);
        // Theirs is on disk in every attempt: if the rename came after the save, it replaced ours.
        EXPECT_EQ(s.file(), theirs);
        // Only a rename while the scratch file still existed shows that the save met the change
        // while writing.
        if (duringTheSave) {
            metDuringASave = true;
            EXPECT_FALSE(saved);
            EXPECT_EQ(s.prompts.messages,
                      QStringList{s.store.ProfilesPath + " was changed by another program after "
                                                         "it was read: nothing was written"});
            // The list is read again from their file: 2000 panels plus Theirs.
            EXPECT_EQ(s.mainList.count(), Stored + 1);
        }
    }
    EXPECT_TRUE(metDuringASave) << "the other program never renamed its change during the save";
}

// Two stations saving into one profiles.xml at once: each save either
// stores its profile, kept by every later save of the other, or writes
// nothing and says so.
TEST(ProfileStore, TwoStationsSavingOneFileLoseNoSave)
{
    Store a, b;
    a.write(profilesXml({profileXml("Start")}));
    // b uses a's file; b's own folder stays empty.
    b.store.ProfilesPath = a.store.ProfilesPath;
    ASSERT_EQ(a.open(), ProfileStore::Opened::Loaded);
    ASSERT_EQ(b.open(), ProfileStore::Opened::Loaded);
    constexpr int Saves = 40;
    const auto station = [](Store &s, const QString &prefix, QStringList &stored) {
        for (int i = 0; i < Saves; ++i) {
            const QString name = prefix + QString::number(i);
            if (s.store.SaveProfile(s.doc, name, ProfileTarget::Main))
                stored << name;
        }
    };
    QStringList storedA, storedB;
    // The two stations save at the same time.
    std::thread other([&] { station(b, QStringLiteral("B"), storedB); });
    station(a, QStringLiteral("A"), storedA);
    other.join();
    const QStringList names = storedNames(a.file());
    for (const QString &name : storedA + storedB)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    const QString changed =
        a.store.ProfilesPath +
        " was changed by another program after it was read: nothing was written";
    // Each save that returned false said so exactly once.
    EXPECT_EQ(a.prompts.messages, QStringList(Saves - storedA.size(), changed));
    EXPECT_EQ(b.prompts.messages, QStringList(Saves - storedB.size(), changed));
}

TEST(ProfileStore, DeleteRemovesTheProfileAndANameNotStoredWritesNothing)
{
    Store s;
    // A and a differ only in case, so the delete must tell them apart.
    const QByteArray compact = profilesXml({profileXml("A"), profileXml("B"), profileXml("a")});
    s.write(compact);
    s.open(false, ProfileTarget::Editor);
    s.editorList.setText(QStringLiteral("B"));
    // Deleting A leaves a, and the Editor list shows a as its text.
    ASSERT_TRUE(s.store.DeleteProfile(s.doc, QStringLiteral("A"), ProfileTarget::Editor));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"B", "a"}));
    EXPECT_EQ(s.editorList.names(), (QStringList{"a", "B"}));
    EXPECT_EQ(s.editorList.text(), "a");
    EXPECT_TRUE(s.mainList.names().isEmpty());

    // A name not stored (nor one alike but in case) writes nothing and says so.
    Store t;
    t.write(compact);
    t.open();
    // b is not stored, as only B is, so a delete matches names case-sensitively.
    for (const char *name : {"nobody", "b"})
        EXPECT_FALSE(t.store.DeleteProfile(t.doc, QLatin1String(name), ProfileTarget::Main));
    EXPECT_EQ(t.file(), compact);
    EXPECT_EQ(
        t.prompts.messages,
        (QStringList{
            "Profile \"nobody\" is not stored in " + t.store.ProfilesPath + ": nothing was deleted",
            "Profile \"b\" is not stored in " + t.store.ProfilesPath + ": nothing was deleted"}));
    // Before any delete, A and a share one entry in the list, shown as a.
    EXPECT_EQ(t.mainList.names(), (QStringList{"a", "B"})); // one entry for names alike but in case

    ProfileDocument empty;
    // A document never read refuses both delete and save.
    EXPECT_FALSE(s.store.DeleteProfile(empty, QStringLiteral("B"), ProfileTarget::Main));
    EXPECT_FALSE(s.store.SaveProfile(empty, QStringLiteral("B"), ProfileTarget::Main));
}

TEST(ProfileStore, MissingOrBrokenFile)
{
    Store missing;
    // A missing file opened for Main is reported silently.
    EXPECT_EQ(missing.open(), ProfileStore::Opened::Missing);
    EXPECT_TRUE(missing.prompts.messages.isEmpty());
    EXPECT_FALSE(missing.ended);
    // For Editor the same missing file prompts and ends the program.
    EXPECT_EQ(missing.open(false, ProfileTarget::Editor), ProfileStore::Opened::Missing);
    EXPECT_EQ(missing.prompts.messages,
              QStringList{"Please make sure profile.xml is exist and try again"});
    EXPECT_TRUE(missing.ended);

    Store broken;
    // A Profile is opened but never closed, so the root's end tag is the error.
    const QByteArray bad = "<TouchProfiles>\n  <Profile Name=\"A\">\n</TouchProfiles>\n";
    // A good file is opened first, so the next check shows that a broken open keeps none of the
    // old tree.
    broken.write(profilesXml({profileXml("Old")}));
    broken.open();
    broken.write(bad);
    EXPECT_EQ(broken.open(), ProfileStore::Opened::Broken);
    ASSERT_EQ(broken.prompts.messages.size(), 1);
    EXPECT_TRUE(broken.prompts.messages[0].startsWith(broken.store.ProfilesPath +
                                                      " is not well-formed XML: "));
    EXPECT_TRUE(broken.prompts.messages[0].endsWith("(line 3, column 16)"))
        << broken.prompts.messages[0].toStdString();
    EXPECT_TRUE(broken.ended);
    // Nothing of the old or the broken tree can be written back.
    EXPECT_FALSE(broken.store.SaveProfile(broken.doc, QStringLiteral("Old"), ProfileTarget::Main));
    EXPECT_FALSE(broken.store.LoadProfile(broken.doc, QStringLiteral("Old")));
    EXPECT_EQ(broken.file(), bad);
}

TEST(ProfileStore, FilesPastTheLimitsAreRefusedAtOnce)
{
    // The root plus 14 nested a elements; adding b makes 16 levels, the most accepted.
    QByteArray deep = "<TouchProfiles>";
    for (int i = 0; i < 14; ++i)
        deep += "<a>";
    const QByteArray sixteen = deep + "<b/>" + QByteArray("</a>").repeated(14) + "</TouchProfiles>";
    QByteArray large = profilesXml({profileXml("A")});
    // A 64 MiB comment before the root puts the file over the read limit.
    large.insert(large.indexOf("<TouchProfiles>"),
                 "<!--" + QByteArray(64 * 1024 * 1024, 'x') + "-->");
    const struct {
        const char *name;
        QByteArray xml;
        QString message; // after the path
    } cases[] = {
        {"nested past 16", deep + QByteArray("<a>").repeated(100000),
         " nests elements more than 16 deep (line 1, column 63)"},
        {"nested past 16, closed",
         deep + "<a><b>" + QByteArray("</a>").repeated(15) + "</TouchProfiles>",
         " nests elements more than 16 deep (line 1, column 63)"},
        {"larger than 64 MiB", large, " is larger than 64 MiB"},
    };
    for (const auto &c : cases) {
        Store s;
        s.write(c.xml);
        EXPECT_EQ(s.open(), ProfileStore::Opened::Broken) << c.name;
        EXPECT_EQ(s.prompts.messages, QStringList{s.store.ProfilesPath + c.message})
            << c.name << ": " << s.prompts.messages.join(" / ").toStdString();
        EXPECT_TRUE(s.ended) << c.name;
        // A refused file leaves a document that no save can write.
        EXPECT_FALSE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    }
    Store s;
    s.write(sixteen);
    // Exactly 16 levels is within the limit.
    EXPECT_EQ(s.open(), ProfileStore::Opened::Loaded);
    EXPECT_TRUE(s.prompts.messages.isEmpty());
}

TEST(ProfileStore, EntityDeclarationsAreRefusedBeforeAnyText)
{
    // A small file whose one entity, referred to often, would make hundreds
    // of megabytes that the start-up upgrade then wrote back.
    const QByteArray bomb =
        profilesXml({profileXml("A", {{"Memo", QString("&a;").repeated(20000)}}, {"MTDrawTest"})});
    const struct {
        const char *name;
        QByteArray doctype;
    } cases[] = {
        {"general", "<!DOCTYPE TouchProfiles [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>"},
        // Expanded while the parser reads the declarations: 60 KB held it 13 s.
        {"parameter",
         "<!DOCTYPE TouchProfiles SYSTEM 'a>b' [<!ENTITY % p \"<!-- " + QByteArray(4000, 'x') +
             " -->\">" + QByteArray("%p;").repeated(20000) + "]>"},
        {"UTF-16", {}},
    };
    for (const auto &c : cases) {
        QByteArray xml = bomb;
        xml.insert(xml.indexOf("<TouchProfiles>"),
                   (c.doctype.isEmpty() ? cases[0].doctype : c.doctype) + "\n");
        if (c.doctype.isEmpty()) {
            // The first again, in UTF-16 with its byte order mark.
            const QString text = QString::fromUtf8(xml).replace("UTF-8", "UTF-16");
            // The byte order mark FF FE, then the text's UTF-16 code units as raw bytes.
            xml = "\xFF\xFE" +
                  QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        }
        Store s;
        s.write(xml);
        EXPECT_EQ(s.open(/*upgrade=*/true), ProfileStore::Opened::Broken) << c.name;
        ASSERT_EQ(s.prompts.messages.size(), 1) << c.name;
        EXPECT_EQ(s.prompts.messages[0],
                  s.store.ProfilesPath + " declares entities or other markup in its DOCTYPE, "
                                         "which a profile file does not use (line 2)");
        EXPECT_TRUE(s.ended);
        // Though upgrade was asked for, the file is left untouched.
        EXPECT_EQ(s.file(), xml) << c.name;
        EXPECT_EQ(s.mainList.count(), 0);
    }
    // A document type without entities is harmless.
    Store plain;
    QByteArray xml = profilesXml({profileXml("A")});
    // A DOCTYPE without declarations is accepted.
    xml.insert(xml.indexOf("<TouchProfiles>"), "<!DOCTYPE TouchProfiles>\n");
    plain.write(xml);
    EXPECT_EQ(plain.open(), ProfileStore::Opened::Loaded);
    EXPECT_EQ(plain.mainList.names(), QStringList{"A"});
}

TEST(ProfileStore, AFileThatLoadsCanBeWrittenBackAndNoWriteIsLargerThanAStartReads)
{
    // Each quote of a single-quoted attribute is written back as "&quot;":
    // 12 MB read would be 72 MB written, past what a start reads, so that no
    // save or delete could ever write the file. It is refused at once.
    Store s;
    // 12,000,000 quotes of six bytes each once written make 72,000,000 bytes, past 67,108,864.
    const QByteArray original = profilesXml(
        {profileXml("A"), "<Other note='" + QByteArray(12'000'000, '"') + "'/>\n"});
    s.write(original);
    EXPECT_EQ(s.open(), ProfileStore::Opened::Broken);
    EXPECT_EQ(s.prompts.messages,
              QStringList{s.store.ProfilesPath + " is larger than 64 MiB as the station writes it"});
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.file(), original);

    // Just below: it loads, and a delete writes it.
    Store below;
    const QByteArray fits = profilesXml(
        {profileXml("A"), "<Other note='" + QByteArray(11'000'000, '"') + "'/>\n"});
    below.write(fits);
    ASSERT_EQ(below.open(), ProfileStore::Opened::Loaded);
    EXPECT_TRUE(below.store.DeleteProfile(below.doc, QStringLiteral("A"), ProfileTarget::Main));
    EXPECT_TRUE(storedNames(below.file()).isEmpty());
    // A save that would take it past the limit is refused.
    below.live.DeviceCfg.Memo = QString(500'000, u'<');
    EXPECT_FALSE(below.store.SaveProfile(below.doc, QStringLiteral("A"), ProfileTarget::Main));
    EXPECT_EQ(below.prompts.messages,
              QStringList{"Cannot write " + below.store.ProfilesPath +
                          ": it would be larger than 64 MiB"});
    EXPECT_FALSE(below.ended);
}

// Files under 64 MiB that the writer takes past it by their line ends and
// indents alone: a look at their bytes refuses them before any reading,
// which took seconds to a minute.
TEST(ProfileStore, FilesOnlyTheirWrittenSizeRefusesAreRefusedBeforeReading)
{
    const QByteArray root = "<TouchProfiles>";
    const struct {
        const char *name;
        QByteArray xml;
    } cases[] = {
        {"12 M instructions without data",
         root + QByteArray("<?a?>").repeated(12'000'000) + "</TouchProfiles>"},
        {"15 M empty elements", root + QByteArray("<a/>").repeated(15'000'000) + "</TouchProfiles>"},
        {"60 MB of line ends in a value",
         profilesXml({profileXml("A", {{"Memo", QString(60'000'000, u'\n')}})})},
    };
    for (const auto &c : cases) {
        // Confirms each case really is under the read limit, so only the written size can refuse
        // it.
        ASSERT_LT(c.xml.size(), 64 * 1024 * 1024) << c.name;
        Store s;
        s.write(c.xml);
        EXPECT_EQ(s.open(/*upgrade=*/true), ProfileStore::Opened::Broken) << c.name;
        EXPECT_EQ(s.prompts.messages,
                  QStringList{s.store.ProfilesPath + " is larger than 64 MiB as the station writes it"})
            << c.name;
        EXPECT_TRUE(s.ended) << c.name;
        // The document was never loaded: the refusal came before parsing.
        EXPECT_FALSE(s.doc.isLoaded()) << c.name;
        EXPECT_EQ(s.file(), c.xml) << c.name;
    }
}

TEST(ProfileStore, APipeOrFolderInPlaceOfTheFileIsRefusedWithoutWaiting)
{
    Store pipe;
    const QByteArray path = QFile::encodeName(pipe.store.ProfilesPath);
    // A FIFO at the file's path; opening one for reading blocks until a writer appears.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    // Should the open wait for a writer, one comes after a while, so that the
    // test ends either way.
    std::atomic<bool> opened{false}, waited{false};
    // After up to 300 × 50 ms, a writer opens the FIFO, so the test ends even if the store's open
    // waits.
    std::thread writer([&] {
        for (int i = 0; i < 300 && !opened; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!opened) {
            waited = true;
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const auto result = pipe.open();
    opened = true;
    writer.join();
    // The store refused the pipe without waiting for the writer.
    EXPECT_FALSE(waited);
    EXPECT_EQ(result, ProfileStore::Opened::Broken);
    EXPECT_EQ(pipe.prompts.messages,
              QStringList{"Cannot read " + pipe.store.ProfilesPath + ": it is not a regular file"});
    EXPECT_TRUE(pipe.ended);

    Store folder;
    // A folder at the file's path.
    ASSERT_TRUE(QDir().mkpath(folder.store.ProfilesPath));
    EXPECT_EQ(folder.open(false, ProfileTarget::Editor), ProfileStore::Opened::Broken);
    EXPECT_EQ(folder.prompts.messages,
              QStringList{"Cannot read " + folder.store.ProfilesPath + ": it is a folder"});
    EXPECT_TRUE(folder.ended);
}

TEST(ProfileStore, AStrayByteIsNamedOnItsLine)
{
    // Deep in a complete file, past what the parser reads at once.
    QList<QByteArray> profiles;
    // Sixty profiles put the stray byte far into the file.
    for (int i = 0; i < 60; ++i)
        profiles << profileXml(QStringLiteral("P%1").arg(i), {{"Memo", "ab"}});
    const QByteArray good = profilesXml(profiles);
    const struct {
        QByteArray bytes;
        const char *fault;
    } cases[] = {
        {"\xE9", "byte 0xE9 is not UTF-8"},
        {"\xC3", "byte 0xC3 is not UTF-8"},                // a sequence cut short
        {"\xC0\xAF", "byte 0xC0 is not UTF-8"},            // an overlong form
        {"\xED\xA0\x80", "byte 0xED is not UTF-8"},        // a surrogate
        {QByteArray(1, '\0'), "a NUL byte"},
        {"\x01", "control character 0x01"},
        {"\xEF\xBF\xBF", "character U+FFFF is not allowed in XML"},
    };
    for (const auto &c : cases) {
        QByteArray xml = good;
        qsizetype at = -1;
        // Finds the 51st "<Memo>a"; the +7 then points between the a and the b.
        for (int i = 0; i <= 50; ++i)
            at = xml.indexOf("<Memo>a", at + 1);
        at += 7;
        xml.insert(at, c.bytes);
        // The line is the count of LFs before the byte, plus 1.
        const qsizetype line = xml.left(at).count('\n') + 1;
        // The column counts from the character after the last LF, starting at 1: a LF at 99 and
        // the byte at 105 give column 6.
        const qsizetype column = at - xml.lastIndexOf('\n', at - 1);
        Store s;
        s.write(xml);
        EXPECT_EQ(s.open(), ProfileStore::Opened::Broken);
        EXPECT_EQ(s.prompts.messages,
                  QStringList{QStringLiteral("%1 is not well-formed XML: %2 (line %3, column %4)")
                                  .arg(s.store.ProfilesPath, QLatin1String(c.fault))
                                  .arg(line)
                                  .arg(column)})
            << c.fault << ": " << s.prompts.messages.join(" / ").toStdString();
    }
    // Characters past ASCII count one column each.
    Store s;
    // The nine bytes after "<a>" form three characters of two, three and four bytes, so 0x01
    // stands at column 3 + 3 + 1 = 7 rather than at byte 13.
    s.write("<TouchProfiles>\n<a>\xC3\xB6\xE6\xBC\xA2\xF0\x9F\x98\x80\x01</a></TouchProfiles>");
    s.open();
    EXPECT_EQ(s.prompts.messages,
              QStringList{s.store.ProfilesPath +
                          " is not well-formed XML: control character 0x01 (line 2, column 7)"});
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// The bytes the heap holds now: what the program keeps, freed blocks left out.
qint64 heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // The AddressSanitizer counter of bytes allocated and not yet freed.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // Bytes in use in the main heap plus those in separately mapped blocks; freed space is not
    // counted.
    return qint64(info.uordblks + info.hblkhd);
#endif
}
} // namespace

TEST(ProfileStore, ALargeFileIsUpgradedAndSavedWithoutATreeOfEveryProfile)
{
    // 1,000 complete profiles (5 MB) and one that the upgrade cannot complete.
    QList<QByteArray> profiles;
    for (int i = 0; i < 1000; ++i)
        profiles << profileXml(QStringLiteral("Panel %1").arg(i), {{"XCh", "20"}});
    // Missing MTDrawTest and holding a Gain that does not parse, so the upgrade cannot complete it
    // and reports it in the one message.
    profiles << profileXml("Broken", {{"Gain", "oops"}}, {"MTDrawTest"});
    Store s;
    s.write(profilesXml(profiles));
    const qint64 before = heapBytes();
    ASSERT_EQ(s.open(/*upgrade=*/true), ProfileStore::Opened::Loaded);
    EXPECT_EQ(s.prompts.messages.size(), 1);
    // A tree of every profile, kept once built, held some 100 MB here.
    EXPECT_LT((heapBytes() - before) >> 20, 30);
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("Panel 7")));
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("Panel 7"), ProfileTarget::Main));
    // Still under the bound after a load and a save.
    EXPECT_LT((heapBytes() - before) >> 20, 30);
    EXPECT_EQ(s.mainList.count(), 1001);
}

TEST(ProfileDocument, WritesTheBytesOfQtsDomWriterBeforeAndAfterEdits)
{
    qvxtest::FileGenerator generate(20261213);
    for (int round = 0; round < 600; ++round) {
        const QByteArray file = generate.file();
        ProfileDocument doc;
        QStringList duplicates;
        // read returns an empty string on success and fills duplicates.
        ASSERT_EQ(doc.read(file, QStringLiteral("p"), &duplicates), QString()) << file.toStdString();
        // Compared only when Qt's writer keeps every value of this tree, as its bytes could not
        // otherwise be matched.
        if (qvxtest::domWriterKeepsValues(doc.toTree())) {
            ASSERT_EQ(doc.toBytes().toStdString(), domWriterBytes(doc).toStdString())
                << file.toStdString();
        }
        // A profile stored anew or removed, as a save, an upgrade or a delete does.
        for (int edit = 0; edit < 3 && doc.hasRoot(); ++edit) {
            const QString name = generate.name();
            // One time in three the name is removed; otherwise it is replaced by zero to three
            // generated Memo leaves.
            if (generate.below(3) == 0) {
                doc.remove(name);
            } else {
                std::vector<ProfileDocument::Leaf> factor;
                for (int n = int(generate.below(4)); n > 0; --n)
                    factor.push_back({QStringLiteral("Memo"), generate.text(),
                                      generate.below(2) ? QString() : QStringLiteral("ID"),
                                      generate.text()});
                doc.replace(name, factor);
            }
            if (qvxtest::domWriterKeepsValues(doc.toTree())) {
                ASSERT_EQ(doc.toBytes().toStdString(), domWriterBytes(doc).toStdString())
                    << file.toStdString();
            }
        }
    }
}
