/*
 * Checks the table of stored profile keys from profileKeys: its size and unique names, and the
 * save order where it departs from the record. It also covers which keys lack defaults, lookup by
 * name, and bit keys that share the mode byte. It shows how setNumber cuts a value to each key's
 * width. PanelGeometry and channelName, which read counts and resolutions from the record, are
 * checked last.
 */
#include "profiles/panelprofile.h"
#include "profiles/profilekeys.h"

#include <QSet>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;

namespace {
// Place of a key in the table counting from 1, or -1 when no key has that name.
int position(const char *name)
{
    const auto &keys = profileKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (QLatin1String(keys[i].name) == QLatin1String(name))
            return int(i) + 1;
    return -1;
}

// Sets every key that has a default to it, as text for Text keys and as a number for numeric ones;
// keys without a default keep their values.
void applyDefaults(PanelProfile &p)
{
    for (const auto &k : profileKeys()) {
        if (!k.hasDefault)
            continue;
        if (k.kind == KeyKind::Text)
            k.setText(p, QString::fromLatin1(k.defaultText));
        else if (k.isNumeric())
            k.setNumber(p, k.defaultNumber);
    }
}
} // namespace

TEST(ProfileKeys, TableHoldsTheStoredKeysInSaveOrder)
{
    const auto &keys = profileKeys();
    // 164 entries and 164 distinct names, so no name appears twice.
    ASSERT_EQ(keys.size(), 164u);
    QSet<QString> names;
    for (const auto &k : keys)
        names.insert(QLatin1String(k.name));
    EXPECT_EQ(names.size(), 164);

    // Places where the save order differs from the record's field order.
    EXPECT_EQ(position("CId"), 1);
    EXPECT_EQ(position("F1"), 10);
    EXPECT_EQ(position("BTCountVerify"), 34);
    EXPECT_EQ(position("BTCountFileName"), 35);
    EXPECT_EQ(position("FTCountVerify"), 36);
    EXPECT_EQ(position("FTCountFileName"), 37);
    EXPECT_EQ(position("DataThOffsetK"), 46);
    EXPECT_EQ(position("DataThShiftK"), 47);
    EXPECT_EQ(position("Memo"), 80);
    EXPECT_EQ(position("OffsetMax"), 111);
    EXPECT_EQ(position("SelfDefineExp"), 115);
    EXPECT_EQ(position("Exp0"), 116);
    EXPECT_EQ(position("Exp15"), 131);
    EXPECT_EQ(position("BrokenTestSensor"), 132);
    EXPECT_EQ(position("Temperature1"), 133);
    EXPECT_EQ(position("Temperature32"), 164);
}

TEST(ProfileKeys, ThirteenKeysHaveNoDefault)
{
    QStringList without;
    for (const auto &k : profileKeys())
        if (!k.hasDefault)
            without << QLatin1String(k.name);
    EXPECT_EQ(without,
              (QStringList{"CId", "XCh", "YCh", "XRev", "YRev", "DataThShift", "DataThOffset",
                           "PointThShift", "PointThOffset", "F1", "F2", "Gain", "KCh"}));
    EXPECT_EQ(findProfileKey("Exp7")->defaultNumber, 14);
    EXPECT_EQ(findProfileKey("Temperature20")->defaultNumber, 800);
    EXPECT_STREQ(findProfileKey("FwVersion")->defaultText, "0.0");
    // Lookup matches the name's letter case exactly.
    EXPECT_EQ(findProfileKey("exp7"), nullptr);
}

TEST(ProfileKeys, ModeByteFromBitKeys)
{
    PanelProfile p;
    findProfileKey("Scan")->setNumber(p, 2);
    EXPECT_EQ(p.PanelCfg.byte(CfgAt::ModeBits), 0x40);

    PanelProfile d;
    applyDefaults(d);
    // The defaults of the bit keys together give 0x70.
    EXPECT_EQ(d.PanelCfg.byte(CfgAt::ModeBits), 0x70);
    // A bit key keeps the other bits of the byte; Scan takes its low two bits.
    findProfileKey("Wp")->setNumber(d, 3);
    findProfileKey("Scan")->setNumber(d, 6);
    EXPECT_EQ(d.PanelCfg.byte(CfgAt::ModeBits), 0x51);
}

TEST(ProfileKeys, NumbersKeepTheLowBitsOfTheirWidth)
{
    PanelProfile p;
    // Each key keeps the low bits of its width. The 8-bit XCh turns -1 into 255 and 0x1234 into
    // 0x34, and the 16-bit XRev keeps 0x2345 of 0x12345. Type reads 0xFFFFFFFF back as -1, and the
    // one-bit AssignFW turns 7 into 1. Exp and Temperature keys hold their signed values.
    const struct {
        const char *key;
        qint64 in;
        qint64 out;
    } cases[] = {
        {"XCh", -1, 255},   {"XCh", 0x1234, 0x34},    {"XRev", 0x12345, 0x2345},
        {"Type", -5, -5},   {"Type", 0xFFFFFFFF, -1}, {"AssignFW", 7, 1},
        {"AssignFW", 0, 0}, {"Exp3", 99, 99},         {"Temperature32", -800, -800},
    };
    for (const auto &c : cases) {
        const auto *k = findProfileKey(QLatin1String(c.key));
        ASSERT_NE(k, nullptr) << c.key;
        k->setNumber(p, c.in);
        EXPECT_EQ(k->number(p), c.out) << c.key << " " << c.in;
    }
    EXPECT_EQ(p.PanelCfg.u16(CfgAt::XRev), 0x2345);
    EXPECT_EQ(p.PanelCfg.byte(CfgAt::XRev), 0x45); // little-endian in the record
    EXPECT_EQ(p.DeviceCfg.Exp[3], 99);
}

TEST(PanelGeometry, CopiesCountsAndResolutionsWithoutSign)
{
    PanelProfile p;
    p.PanelCfg.setByte(CfgAt::XCh, 20);
    p.PanelCfg.setByte(CfgAt::YCh, 12);
    p.PanelCfg.setByte(CfgAt::KCh, 200);
    p.PanelCfg.setU16(CfgAt::XRev, 0xFFFF);
    p.PanelCfg.setU16(CfgAt::YRev, 768);
    PanelGeometry g;
    g.refresh(p);
    // Counts and resolutions are read without sign, so 0xFFFF is 65535 and a key count of 200
    // stays 200.
    EXPECT_EQ(g, (PanelGeometry{20, 12, 200, 65535, 768}));
    // Indices below the X count are named x, the next Y-count of them y, and the rest k: with 20
    // and 12, index 20 is y0 and 32 is k0.
    EXPECT_EQ(channelName(0, 20, 12), "x0");
    EXPECT_EQ(channelName(19, 20, 12), "x19");
    EXPECT_EQ(channelName(20, 20, 12), "y0");
    EXPECT_EQ(channelName(32, 20, 12), "k0");
}
