#include "platform/error.h"
#include "platform/prompts.h"
#include "profiles/profilestore.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/profilexml.h"
#include "tests/support/tempdir.h"

#include <QDomDocument>
#include <gtest/gtest.h>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;
using qvxtest::profilesXml;
using qvxtest::profileXml;

namespace {

// A store over a scratch "profiles.xml" with both lists and its callbacks seen.
struct Store {
    qvxtest::TempDir dir;
    PanelProfile live;
    ScriptedPrompts prompts;
    ProfileStore store{live, prompts};
    MemoryProfileList mainList, editorList;
    ProfileDocument doc;
    int thresholdShows = 0;
    bool ended = false;

    Store()
    {
        store.ProfilesPath = dir.file(QStringLiteral("profiles.xml"));
        store.setList(ProfileTarget::Main, &mainList);
        store.setList(ProfileTarget::Editor, &editorList);
        QObject::connect(&store, &ProfileStore::loaded, [this] { ++thresholdShows; });
        store.endProgram = [this] { ended = true; };
    }
    void write(const QByteArray &xml) const { dir.write(QStringLiteral("profiles.xml"), xml); }
    QByteArray file() const { return dir.read(QStringLiteral("profiles.xml")); }
    ProfileStore::Opened open(bool upgrade = false, ProfileTarget target = ProfileTarget::Main)
    {
        return store.OpenProfiles(doc, target, upgrade);
    }
};

// The stored profiles in file order: name and its NormalizationFactor. The
// elements live as long as doc.
QList<std::pair<QString, QDomElement>> storedProfiles(QDomDocument &doc, const QByteArray &xml)
{
    EXPECT_TRUE(doc.setContent(xml));
    QList<std::pair<QString, QDomElement>> out;
    for (QDomElement p = doc.documentElement().firstChildElement(QStringLiteral("Profile"));
         !p.isNull(); p = p.nextSiblingElement(QStringLiteral("Profile")))
        out.append({p.attribute(QStringLiteral("Name")),
                    p.firstChildElement(QStringLiteral("NormalizationFactor"))});
    return out;
}

QStringList storedNames(const QByteArray &xml)
{
    QDomDocument doc;
    QStringList names;
    for (const auto &p : storedProfiles(doc, xml))
        names << p.first;
    return names;
}

QString storedValue(const QByteArray &xml, const QString &profile, const QString &key)
{
    QDomDocument doc;
    for (const auto &p : storedProfiles(doc, xml))
        if (p.first == profile)
            return p.second.firstChildElement(key).text();
    return QStringLiteral("<no profile>");
}

// Every field distinct from its neighbours and from zero.
PanelProfile distinctRecord()
{
    PanelProfile p;
    int i = 0;
    for (const auto &key : profileKeys()) {
        ++i;
        switch (key.kind) {
        case KeyKind::Byte:
            key.setNumber(p, 100 + i);
            break;
        case KeyKind::UInt16:
            key.setNumber(p, 40000 + i);
            break;
        case KeyKind::Bit:
            key.setNumber(p, i);
            break;
        case KeyKind::Int32:
            key.setNumber(p, i % 2 ? -100000 - i : 100000 + i);
            break;
        case KeyKind::Flag:
            key.setNumber(p, i % 2);
            break;
        case KeyKind::Text:
            key.setText(
                p, QStringLiteral("%1 &<>\" Größe Ω 漢 %2").arg(QLatin1String(key.name)).arg(i));
            break;
        case KeyKind::Real:
            key.setReal(p, float(i) + 0.25f);
            break;
        }
    }
    p.DeviceCfg.Memo = QStringLiteral("first line\r\nsecond line");
    // Texts of blanks alone, which a DOM parse drops.
    p.DeviceCfg.FwName = QStringLiteral(" ");
    p.DeviceCfg.AutotuneName = QStringLiteral("\t");
    p.DeviceCfg.CountFileName = QStringLiteral("\n");
    p.DeviceCfg.STCountFileName = QStringLiteral("\r\n");
    p.DeviceCfg.BTCountFileName = QStringLiteral("  \r\n  ");
    p.DeviceCfg.Range1 = 8.5f;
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
    s.write(profilesXml({}));
    ASSERT_EQ(s.open(), ProfileStore::Opened::Loaded);
    s.live = distinctRecord();
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("Round trip"), ProfileTarget::Editor));
    EXPECT_EQ(s.editorList.names(), QStringList{"Round trip"});
    EXPECT_EQ(s.editorList.text(), "Round trip");

    const QByteArray xml = s.file();
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TouchProfiles>\r\n"));
    EXPECT_FALSE(xml.contains("\n\n"));
    EXPECT_EQ(xml.count('\n'), xml.count("\r\n"));

    // Key order, then the 32 channels; entries from XCh + YCh + KCh on hold 0.
    QDomDocument stored;
    const QDomElement factor = storedProfiles(stored, xml).value(0).second;
    QStringList order;
    QStringList channels;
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
    ASSERT_EQ(channels.size(), 32);
    EXPECT_EQ(channels[0], "0=200");
    EXPECT_EQ(channels[5], "5=205");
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
    for (int c = 6; c < CfgAt::ChannelCount; ++c)
        expected.PanelCfg.setChannel(c, 0);
    EXPECT_EQ(t.live.PanelCfg, expected.PanelCfg);
    EXPECT_EQ(t.live.DeviceCfg, expected.DeviceCfg);
    EXPECT_EQ(t.live.DeviceCfg.Memo, "first line\r\nsecond line");
    EXPECT_EQ(t.live.DeviceCfg.FwName, " ");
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
        v.live.DeviceCfg.Memo = QStringLiteral("not read");
        ASSERT_TRUE(v.store.LoadProfile(v.doc, QStringLiteral("Blank")));
        EXPECT_EQ(v.live.DeviceCfg.Memo.toStdString(), memo);
    }
}

