/*
 * Checks ProfileDocument, which reads a profile file in one of two ways. A strict tokenizer
 * (readStrict) takes the plain form the program writes, and Qt's QXmlStreamReader (readWithQt)
 * takes what the tokenizer leaves. Whichever path read() takes, the tree, the messages and the
 * duplicate names must equal what Qt's reader alone gives. Files the parser would read differently
 * or slowly are refused first, with a message giving the place. Every written document must read
 * back to the same values and write back to the same bytes, with writtenSize and writtenLargerThan
 * matching the bytes written.
 */
#include "platform/prompts.h"
#include "profiles/profiledocument.h"
#include "profiles/profilestore.h"
#include "profiles/writtenbound.h"
#include "profiles/xmlname.h"
#include "tests/support/profilefiles.h"
#include "tests/support/profilexml.h"
#include "tests/support/tempdir.h"

#include <QStringEncoder>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
using namespace qvx::platform;
using namespace qvx::profiles;

using qvxtest::profilesXml;
using qvxtest::profileXml;
using qvxtest::valuesOf;

namespace {

// Reads the file under the name "p", which opens every message, and drops the list of duplicate
// names.
QString readInto(ProfileDocument &doc, const QByteArray &file)
{
    QStringList duplicates;
    return doc.read(file, QStringLiteral("p"), &duplicates);
}

// Reads the file with each reader alone; where the tokenizer reads it,
// Qt's reader reads the same of it. Whether the tokenizer read it.
bool expectReadersAgree(const QByteArray &file)
{
    ProfileDocument strict, qt;
    QStringList strictDuplicates, qtDuplicates;
    // True only when the tokenizer takes the whole file.
    const bool read = strict.readStrict(file, &strictDuplicates);
    const QString error = qt.readWithQt(file, QStringLiteral("p"), &qtDuplicates);
    // The look at the bytes before either reader never bounds a file that
    // loads above what is written of it.
    if (error.isEmpty()) {
        // writtenSizeAtLeast looks only at the raw bytes; its result must never exceed what the
        // document Qt's reader loaded would write.
        EXPECT_LE(writtenSizeAtLeast(file), qt.writtenSize()) << file.toStdString();
    }
    // A file the tokenizer gives up on leaves no loaded document and no duplicate names behind.
    if (!read) {
        EXPECT_FALSE(strict.isLoaded());
        EXPECT_TRUE(strictDuplicates.isEmpty());
        return false;
    }
    // Whatever the tokenizer takes, Qt's reader must take without an error.
    EXPECT_EQ(error.toStdString(), "") << file.toStdString();
    EXPECT_TRUE(strict.sameAs(qt)) << file.toStdString() << "\n--- Qt's reader writes:\n"
                                   << qt.toBytes().toStdString() << "\n--- the tokenizer's:\n"
                                   << strict.toBytes().toStdString();
    EXPECT_EQ(strictDuplicates, qtDuplicates);
    // The bound it keeps of the size written holds.
    const qsizetype size = strict.writtenSize();
    // writtenLargerThan(n) holds exactly for n below the written size: for a size of 100 it is
    // true at 99 and false at 100.
    EXPECT_TRUE(strict.writtenLargerThan(size - 1)) << file.toStdString();
    EXPECT_FALSE(strict.writtenLargerThan(size)) << file.toStdString();
    return true;
}

// Writes the document and reads it back: a reader sees the same in every
// element, and writing it again gives the same bytes.
void expectEveryValueKept(const ProfileDocument &doc, const QByteArray &source)
{
    const QByteArray written = doc.toBytes();
    // The size a start checks is the size written.
    EXPECT_EQ(doc.writtenSize(), written.size());
    EXPECT_EQ(doc.writtenLargerThan(written.size() - 1), true);
    EXPECT_EQ(doc.writtenLargerThan(written.size()), false);
    // What the tokenizer read, it reads again once written.
    if (expectReadersAgree(source)) {
        // The written form must be taken by the tokenizer too, but only when the source was.
        EXPECT_TRUE(expectReadersAgree(written)) << written.toStdString();
    }
    ProfileDocument back;
    ASSERT_EQ(readInto(back, written).toStdString(), "") << written.toStdString();
    // The values of every element, one per line, must match between the document and its written
    // and reread copy.
    EXPECT_EQ(valuesOf(back.toTree()).join(u'\n').toStdString(),
              valuesOf(doc.toTree()).join(u'\n').toStdString())
        << source.toStdString() << "\n--- written:\n"
        << written.toStdString();
    // Writing the reread document again gives the very same bytes.
    EXPECT_EQ(back.toBytes().toStdString(), written.toStdString()) << source.toStdString();
}

// "(line L, column C)" of a byte in a file that is ASCII before it.
QString positionOf(const QByteArray &file, qsizetype at)
{
    return QStringLiteral("(line %1, column %2)")
        .arg(file.left(at).count('\n') + 1)
        .arg(at - file.lastIndexOf('\n', at - 1));
}

QByteArray encoded(const QByteArray &utf8, QStringConverter::Encoding encoding, bool bom)
{
    // Re-encodes the UTF-8 text in the given encoding, with a byte order mark only when bom is
    // set.
    QStringEncoder encode(encoding, bom ? QStringConverter::Flag::WriteBom
                                        : QStringConverter::Flag::Default);
    return encode(QString::fromUtf8(utf8));
}

} // namespace

