/*
 * Checks FirmwareVersions, which shows and rewrites the version byte of firmware images on disk
 * and tells the user through the prompts it was given. ScriptedPrompts keeps every message in
 * order, so the tests compare the whole list. updateBoth stops at a refused version text or a
 * missing image, and passes over an untagged image with a message. It rewrites the autotune image
 * before it looks at the touch image.
 */
#include "platform/prompts.h"
#include "profiles/firmwareversion.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

using namespace qvx::profiles;

namespace {

// Fills the image with 0x5a so that a stray write shows, then puts the version at byte 1025, the
// tag at 1028 and revision 300 (0x0000012C, high byte first) at 1032.
QByteArray image(uint8_t version, bool tagged = true, int size = 3000)
{
    QByteArray bytes(size, '\x5a');
    bytes[1025] = char(version);
    bytes.replace(1028, 4, tagged ? QByteArray("SBIC") : QByteArray("SBIX"));
    bytes.replace(1032, 4, QByteArray("\x00\x00\x01\x2c", 4));
    return bytes;
}

struct Images {
    Images(const QByteArray &autotune, const QByteArray &touch)
    {
        dir.write("autotune.bin", autotune);
        dir.write("touch.bin", touch);
    }
    FirmwareVersions::Image autotune() const
    {
        return {"autotune.bin", dir.file("autotune.bin"), "autotune.bin"};
    }
    FirmwareVersions::Image touch() const
    {
        return {"touch.bin", dir.file("touch.bin"), dir.file("touch.bin")};
    }
    QByteArray read(const char *name) const { return dir.read(name); }

    qvxtest::TempDir dir;
    qvx::platform::ScriptedPrompts prompts;
    // Declared after prompts, so prompts is built first and is ready when versions receives it.
    FirmwareVersions versions{prompts};
};

} // namespace

TEST(FirmwareVersions, ShowsVersionAndRevisionOfATaggedImage)
{
    // The autotune image is tagged and holds version 0x12; the touch image carries "SBIX" where
    // the tag belongs.
    Images f(image(0x12), image(0x34, false));
    const auto shown = f.versions.readVersion(f.dir.file("autotune.bin"), "autotune.bin");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->version, "1.2");
    EXPECT_EQ(shown->revision, "300");
    EXPECT_TRUE(f.prompts.messages.isEmpty());

    const auto untagged = f.versions.readVersion(f.dir.file("touch.bin"), "touch.bin");
    ASSERT_TRUE(untagged);
    // An untagged image still yields a result, with "N/A" in both fields and an "Invalid
    // signature" message.
    EXPECT_EQ(untagged->version, "N/A");
    EXPECT_EQ(untagged->revision, "N/A");
    // An empty path gives nothing and a message naming the shown file as not found.
    EXPECT_FALSE(f.versions.readVersion({}, "gone.bin"));
    EXPECT_EQ(f.prompts.messages, (QStringList{"Invalid signature", "gone.bin not found"}));
}

TEST(FirmwareVersions, VersionTexts)
{
    // One digit, or a digit, a point and a digit, packs into the two halves of a byte: "1.2" gives
    // 0x12, "3" gives 0x30 and an empty text gives 0. A leading blank is accepted. A part above 9
    // or a sign is refused with exactly one message, and "1.x" throws.
    const struct {
        QString text;
        int byte; // -1: refused
    } cases[] = {{"3", 0x30},    {"", 0x00},   {"9.9", 0x99}, {"1.2", 0x12},
                 {" 4.0", 0x40}, {"1.10", -1}, {"-1.0", -1},  {"10", -1}};
    for (const auto &c : cases) {
        qvx::platform::ScriptedPrompts prompts;
        FirmwareVersions v(prompts);
        const auto byte = v.versionByte(c.text);
        EXPECT_EQ(byte ? int(*byte) : -1, c.byte) << c.text.toStdString();
        EXPECT_EQ(prompts.messages.size(), c.byte < 0 ? 1 : 0);
    }
    qvx::platform::ScriptedPrompts prompts;
    EXPECT_THROW(FirmwareVersions(prompts).versionByte("1.x"), std::exception);
}

TEST(FirmwareVersions, UpdateChangesOnlyTheVersionByte)
{
    // Only byte 1025 changes: "2.5" becomes 0x25 and "3" becomes 0x30. The 5000-byte autotune
    // image keeps its size and every other byte.
    Images f(image(0x12, true, 5000), image(0x34));
    EXPECT_FALSE(f.versions.updateBoth(f.autotune(), "2.5", f.touch(), "3"));
    EXPECT_EQ(f.prompts.messages, QStringList{"Update Version Complele"});
    QByteArray expected = image(0x25, true, 5000);
    EXPECT_EQ(f.read("autotune.bin"), expected);
    EXPECT_EQ(f.read("touch.bin"), image(0x30));
}

TEST(FirmwareVersions, UpdateGoesOnPastAnUntaggedImage)
{
    Images a(image(0x12, false), image(0x34));
    // The untagged autotune image is left alone with a message, yet the touch image is still
    // rewritten to 0x66.
    EXPECT_FALSE(a.versions.updateBoth(a.autotune(), "5.5", a.touch(), "6.6"));
    EXPECT_EQ(a.prompts.messages, (QStringList{"Invalid signature", "Update Version Complele"}));
    EXPECT_EQ(a.read("autotune.bin"), image(0x12, false));
    EXPECT_EQ(a.read("touch.bin"), image(0x66));

    Images t(image(0x12), image(0x34, false));
    EXPECT_TRUE(t.versions.updateBoth(t.autotune(), "5.5", t.touch(), "6.6"));
    EXPECT_EQ(t.prompts.messages, (QStringList{"Invalid signature", "Update Version Complele"}));
    EXPECT_EQ(t.read("autotune.bin"), image(0x55));
    EXPECT_EQ(t.read("touch.bin"), image(0x34, false));
}

TEST(FirmwareVersions, UpdateStopsAtABadVersionOrAMissingImage)
{
    Images f(image(0x12), image(0x34));
    // A refused version stops the update before either file is touched.
    EXPECT_FALSE(f.versions.updateBoth(f.autotune(), "1.10", f.touch(), "2.2"));
    EXPECT_EQ(f.prompts.messages, QStringList{"Version number should between 0~9"});
    EXPECT_EQ(f.read("autotune.bin"), image(0x12));
    EXPECT_EQ(f.read("touch.bin"), image(0x34));

    Images m(image(0x12), image(0x34));
    auto touchGone = m.touch();
    touchGone.path.clear();
    // With the autotune path empty the update stops at once, and the touch image is never reached.
    m.versions.updateBoth({"autotune.bin", {}, "autotune.bin"}, "1.1", touchGone, "2.2");
    EXPECT_EQ(m.prompts.messages, QStringList{"autotune.bin not found"});
    EXPECT_EQ(m.read("touch.bin"), image(0x34));
    m.prompts.messages.clear();
    // This time the autotune image is rewritten to 0x11 before the missing touch image is
    // reported.
    m.versions.updateBoth(m.autotune(), "1.1", touchGone, "2.2");
    EXPECT_EQ(m.prompts.messages, QStringList{touchGone.shown + " not found"});
    EXPECT_EQ(m.read("autotune.bin"), image(0x11));
}