TEST(ProfileStore, DecodesNumbersIntoTheFieldsWidth)
{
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
        s.write(profilesXml({profileXml("P", {{c.key, c.text}})}));
        s.open();
        ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("P"))) << c.key;
        EXPECT_EQ(findProfileKey(QLatin1String(c.key))->number(s.live), c.value)
            << c.key << " " << c.text;
    }
    Store s;
    s.write(profilesXml({profileXml("P", {{"Range1", "8,5"}, {"Range2", "1E1"}})}));
    s.open();
    s.store.LoadProfile(s.doc, QStringLiteral("P"));
    EXPECT_EQ(s.live.DeviceCfg.Range1, 8.5f);
    EXPECT_EQ(s.live.DeviceCfg.Range2, 10.0f);
}

TEST(ProfileStore, MalformedNumberNamesProfileAndKeyAndLeavesTheRecord)
{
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
        s.write(profilesXml({profileXml("P", {{"XCh", "7"}, {c.key, c.text}})}));
        s.open();
        s.live.PanelCfg.setByte(CfgAt::XCh, 3);
        s.live.PanelCfg.setChannel(0, 9);
        const PanelProfile before = s.live;
        try {
            s.store.LoadProfile(s.doc, QStringLiteral("P"));
            ADD_FAILURE() << c.key;
        } catch (const StationError &e) {
            EXPECT_EQ(e.text(), QLatin1String(c.message));
        }
        EXPECT_EQ(s.live, before) << c.key;
        EXPECT_EQ(s.thresholdShows, 0);
    }
    Store s;
    s.write(profilesXml({profileXml("P", {}, {}, "<Channel ID=\"$G\">1</Channel>")}));
    s.open();
    EXPECT_THROW(s.store.LoadProfile(s.doc, QStringLiteral("P")), StationError);
}