TEST(ProfileDocument, EveryValueReadSurvivesEveryWrite)
{
    // Values holding comments, instructions or elements beside their text.
    const QByteArray values[] = {
        "<XCh>12<!-- columns --></XCh>",
        "<Memo>text<?pi?></Memo>",
        "<Memo><!-- c -->text</Memo>",
        "<Memo><?pi?><!-- c --></Memo>",
        "<Memo>a<b/><?pi?>c</Memo>",
        "<Memo>a<!--c--><b>x<!--d--></b><?p q?>\n</Memo>",
        "<Memo> <!-- blank --> </Memo>",
        "<Memo><![CDATA[a]]><!--c--></Memo>",
        // What the look at the bytes before reading counts, and what it must not.
        "<Memo>\n\n\r\n\r</Memo>",
        "<Memo><b/> <![CDATA[x]]><b/>\n<!--c--><?p?><b></b>&#32;<b/></Memo>",
        "<Memo><!DOCTYPE x><b/><!DOCTYPE y SYSTEM 'a>b'>\n\n</Memo>",
        "<Memo>a&#10;b\n<b x='>' y=\"/>\"/>c\r\n</Memo>",
        "<Memo><?\xCE\xA9\xCE\xBC?><?a\xC2\xB7" "b?><?xml-x?></Memo>",
    };
    // Each value goes into profile B's NormalizationFactor, after a plain profile A.
    QList<QByteArray> files;
    for (const QByteArray &value : values)
        files << profilesXml({profileXml("A"), "<Profile Name=\"B\"><NormalizationFactor>" +
                                                   value + "</NormalizationFactor></Profile>"});
    // Roots that hold only a comment or only an instruction.
    files << "<TouchProfiles><!-- none yet --></TouchProfiles>"
          << "<TouchProfiles>\n<?pi?>\n</TouchProfiles>";
    // Six hundred generated files of any form, then six hundred of elements only.
    qvxtest::FileGenerator generate(20261214);
    for (int i = 0; i < 600; ++i)
        files << generate.file();
    // Files the tokenizer reads, as far as it does not give up on them.
    qvxtest::FileGenerator elementsOnly(20261213, true);
    for (int i = 0; i < 600; ++i)
        files << elementsOnly.file();
    // Counts the files the tokenizer takes, to show below that both readers do work.
    int readStrictly = 0;
    for (const QByteArray &file : files) {
        readStrictly += expectReadersAgree(file);
        ProfileDocument doc;
        ASSERT_EQ(readInto(doc, file).toStdString(), "") << file.toStdString();
        expectEveryValueKept(doc, file);
        // Another profile stored anew and removed, as a save, the start-up
        // upgrade and a delete do.
        doc.replace(QStringLiteral("A"), {{QStringLiteral("Memo"), QStringLiteral("saved"), {}, {}}});
        expectEveryValueKept(doc, file);
        doc.remove(QStringLiteral("A"));
        expectEveryValueKept(doc, file);
        if (HasFailure())
            return; // one file is enough to read
    }
    // Both readers are seen at work.
    EXPECT_GT(readStrictly, 100);
    EXPECT_LT(readStrictly, files.size() - 100);
}

