/*
 * Checks the INI file class. Lookups ignore the case of sections and keys, trim spacing, remove
 * quotes and read $-hex. Updates rewrite only the changed lines and keep the file's key spelling
 * and line ends. Saves create a missing file but fail, leaving the old one as it was, when the
 * file cannot be read, its folder is missing or the new text does not fit.
 */
#include "platform/inifile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;

namespace {

// Hand-written text with CRLF ends, comments, a spaced key and value, a quoted value, a hex value,
// a value no integer parse accepts, and the same key again in a later section.
const QByteArray kHandWritten = "; ranges for panel A\r\n"
                                "[General]\r\n"
                                "Name = Panel A\r\n"
                                "\r\n"
                                "[COUNT]\r\n"
                                "0_M1_MIN=12\r\n"
                                "  0_m1_max = 27 \r\n"
                                "; tuned by hand\r\n"
                                "Quoted=\"  spaced  \"\r\n"
                                "Hex=$1F\r\n"
                                "Bad=12abc\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "0_m1_min=99\r\n";

} // namespace

TEST(IniFile, ReadsAWindowsStyleFileWithoutRegardToCase)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("a.ini"), kHandWritten);
    const IniFile ini(dir.file(QStringLiteral("a.ini")));
    EXPECT_FALSE(ini.readFailed());
    // Section and key match in any case: 'count' finds [COUNT] and '0_m1_min' finds 0_M1_MIN.
    EXPECT_EQ(ini.readInteger("count", "0_m1_min", 11), 12);
    // Spaces around key and value are trimmed, so '  0_m1_max = 27 ' reads 27.
    EXPECT_EQ(ini.readInteger("Count", "0_M1_Max", 28), 27);
    EXPECT_EQ(ini.readString("general", "NAME"), "Panel A");
    // The quotes are removed but the spaces inside them are kept.
    EXPECT_EQ(ini.readString("Count", "quoted"), "  spaced  ");
    // $1F reads as hex, giving 31.
    EXPECT_EQ(ini.readInteger("Count", "Hex", 0), 31);
    // Values are text: one the integer parse refuses reads as the fallback.
    EXPECT_EQ(ini.readString("Count", "Bad"), "12abc");
    EXPECT_EQ(ini.readInteger("Count", "Bad", 11), 11);
    // A missing key, like a missing section below, returns the given fallback.
    EXPECT_EQ(ini.readInteger("Count", "1_m1_min", 11), 11);
    EXPECT_EQ(ini.readInteger("Missing", "0_m1_min", 28), 28);
    // A key of another section is not found in this one, and comments are no keys.
    EXPECT_EQ(ini.readInteger("Other", "0_m1_min", 0), 99);
    EXPECT_FALSE(ini.value("Count", "; tuned by hand").has_value());
    EXPECT_FALSE(ini.value("General", "0_m1_min").has_value());
}

TEST(IniFile, AnUpdateChangesOnlyItsOwnLines)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("a.ini"), kHandWritten);
    IniFile ini(dir.file(QStringLiteral("a.ini")));
    ini.writeInteger("count", "0_m1_min", 15);  // replaced in place, file's spelling kept
    ini.writeInteger("Count", "0_m1_max", 27);  // same value: the line stays as it was
    ini.writeString("Count", "1_m1_min", "20"); // new key: end of its section
    ini.writeString("Extra", "Key", "v");       // new section: end of the file
    ASSERT_TRUE(ini.save());

    // The expected text is the original with two edits: 0_M1_MIN becomes 15, and the new key is
    // placed after the section's last key, before the blank line. The unchanged 0_m1_max line
    // keeps its spaces.
    QByteArray expected = kHandWritten;
    expected.replace("0_M1_MIN=12\r\n", "0_M1_MIN=15\r\n");
    expected.replace("Bad=12abc\r\n", "Bad=12abc\r\n1_m1_min=20\r\n");
    // The new section comes after a blank CRLF line at the end.
    expected += "\r\n[Extra]\r\nKey=v\r\n";
    EXPECT_EQ(dir.read(QStringLiteral("a.ini")), expected);
    EXPECT_EQ(IniFile(dir.file(QStringLiteral("a.ini"))).readInteger("COUNT", "0_m1_min", 0), 15);
}

TEST(IniFile, KeepsForeignLineEndsAndEndsWhatItAdds)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("lf.ini"), "[a]\nx=1\n[b]\ny=2");
    IniFile ini(dir.file(QStringLiteral("lf.ini")));
    ini.writeString("A", "x", "5");
    ini.writeString("b", "y", "6");
    // Replaced values keep the LF ends, and the last line stays without an end.
    EXPECT_EQ(ini.bytes(), "[a]\nx=5\n[b]\ny=6");
    ini.writeString("b", "z", "7");
    // Adding a key ends the unterminated y=6 line with CRLF and gives z=7 a CRLF end of its own.
    EXPECT_EQ(ini.bytes(), "[a]\nx=5\n[b]\ny=6\r\nz=7\r\n");
    ASSERT_TRUE(ini.save());
    // save() writes exactly the text that bytes() shows.
    EXPECT_EQ(dir.read(QStringLiteral("lf.ini")), ini.bytes());
}

TEST(IniFile, MissingFileIsCreatedAndUnreadableOneIsNeverReplaced)
{
    qvxtest::TempDir dir;
    IniFile fresh(dir.file(QStringLiteral("new.ini")));
    // A missing file is not a read failure: it starts empty and save() creates it.
    EXPECT_FALSE(fresh.readFailed());
    fresh.writeInteger("Count", "0_m1_min", -1);
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(dir.read(QStringLiteral("new.ini")), "[Count]\r\n0_m1_min=-1\r\n");

    IniFile nowhere(dir.file(QStringLiteral("no/such/folder/x.ini")));
    nowhere.writeInteger("Count", "0_m1_min", 1);
    // The missing folders are not created, so this save fails.
    EXPECT_FALSE(nowhere.save());

    // A folder in the file's place cannot be read, so it must not be written either.
    QDir(dir.path()).mkdir(QStringLiteral("taken.ini"));
    IniFile taken(dir.file(QStringLiteral("taken.ini")));
    EXPECT_TRUE(taken.readFailed());
    taken.writeInteger("Count", "0_m1_min", 1);
    EXPECT_FALSE(taken.save());

    // A save that does not fit keeps the file as it was.
    dir.write(QStringLiteral("full.ini"), "[Count]\r\n0_m1_min=1\r\n");
    IniFile full(dir.file(QStringLiteral("full.ini")));
    // Forty lines such as '39_m1_max=255' plus CRLF come to about 600 bytes, far past the 100-byte
    // limit below, while the 21-byte original fits.
    for (int c = 0; c < 40; ++c)
        full.writeInteger("Count", QStringLiteral("%1_m1_max").arg(c), 255);
    {
        qvxtest::FileSizeLimit limit(100);
        EXPECT_FALSE(full.save());
    }
    EXPECT_EQ(dir.read(QStringLiteral("full.ini")), "[Count]\r\n0_m1_min=1\r\n");
}