TEST(ProfileStore, LoadReplacesOnlyStoredKeysAndFindsTheFirstExactName)
{
    Store s;
    const QByteArray channels = "<Channel ID=\"2\">12</Channel><Channel ID=\"0\">$10</Channel>"
                                "<Channel ID=\"32\">1</Channel><Channel ID=\"-1\">1</Channel>"
                                "<Channel ID=\"\">5</Channel><Channel>6</Channel>"
                                "<SensorType>1</SensorType><Unknown>x</Unknown>";
    s.write(profilesXml({
        profileXml("First", {{"Gain", "4"}, {"SensorType", "0"}, {"DataThShift", "3"}}, {},
                   channels),
        profileXml("NoGain", {{"Dfr", "77"}}, {"Gain"}),
        profileXml("first", {{"Gain", "6"}}),
        profileXml("First", {{"Gain", "5"}}),
        profileXml("", {{"Gain", "7"}}),
    }));
    s.open();
    s.live.PanelCfg.setChannel(5, 99);

    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("First")));
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Gain), 4);
    EXPECT_EQ(s.live.DeviceCfg.SensorType, 1); // a later SensorType overrides
    EXPECT_EQ(s.live.PanelCfg.channel(0), 16);
    EXPECT_EQ(s.live.PanelCfg.channel(2), 12);
    EXPECT_EQ(s.live.PanelCfg.channel(5), 0); // the map is cleared before every load
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::ChannelMap + 32), 0); // ID 32 lands nowhere
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::F1), 0);

    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("NoGain")));
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Gain), 4);
    EXPECT_EQ(s.live.PanelCfg.byte(CfgAt::Dfr), 77);

    const PanelProfile before = s.live;
    for (const char *name : {"FIRST", "", "Missing"})
        EXPECT_FALSE(s.store.LoadProfile(s.doc, QLatin1String(name))) << name;
    EXPECT_EQ(s.live, before);
    EXPECT_EQ(s.thresholdShows, 2);
    EXPECT_TRUE(s.live.CurrentProfileName.isEmpty());
}

TEST(ProfileStore, ListsSortedIgnoringCaseWithoutEmptyingTheList)
{
    Store s;
    s.write(profilesXml({profileXml("beta"), profileXml("Alpha"), profileXml("gamma"),
                         profileXml("BETA"), profileXml("")}));
    s.editorList.addSorted(QStringLiteral("Zulu"));
    s.editorList.addSorted(QStringLiteral("alpha"));
    ASSERT_EQ(s.open(false, ProfileTarget::Editor), ProfileStore::Opened::Loaded);
    // The entry listed later wins for names equal but for case.
    EXPECT_EQ(s.editorList.names(), (QStringList{"", "Alpha", "BETA", "gamma", "Zulu"}));
    EXPECT_EQ(s.editorList.text(), "");
    EXPECT_EQ(s.mainList.count(), 0);
    EXPECT_EQ(s.editorList.indexOf(QStringLiteral("GAMMA")), 3);

    Store noRoot;
    noRoot.write("<Other><Profile Name=\"A\"/></Other>");
    noRoot.open();
    EXPECT_EQ(noRoot.mainList.count(), 0);
    EXPECT_TRUE(noRoot.prompts.messages.isEmpty());

    Store never;
    EXPECT_FALSE(never.store.ListProfiles(never.doc, ProfileTarget::Main));
    EXPECT_EQ(never.prompts.messages, QStringList{"profile document empty!"});
}

TEST(ProfileStore, SaveMovesTheProfileToTheEndAndRelistsTheTarget)
{
    Store s;
    s.write(profilesXml({profileXml("A"), profileXml("B"), profileXml("C")}));
    s.open(false, ProfileTarget::Editor);
    s.live.PanelCfg.setByte(CfgAt::Gain, 3);
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(storedValue(s.file(), "A", "Gain"), "3");
    EXPECT_EQ(s.mainList.text(), "A");

    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("New one"), ProfileTarget::Editor));
    EXPECT_EQ(s.editorList.names(), (QStringList{"A", "B", "C", "New one"}));
    EXPECT_EQ(s.editorList.text(), "New one");
    EXPECT_EQ(storedNames(s.file()).last(), "New one");
}