TEST(ProfileDocument, AValueWithACommentLoadsAfterEveryWriteOfOtherProfiles)
{
    // "A" lacks a key, so that the start-up upgrade writes the file.
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("profiles.xml"),
              profilesXml({profileXml("A", {}, {"MTDrawTest"}),
                           profileXml("B", {{"XCh", "12<!-- columns -->"}, {"Memo", "text<?pi?>"}})}));
    // Three starts in a row: the first upgrades and saves the file, and the later ones must read
    // what the earlier ones wrote.
    for (int start = 0; start < 3; ++start) {
        PanelProfile live;
        ScriptedPrompts prompts;
        ProfileStore store(live, prompts);
        MemoryProfileList list;
        ProfileDocument doc;
        store.ProfilesPath = dir.file(QStringLiteral("profiles.xml"));
        store.setList(ProfileTarget::Main, &list);
        store.endProgram = [] {};
        ASSERT_EQ(store.OpenProfiles(doc, ProfileTarget::Main, /*upgrade=*/true),
                  ProfileStore::Opened::Loaded);
        ASSERT_TRUE(store.LoadProfile(doc, QStringLiteral("B")));
        // The comment inside XCh is dropped and 12 is read; the instruction in Memo is dropped,
        // leaving "text".
        EXPECT_EQ(live.PanelCfg.XCh(), 12) << "start " << start;
        EXPECT_EQ(live.DeviceCfg.Memo.toStdString(), "text") << "start " << start;
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(" / ").toStdString();
        ASSERT_TRUE(store.LoadProfile(doc, QStringLiteral("A")));
        // Saving A rewrites the file the next start reads, B's values included.
        ASSERT_TRUE(store.SaveProfile(doc, QStringLiteral("A"), ProfileTarget::Main));
    }
}

// An instruction without data is written back with a blank after its
// target; the target is then judged as Qt's reader judges it, without one.
TEST(ProfileDocument, AnInstructionsTargetIsJudgedAsQtsReaderJudgesIt)
{
    // True when QXmlStreamReader reads "<?target ?><x/>" without an error.
    const auto readerTakes = [](const QString &target) {
        QXmlStreamReader xml(QStringLiteral("<?%1 ?><x/>").arg(target));
        while (!xml.atEnd())
            xml.readNext();
        return !xml.hasError();
    };
    // Every character below U+3400, where names change class often; above
    // it, a sample and the edges of the ideographs and Hangul syllables.
    std::vector<char32_t> points;
    // Every code point from U+0001 to U+33FF.
    for (char32_t c = 1; c < 0x3400; ++c)
        points.push_back(c);
    // Above that, every 97th code point up to U+FFFF.
    for (char32_t c = 0x3400; c < 0x10000; c += 97)
        points.push_back(c);
    // Each edge together with its two neighbours.
    for (const char32_t edge : {0x4E00, 0x9FA5, 0xAC00, 0xD7A3})
        points.insert(points.end(), {edge - 1, edge, edge + 1});
    int names = 0;
    for (const char32_t c : points) {
        // Lone surrogates and U+FEFF are skipped, and a blank or line end would end the target
        // early.
        if (QChar::isSurrogate(c) || c == 0xFEFF || c == u' ' || c == u'\t' || c == u'\n' ||
            c == u'\r')
            continue;
        const QString alone = QChar(char16_t(c));
        // Each character is tried at the start of a target and after a first letter, since a name
        // may hold characters it cannot begin with.
        for (const QString &target : {alone + u'a', u'a' + alone}) {
            const bool takes = readerTakes(target);
            names += takes;
            ASSERT_EQ(readsAsInstructionTarget(target), takes)
                << "U+" << QString::number(uint(c), 16).toStdString() << " in " << target.toStdString();
        }
    }
    // More than 5000 targets must be accepted, so the loop does reach real names.
    EXPECT_GT(names, 5000);
    // Names reserved in any letter case, names with a colon or punctuation, and characters beyond
    // U+FFFF, which the loop above never builds.
    for (const QString &target : {QStringLiteral("xml"), QStringLiteral("XmL"), QStringLiteral("xmlx"),
                                  QStringLiteral("xml-stylesheet"), QStringLiteral("a:b"),
                                  QStringLiteral("a.b-c_d9"), QStringLiteral("\U0001F600"),
                                  QStringLiteral("a\U00010400"), QStringLiteral("`i")})
        EXPECT_EQ(readsAsInstructionTarget(target), readerTakes(target)) << target.toStdString();
}