TEST(ProfileStore, ASecondProfileOfANameIsRefusedAtLoadAndNeverWritten)
{
    Store s;
    s.write(profilesXml({profileXml("Twin", {{"Gain", "1"}}), profileXml("B"),
                         profileXml("Twin", {{"Gain", "oops"}}), profileXml("Twin"),
                         profileXml("", {{"Gain", "4"}}), profileXml("", {{"Gain", "5"}})}));
    ASSERT_EQ(s.open(), ProfileStore::Opened::Loaded);
    EXPECT_EQ(s.prompts.messages, QStringList{"Profile \"Twin\" is stored more than once in " +
                                              s.store.ProfilesPath + ": the first one is used"});
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(s.mainList.names(), (QStringList{"", "B", "Twin"}));

    // A save replaces the one that stands and leaves none behind to be found next.
    s.live.PanelCfg.setByte(CfgAt::Gain, 7);
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("Twin"), ProfileTarget::Main));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"B", "", "", "Twin"}));
    Store t;
    t.write(s.file());
    t.open();
    EXPECT_TRUE(t.prompts.messages.isEmpty());
    ASSERT_TRUE(t.store.LoadProfile(t.doc, QStringLiteral("Twin")));
    EXPECT_EQ(t.live.PanelCfg.byte(CfgAt::Gain), 7);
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
    s.live.DeviceCfg.Memo = QStringLiteral("a") + QChar(0x01) + QChar(0xD800) + "b" +
                            QChar(0xFFFE) + "\tc " + QString::fromUcs4(U"\U0001F600");
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("x\x02y"), ProfileTarget::Main));
    const QByteArray xml = s.file();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(xml.contains("Name=\"Größe\""));
    EXPECT_EQ(xml.count("<?xml"), 1);
    EXPECT_EQ(storedValue(xml, "xy", "Memo"),
              QStringLiteral("ab\tc ") + QString::fromUcs4(U"\U0001F600"));
    // The list shows the name as it was stored, and the next save replaces it.
    EXPECT_EQ(s.mainList.names(), (QStringList{"Größe", "xy"}));
    EXPECT_EQ(s.mainList.text(), "xy");
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("x\x03y\x1f"), ProfileTarget::Main));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"Größe", "xy"}));
    EXPECT_EQ(s.mainList.names(), (QStringList{"Größe", "xy"}));
    EXPECT_EQ(s.mainList.text(), "xy");
}

TEST(ProfileStore, ASaveAfterTheStartKeepsEveryOtherProfileAndCommentAsStored)
{
    // A file as the station writes it: every profile complete, indented.
    Store written;
    written.write(profilesXml(
        {profileXml("A", {{"Memo", "  "}}), profileXml("B", {{"Gain", "7"}}), profileXml("C")}));
    written.open();
    for (const QString name : {"A", "B", "C"}) {
        ASSERT_TRUE(written.store.LoadProfile(written.doc, name));
        ASSERT_TRUE(written.store.SaveProfile(written.doc, name, ProfileTarget::Main));
    }
    QByteArray stored = written.file();
    stored.insert(stored.indexOf("<TouchProfiles>"), "<!-- kept -->\r\n");

    Store s;
    s.write(stored);
    ASSERT_EQ(s.open(/*upgrade=*/true), ProfileStore::Opened::Loaded);
    EXPECT_EQ(s.file(), stored); // nothing to upgrade
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("C")));
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("B")));
    ASSERT_TRUE(s.store.SaveProfile(s.doc, QStringLiteral("B"), ProfileTarget::Main));

    // B moves to the end; the rest stays as it was, byte for byte.
    const QByteArray end = "  </Profile>\r\n";
    const qsizetype from = stored.indexOf("  <Profile Name=\"B\">");
    const qsizetype to = stored.indexOf(end, from) + end.size();
    const QByteArray b = stored.mid(from, to - from);
    QByteArray expected = stored;
    expected.remove(from, to - from);
    expected.insert(expected.indexOf("</TouchProfiles>"), b);
    EXPECT_EQ(s.file().toStdString(), expected.toStdString());
    ASSERT_TRUE(s.store.LoadProfile(s.doc, QStringLiteral("A")));
    EXPECT_EQ(s.live.DeviceCfg.Memo, "  ");
}

TEST(ProfileStore, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    Store s;
    const QByteArray original = profilesXml({profileXml("A")});
    s.write(original);
    s.open();
    s.store.ProfilesPath = s.dir.file(QStringLiteral("missing/profiles.xml"));
    EXPECT_FALSE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    EXPECT_FALSE(s.store.DeleteProfile(s.doc, QStringLiteral("A")));
    ASSERT_EQ(s.prompts.messages.size(), 2);
    EXPECT_TRUE(s.prompts.messages[0].startsWith("Cannot write " + s.store.ProfilesPath + ": "));
    EXPECT_EQ(s.file(), original);

    // A full disk: the file is kept whole and the list is left as it was.
    Store full;
    full.write(original);
    full.open();
    {
        qvxtest::FileSizeLimit limit(original.size() + 100);
        EXPECT_FALSE(full.store.SaveProfile(full.doc, QStringLiteral("B"), ProfileTarget::Main));
    }
    EXPECT_EQ(full.prompts.messages,
              QStringList{"Cannot write " + full.store.ProfilesPath + ": File too large"});
    EXPECT_EQ(full.file(), original);
    EXPECT_EQ(full.mainList.names(), QStringList{"A"});
}

TEST(ProfileStore, DeleteRemovesTheProfileAndAlwaysWrites)
{
    Store s;
    s.write(profilesXml({profileXml("A"), profileXml("B"), profileXml("a")}));
    s.open();
    ASSERT_TRUE(s.store.DeleteProfile(s.doc, QStringLiteral("A")));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"B", "a"}));
    EXPECT_EQ(s.mainList.names(), (QStringList{"a", "B"})); // lists are not touched

    s.write("untouched");
    ASSERT_TRUE(s.store.DeleteProfile(s.doc, QStringLiteral("nobody")));
    EXPECT_EQ(storedNames(s.file()), (QStringList{"B", "a"}));

    ProfileDocument empty;
    EXPECT_FALSE(s.store.DeleteProfile(empty, QStringLiteral("B")));
    EXPECT_FALSE(s.store.SaveProfile(empty, QStringLiteral("B"), ProfileTarget::Main));
}

TEST(ProfileStore, MissingOrBrokenFile)
{
    Store missing;
    EXPECT_EQ(missing.open(), ProfileStore::Opened::Missing);
    EXPECT_TRUE(missing.prompts.messages.isEmpty());
    EXPECT_FALSE(missing.ended);
    EXPECT_EQ(missing.open(false, ProfileTarget::Editor), ProfileStore::Opened::Missing);
    EXPECT_EQ(missing.prompts.messages,
              QStringList{"Please make sure profile.xml is exist and try again"});
    EXPECT_TRUE(missing.ended);

    Store broken;
    const QByteArray bad = "<TouchProfiles>\n  <Profile Name=\"A\">\n</TouchProfiles>\n";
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
    QByteArray deep = "<TouchProfiles>";
    for (int i = 0; i < 14; ++i)
        deep += "<a>";
    const QByteArray sixteen = deep + "<b/>" + QByteArray("</a>").repeated(14) + "</TouchProfiles>";
    QByteArray large = profilesXml({profileXml("A")});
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
        EXPECT_FALSE(s.store.SaveProfile(s.doc, QStringLiteral("A"), ProfileTarget::Main));
    }
    Store s;
    s.write(sixteen);
    EXPECT_EQ(s.open(), ProfileStore::Opened::Loaded);
    EXPECT_TRUE(s.prompts.messages.isEmpty());
}