TEST(ProfileDocument, FilesTheParserWouldReadOtherwiseOrSlowlyAreRefusedBeforeIt)
{
    // Non-ASCII Memo text in UTF-8; the message positions below are counted from where it starts
    // in the body.
    const QByteArray grusse = "Gr\xC3\xBC\xC3\x9F" "e";
    const QByteArray body = "<TouchProfiles>\n" +
                            profileXml("A", {{"Memo", QString::fromUtf8(grusse)}}) +
                            "</TouchProfiles>\n";
    const auto declaring = [&](const char *encoding, const QByteArray &text) {
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>\n" + text;
    };
    // Parameter entities, which the parser expands before it reports them.
    const QByteArray entities = "<?xml version=\"1.0\"?>\n<!DOCTYPE TouchProfiles [<!ENTITY % p "
                                "\"<!-- x -->\">" + QByteArray("%p;").repeated(50) + "]>\n" + body;
    // One start tag with 1000 attributes.
    QByteArray many;
    for (int i = 0; i < 1000; ++i)
        many += " a" + QByteArray::number(i) + "=\"1\"";
    // n attributes named a0, a1 and so on, each with the given value.
    const auto attributes = [](int n, const QByteArray &value) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += " a" + QByteArray::number(i) + "=\"" + value + "\"";
        return out;
    };
    const QByteArray ascii = declaring("US-ASCII", body);
    QByteArray surrogate = encoded(body, QStringConverter::Utf16LE, true);
    // Swaps one encoded character for a lone high surrogate, 0xD800 written low byte first.
    surrogate.replace(encoded("\xC3\x9F", QStringConverter::Utf16LE, false), QByteArray("\x00\xD8", 2));
    // The limit is 16 attributes on one element, and the message points at the start tag.
    const QString refusedBy = QStringLiteral(" gives an element more than 16 attributes, which a "
                                             "profile file does not use ");
    const struct {
        const char *name;
        QByteArray file;
        QString message; // after "p"
    } refused[] = {
        {"1,000 attributes", "<TouchProfiles>\n  <Profile" + many + "/></TouchProfiles>",
         refusedBy + "(line 2, column 3)"},
        {"17 attributes", "<TouchProfiles" + attributes(17, "=") + "/>",
         refusedBy + "(line 1, column 1)"},
        {"17 in the declaration", "<?xml version=\"1.0\"" + attributes(16, "") + "?>" + body,
         refusedBy + "(line 1, column 1)"},
        {"UTF-32 with its mark", encoded(entities, QStringConverter::Utf32LE, true),
         " is in UTF-32, which a profile file does not use"},
        {"UTF-32 without", encoded(entities, QStringConverter::Utf32BE, false),
         " is in UTF-32, which a profile file does not use"},
        {"UTF-16 without", encoded(entities, QStringConverter::Utf16BE, false),
         " declares entities or other markup in its DOCTYPE, which a profile file does not use "
         "(line 2)"},
        {"US-ASCII", ascii,
         " is not well-formed XML: byte 0xC3 is not US-ASCII " +
             positionOf(ascii, ascii.indexOf(grusse) + 2)},
        {"UTF-16 surrogate", surrogate,
         " is not well-formed XML: a surrogate without its pair " +
             positionOf(body, body.indexOf(grusse) + 3)},
        {"UTF-16 declared in ASCII", declaring("UTF-16", body),
         " declares the encoding \"UTF-16\", which a profile file does not use"},
        {"EBCDIC", declaring("IBM037", body),
         " declares the encoding \"IBM037\", which a profile file does not use"},
    };
    for (const auto &c : refused) {
        ProfileDocument doc;
        // Each refused file gives "p" followed by its message and leaves the document unloaded.
        EXPECT_EQ(readInto(doc, c.file).toStdString(), ("p" + c.message).toStdString()) << c.name;
        EXPECT_FALSE(doc.isLoaded()) << c.name;
    }

    // What the encodings hold is read as the file says.
    QByteArray latin1 = declaring("ISO-8859-1", body);
    // Replaces the UTF-8 bytes with one byte per character, as ISO-8859-1 holds them.
    latin1.replace(grusse, "Gr\xFC\xDF" "e");
    // Sixteen attributes on the root are accepted: body.mid(15) drops the 15 bytes of
    // "<TouchProfiles>" so the new start tag takes their place. A UTF-16 file without a mark is
    // read even when it declares ISO-8859-1.
    const struct {
        const char *name;
        QByteArray file;
    } loaded[] = {
        {"ISO-8859-1", latin1},
        {"UTF-16 with its mark", encoded(declaring("UTF-16", body), QStringConverter::Utf16BE, true)},
        {"UTF-16 without, declaring another", encoded(declaring("ISO-8859-1", body),
                                                      QStringConverter::Utf16LE, false)},
        {"16 attributes", "<TouchProfiles" + attributes(16, "a=b") + ">" + body.mid(15)},
    };
    for (const auto &c : loaded) {
        ProfileDocument doc;
        ASSERT_EQ(readInto(doc, c.file).toStdString(), "") << c.name;
        // In every encoding the Memo reads back as the same text.
        EXPECT_EQ(doc.factor(QStringLiteral("A"))
                      .firstChildElement(QStringLiteral("Memo"))
                      .text()
                      .toStdString(),
                  grusse.toStdString())
            << c.name;
    }
}