namespace {
// Profiles before and after a start-up upgrade.
struct Upgrade : Store {
    explicit Upgrade(const QList<QByteArray> &profiles)
    {
        write(profilesXml(profiles));
        before = file();
        open(/*upgrade=*/true);
        after = file();
    }
    QByteArray before, after;
};
} // namespace

TEST(ProfileStore, UpgradeCompletesOldProfilesInARecordOfTheirOwn)
{
    {
        Upgrade u({profileXml("A", {{"MTBrokenTest", "1"}}, {"MTDrawTest"}), profileXml("B")});
        EXPECT_EQ(storedNames(u.after), (QStringList{"B", "A"}));
        EXPECT_EQ(storedValue(u.after, "A", "MTDrawTest"), "1");
        EXPECT_EQ(storedValue(u.after, "A", "MTBrokenTest"), "1");
        EXPECT_EQ(u.mainList.text(), "A");
        EXPECT_EQ(u.live, PanelProfile{}); // the live record is never touched
        EXPECT_EQ(u.thresholdShows, 0);
    }
    {
        Upgrade u({profileXml("A", {}, {"Gain", "CId", "XCh", "KCh", "F1"})});
        EXPECT_EQ(u.after, u.before);
        EXPECT_EQ(u.mainList.text(), "A");
    }
    {
        Upgrade u({profileXml("A", {{"Range2", "6.5"}}, {"Range1"})});
        EXPECT_EQ(storedValue(u.after, "A", "Range1"), "8");
        EXPECT_EQ(storedValue(u.after, "A", "Range2"), "6.5");
    }
    {
        // B is visited after A and must not inherit A's Gain.
        Upgrade u({profileXml("A", {{"Gain", "5"}}, {"MTDrawTest"}),
                   profileXml("B", {}, {"Gain", "MTDrawTest"})});
        EXPECT_EQ(storedValue(u.after, "A", "Gain"), "5");
        EXPECT_EQ(storedValue(u.after, "B", "Gain"), "0");
        EXPECT_EQ(u.mainList.text(), "B");
    }
    {
        // A text key and the mode bits get their defaults; channels survive.
        Upgrade u({profileXml("A", {{"XCh", "2"}}, {"FwVersion", "Scan", "Package", "Wp"},
                              "<Channel ID=\"1\">7</Channel>")});
        EXPECT_EQ(storedValue(u.after, "A", "FwVersion"), "0.0");
        EXPECT_EQ(storedValue(u.after, "A", "Scan"), "3");
        EXPECT_EQ(storedValue(u.after, "A", "Package"), "1");
        EXPECT_EQ(storedValue(u.after, "A", "Wp"), "0");
        QDomDocument stored;
        QDomElement ch = storedProfiles(stored, u.after)[0].second.firstChildElement("Channel");
        EXPECT_EQ(ch.nextSiblingElement("Channel").text(), "7");
    }
}

TEST(ProfileStore, UpgradeWritesTheFileOnceForAllProfiles)
{
    Store s;
    const QByteArray original =
        profilesXml({profileXml("C", {}, {"MTDrawTest"}), profileXml("A", {}, {"MTDrawTest"}),
                     profileXml("D"), profileXml("B", {}, {"MTDrawTest"})});
    s.write(original);
    {
        qvxtest::FileSizeLimit limit(original.size());
        s.open(/*upgrade=*/true);
    }
    // One write, so one report when it fails.
    EXPECT_EQ(s.prompts.messages,
              QStringList{"Cannot write " + s.store.ProfilesPath + ": File too large"});
    EXPECT_EQ(s.file(), original);

    s.mainList.clear();
    s.prompts.messages.clear();
    s.open(/*upgrade=*/true);
    EXPECT_TRUE(s.prompts.messages.isEmpty());
    EXPECT_EQ(storedNames(s.file()), (QStringList{"D", "A", "B", "C"}));
    EXPECT_EQ(storedValue(s.file(), "B", "MTDrawTest"), "1");
    EXPECT_EQ(s.mainList.names(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(s.mainList.text(), "C");
}

TEST(ProfileStore, UpgradeJudgesAProfileByTheKeysOfItsFirstFactor)
{
    const auto withFactor = [](QByteArray profile, const QByteArray &factor) {
        return profile.insert(profile.lastIndexOf("</Profile>"), factor);
    };
    const struct {
        const char *name;
        QList<QByteArray> profiles;
        bool rewritten;
    } cases[] = {
        {"lacking in the first factor, held by a second",
         {withFactor(profileXml("P", {}, {"MTDrawTest"}),
                     "<NormalizationFactor><MTDrawTest>0</MTDrawTest></NormalizationFactor>")},
         true},
        {"complete first factor, empty second",
         {withFactor(profileXml("P"), "<NormalizationFactor/>")},
         false},
        {"lacking, held one level deeper",
         {profileXml("P", {}, {"MTDrawTest"}, "<Group><MTDrawTest>0</MTDrawTest></Group>")},
         true},
        {"no factor", {"<Profile Name=\"P\"><Other/></Profile>"}, false},
        {"lacking, hidden in the list by a name that differs in case",
         {profileXml("beta", {}, {"MTDrawTest"}), profileXml("BETA")},
         false},
    };
    for (const auto &c : cases) {
        Upgrade u(c.profiles);
        EXPECT_EQ(u.after != u.before, c.rewritten) << c.name;
        EXPECT_TRUE(u.prompts.messages.isEmpty()) << c.name;
        if (c.rewritten) {
            EXPECT_EQ(storedValue(u.after, "P", "MTDrawTest"), "1") << c.name;
        }
    }
}

TEST(ProfileStore, UpgradeSkipsAProfileWithAMalformedNumber)
{
    Upgrade u(
        {profileXml("A", {{"Gain", "oops"}}, {"MTDrawTest"}), profileXml("B", {}, {"MTDrawTest"})});
    EXPECT_EQ(u.prompts.messages,
              QStringList{"Profile \"A\", Gain: 'oops' is not a valid integer value "
                          "(the profile was not upgraded)"});
    EXPECT_EQ(storedNames(u.after), (QStringList{"A", "B"}));
    QDomDocument stored;
    EXPECT_TRUE(storedProfiles(stored, u.after)[0].second.firstChildElement("MTDrawTest").isNull());
    EXPECT_EQ(storedValue(u.after, "B", "MTDrawTest"), "1");
    EXPECT_FALSE(u.ended);
}

TEST(ProfileStore, BoolToTextAndDefaults)
{
    EXPECT_EQ(BoolToText(0), "0");
    EXPECT_EQ(BoolToText(1), "1");
    EXPECT_EQ(BoolToText(200), "200");

    PanelProfile p;
    for (const auto &key : profileKeys())
        applyKeyDefault(key, p);
    EXPECT_EQ(p.PanelCfg.byte(CfgAt::ModeBits), 0x70);
    EXPECT_EQ(p.PanelCfg.u16(CfgAt::Range1Sq), 8);
    EXPECT_EQ(p.PanelCfg.u16(CfgAt::Range2Sq), 12);
    EXPECT_EQ(p.DeviceCfg.Range1, 8.0f);
    EXPECT_EQ(p.DeviceCfg.Range2, 12.0f);
    EXPECT_EQ(p.DeviceCfg.FwVersion, "0.0");
    EXPECT_EQ(p.DeviceCfg.Exp[15], 30);
    EXPECT_EQ(p.PanelCfg.byte(CfgAt::Gain), 0);
}