TEST(ProfileDocument, TheTokenizerReadsTheStationsFormAsQtsReaderAndLeavesTheRestToIt)
{
    // A file with one profile whose NormalizationFactor holds a single Memo with the given raw
    // value; the name goes into the Name attribute exactly as given.
    const auto memo = [](const QByteArray &value, const QByteArray &name = "A") {
        return profilesXml({"<Profile Name=\"" + name + "\"><NormalizationFactor><Memo>" + value +
                            "</Memo></NormalizationFactor></Profile>\n"});
    };
    const QByteArray complete = profilesXml({profileXml("A"), profileXml("B")});
    // Every line end turned into CR LF.
    QByteArray crlf = complete;
    crlf.replace("\n", "\r\n");
    // depth elements nested, the innermost empty: depth 3 gives "<a><a><a/></a></a>".
    const auto nested = [](int depth) {
        return QByteArray("<a>").repeated(depth - 1) + "<a/>" + QByteArray("</a>").repeated(depth - 1);
    };
    // Cases sit on each side of the tokenizer's limits, such as 16 nested elements against 17. A
    // reference to 0x100000041 is 2^32 + 0x41, so a reader that cut it to 32 bits would see "A";
    // the decimal 4294967361 is likewise 4294967296 + 65.
    const struct {
        const char *name;
        QByteArray file;
        bool strict; // whether the tokenizer reads it
    } cases[] = {
        {"the station's form", crlf, true},
        {"LF alone", complete, true},
        {"no declaration", complete.mid(complete.indexOf('\n') + 1), true},
        {"declaring no encoding", "<?xml version=\"1.0\"?>" + complete.mid(complete.indexOf('\n')), true},
        {"escapes", memo("a&lt;b&gt;c&amp;d&quot;e&apos;f\"'>", "&lt;&gt;&amp;&quot;&apos;'>"), true},
        {"numeric references", memo("&#65;&#x42;&#x0043;&#0068;&#x1F600;&#xFFFD;&#13;&#x9;&#10;",
                                    "&#65;&#x1f600;&#13;&#x9;&#10;&#32;"), true},
        {"non-ASCII", memo("Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2 \xF0\x9F\x98\x80 \xC2\x85\xEF\xB7\x90",
                           "\xCE\xA9 \xF0\x9F\x98\x80"), true},
        {"CR LF in a value", memo("a\r\nb\r\n"), true},
        {"blanks as a value", memo(" \t\r\n "), true},
        {"blanks as references", memo("&#32;&#10;"), true},
        {"empty elements", profilesXml({"<Profile Name=\"A\"><NormalizationFactor><Memo/><Memo />"
                                        "<Memo></Memo></NormalizationFactor></Profile><Profile/>"}),
         true},
        {"an empty root", "<TouchProfiles/>", true},
        {"another root", "<Other><Profile Name=\"A\"/></Other>", true},
        {"spaces in tags", "<TouchProfiles  ><Profile   Name=\"A\"  x=\"\" /></TouchProfiles >", true},
        {"copies of a name", profilesXml({profileXml("A"), profileXml("A"), profileXml("B"),
                                          profileXml("B"), profileXml("A")}), true},
        {"\"]]>\" escaped", memo("]]&gt; ]>"), true},
        {"16 deep", nested(16), true},
        // Left to Qt's reader, which reads them.
        {"a byte order mark", "\xEF\xBB\xBF" + complete, false},
        {"another declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + complete.mid(38), false},
        {"a comment", memo("1<!-- c -->"), false},
        {"an instruction", memo("<?pi?>1"), false},
        {"CDATA", memo("<![CDATA[<]]>"), false},
        {"a DOCTYPE", "<!DOCTYPE TouchProfiles>" + complete.mid(38), false},
        {"a CR alone", memo("a\rb"), false},
        {"a tab in a value", memo("", "A\tB"), false},
        {"a line end in a value", memo("", "A\r\nB"), false},
        {"single quotes", "<TouchProfiles><Profile Name='A'/></TouchProfiles>", false},
        {"a tab in a tag", "<TouchProfiles\t/>", false},
        {"a prefix", "<TouchProfiles xmlns:p=\"u\"><p:Profile p:Name=\"A\"/></TouchProfiles>", false},
        {"a non-ASCII name", "<TouchProfiles><Gr\xC3\xBC\xC3\x9F" "e/></TouchProfiles>", false},
        {"a reserved name", "<TouchProfiles><xmlFoo/></TouchProfiles>", false},
        {"a comment outside", complete + "<!-- c -->", false},
        // Left to Qt's reader, which refuses them.
        {"17 deep", nested(17), false},
        {"17 attributes", "<TouchProfiles a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" "
                          "i=\"\" j=\"\" k=\"\" l=\"\" m=\"\" n=\"\" o=\"\" p=\"\" q=\"\"/>", false},
        {"one attribute twice", "<TouchProfiles a=\"1\" a=\"1\"/>", false},
        {"\"]]>\"", memo("]]>"), false},
        {"\"]]>\" of references", memo("&#93;]>"), false},
        {"an unknown reference", memo("&nbsp;"), false},
        {"a reference to NUL", memo("&#0;"), false},
        {"a reference to a surrogate", memo("&#xD800;"), false},
        {"an upper-case X", memo("&#X41;"), false},
        {"a stray byte", memo("\xC3("), false},
        {"U+FFFF", memo("\xEF\xBF\xBF"), false},
        {"a control character", memo("\x01"), false},
        {"an unclosed element", complete.left(complete.size() - 17), false},
        {"a wrong end tag", memo("1</Other><Memo>"), false},
        {"an end tag that only begins with the name", memo("1</Memox><Memo>"), false},
        {"a reference past U+10FFFF that wraps to \"A\"", memo("&#x100000041;"), false},
        {"the same in decimal", memo("&#4294967361;"), false},
        {"a text outside", complete + "x", false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        // Whether the tokenizer takes the file must match the table.
        EXPECT_EQ(expectReadersAgree(c.file), c.strict) << c.name;
        // Whoever reads it, read() gives what Qt's reader gives, messages
        // and copies of a name reported once included.
        ProfileDocument doc, qt;
        QStringList duplicates, qtDuplicates;
        // read(), by whichever path, returns the message and tree that Qt's reader returns.
        EXPECT_EQ(doc.read(c.file, QStringLiteral("p"), &duplicates).toStdString(),
                  qt.readWithQt(c.file, QStringLiteral("p"), &qtDuplicates).toStdString())
            << c.name;
        EXPECT_TRUE(doc.sameAs(qt)) << c.name;
        EXPECT_EQ(duplicates, qtDuplicates) << c.name;
    }

    // Copies of a name told before the tokenizer gives up are not told twice.
    QStringList duplicates;
    ProfileDocument doc;
    EXPECT_EQ(doc.read(profilesXml({profileXml("A"), profileXml("A")}) + "<!-- c -->",
                       QStringLiteral("p"), &duplicates)
                  .toStdString(),
              "");
    // Profile A appears twice and is listed once; the trailing comment is what makes the tokenizer
    // give up on this file.
    EXPECT_EQ(duplicates, QStringList{QStringLiteral("A")});
}
