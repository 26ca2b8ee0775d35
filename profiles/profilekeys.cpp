/*
 * Builds the table of every stored profile key in save order and gives typed, by-name access to
 * each key's value inside a PanelProfile. The small factory helpers fill a ProfileKey with its
 * kind, its place and its upgrade default, and buildKeys calls them in save order. profileKeys
 * builds that vector once and keeps it, and findProfileKey maps a tag name to a pointer into that
 * same vector. The accessors switch on kind: Byte, UInt16 and Bit keys read or write PanelCfg at
 * the byte offset in at, while the DeviceCfg kinds go through the function pointer the key holds.
 */
#include "profiles/profilekeys.h"

#include <QHash>
#include <utility>

namespace qvx::profiles {
namespace {

// Without a default, hasDefault stays false, so applyKeyDefault leaves such a key untouched when a
// stored profile lacks it.
ProfileKey cfgByte(const char *name, int at)
{
    return {name, KeyKind::Byte, at};
}
ProfileKey cfgByte(const char *name, int at, qint64 def)
{
    ProfileKey k{name, KeyKind::Byte, at};
    k.hasDefault = true;
    k.defaultNumber = def;
    return k;
}
ProfileKey cfgU16(const char *name, int at)
{
    return {name, KeyKind::UInt16, at};
}
ProfileKey cfgU16(const char *name, int at, qint64 def)
{
    ProfileKey k{name, KeyKind::UInt16, at};
    k.hasDefault = true;
    k.defaultNumber = def;
    return k;
}
// Every bit key lives in the same byte, CfgAt::ModeBits, and only shift and width differ. For
// example, Scan is two bits wide with default 3, so both of its bits are set.
ProfileKey bit(const char *name, int shift, int width, qint64 def)
{
    ProfileKey k{name, KeyKind::Bit, CfgAt::ModeBits, shift, width};
    k.hasDefault = true;
    k.defaultNumber = def;
    return k;
}
// A DeviceCfg key has no byte offset: at stays -1, and the value is reached only through ref.
ProfileKey int32(const char *name, int32_t &(*ref)(DeviceCfg &), qint64 def)
{
    ProfileKey k{name, KeyKind::Int32};
    k.int32Ref = ref;
    k.hasDefault = true;
    k.defaultNumber = def;
    return k;
}
ProfileKey flag(const char *name, uint8_t &(*ref)(DeviceCfg &), qint64 def)
{
    ProfileKey k{name, KeyKind::Flag};
    k.flagRef = ref;
    k.hasDefault = true;
    k.defaultNumber = def;
    return k;
}
// A text key always has a default, which is the empty text unless one is given, so a missing text
// key is reset rather than kept from the live record.
ProfileKey text(const char *name, QString &(*ref)(DeviceCfg &), const char *def = "")
{
    ProfileKey k{name, KeyKind::Text};
    k.textRef = ref;
    k.hasDefault = true;
    k.defaultText = def;
    return k;
}
// A real key also owns the image place of its square (bytes 75-78).
ProfileKey real(const char *name, float &(*ref)(DeviceCfg &), int squareAt, qint64 def)
{
    // squareAt goes into at, which number and setNumber never use for Real. The integer default
    // becomes a float, so Range1 gets 8.0f.
    ProfileKey k{name, KeyKind::Real, squareAt};
    k.realRef = ref;
    k.hasDefault = true;
    k.defaultNumber = def;
    return k;
}

// Each macro makes a captureless lambda that converts to the plain function pointer the helpers
// take. For example, I32(Type) yields a function returning d.Type by reference.
#define I32(field) [](DeviceCfg &d) -> int32_t & { return d.field; }
#define FLG(field) [](DeviceCfg &d) -> uint8_t & { return d.field; }
#define TXT(field) [](DeviceCfg &d) -> QString & { return d.field; }
#define RL(field) [](DeviceCfg &d) -> float & { return d.field; }

// There is one instantiation per index, because a key holds a plain function pointer with no room
// for an index argument.
template <size_t I> int32_t &expRef(DeviceCfg &d)
{
    return d.Exp[I];
}
template <size_t I> int32_t &tempRef(DeviceCfg &d)
{
    return d.Temperature[I];
}

template <size_t... I> void addExp(std::vector<ProfileKey> &keys, std::index_sequence<I...>)
{
    static const char *names[] = {"Exp0",  "Exp1",  "Exp2",  "Exp3", "Exp4",  "Exp5",
                                  "Exp6",  "Exp7",  "Exp8",  "Exp9", "Exp10", "Exp11",
                                  "Exp12", "Exp13", "Exp14", "Exp15"};
    (keys.push_back(int32(names[I], &expRef<I>, qint64(2 * I))), ...);
}

template <size_t... I> void addTemperature(std::vector<ProfileKey> &keys, std::index_sequence<I...>)
{
    static const char *names[] = {
        "Temperature1",  "Temperature2",  "Temperature3",  "Temperature4",  "Temperature5",
        "Temperature6",  "Temperature7",  "Temperature8",  "Temperature9",  "Temperature10",
        "Temperature11", "Temperature12", "Temperature13", "Temperature14", "Temperature15",
        "Temperature16", "Temperature17", "Temperature18", "Temperature19", "Temperature20",
        "Temperature21", "Temperature22", "Temperature23", "Temperature24", "Temperature25",
        "Temperature26", "Temperature27", "Temperature28", "Temperature29", "Temperature30",
        "Temperature31", "Temperature32"};
    (keys.push_back(int32(names[I], &tempRef<I>, 800)), ...);
}

// The push order is the save order. Its index is also what upgradeStored gets from subtracting a
// found pointer from keys.data(), so a key moved here moves in every saved file.
std::vector<ProfileKey> buildKeys()
{
    using namespace CfgAt;
    std::vector<ProfileKey> k;
    // The sections add up to 115 single keys, 16 Exp keys, one BrokenTestSensor and 32 Temperature
    // keys, which makes the 164 reserved here.
    k.reserve(164);
    // 1-10
    k.push_back(cfgByte("CId", CId));
    k.push_back(cfgByte("XCh", XCh));
    k.push_back(cfgByte("YCh", YCh));
    k.push_back(cfgU16("XRev", XRev));
    k.push_back(cfgU16("YRev", YRev));
    k.push_back(cfgByte("DataThShift", DataThShift));
    k.push_back(cfgByte("DataThOffset", DataThOffset));
    k.push_back(cfgByte("PointThShift", PointThShift));
    k.push_back(cfgByte("PointThOffset", PointThOffset));
    k.push_back(cfgByte("F1", F1));
    // 11-20
    k.push_back(cfgByte("F2", F2));
    k.push_back(cfgByte("Gain", Gain));
    k.push_back(cfgByte("KCh", KCh));
    k.push_back(int32("Type", I32(Type), 0));
    k.push_back(int32("Interface", I32(Interface), 0));
    // Scan takes two bits of the mode byte; the other bit keys take one.
    k.push_back(bit("Scan", CfgBit::Scan, 2, 3));
    k.push_back(int32("Protocol", I32(Protocol), 0));
    k.push_back(int32("Output", I32(Output), 0));
    // Unlike CId to KCh above, which have no default, Wfr and the keys after it get a value during
    // the upgrade.
    k.push_back(cfgByte("Wfr", Wfr, 0));
    k.push_back(cfgByte("Dfr", Dfr, 50));
    // 21-30
    k.push_back(cfgByte("Dfor", Dfor, 2));
    k.push_back(cfgByte("Irfr", Irfr, 2));
    k.push_back(bit("Wp", CfgBit::Wp, 1, 0));
    k.push_back(bit("Key", CfgBit::Key, 1, 0));
    k.push_back(bit("Border", CfgBit::Border, 1, 0));
    k.push_back(cfgByte("I2CAddr", I2CAddr, 85));
    k.push_back(flag("AssignFW", FLG(AssignFW), 0));
    k.push_back(text("FwName", TXT(FwName)));
    k.push_back(text("FwVersion", TXT(FwVersion), "0.0"));
    k.push_back(int32("CountVerify", I32(CountVerify), 0));
    // 31-40: the Bonding Test keys come before the FPC Test ones
    k.push_back(text("CountFileName", TXT(CountFileName)));
    k.push_back(int32("STCountVerify", I32(STCountVerify), 0));
    k.push_back(text("STCountFileName", TXT(STCountFileName)));
    k.push_back(int32("BTCountVerify", I32(BTCountVerify), 0));
    k.push_back(text("BTCountFileName", TXT(BTCountFileName)));
    k.push_back(int32("FTCountVerify", I32(FTCountVerify), 0));
    k.push_back(text("FTCountFileName", TXT(FTCountFileName)));
    k.push_back(int32("MTCountVerify", I32(MTCountVerify), 0));
    k.push_back(text("MTCountFileName", TXT(MTCountFileName)));
    k.push_back(flag("FWAutotune", FLG(FWAutotune), 1));
    // 41-50: DataThOffsetK is saved before DataThShiftK
    k.push_back(int32("Diameter", I32(Diameter), 0));
    k.push_back(int32("Capacity", I32(Capacity), 0));
    k.push_back(cfgByte("QuickWakeUp", QuickWakeUp, 1));
    k.push_back(cfgByte("DataThShiftY", DataThShiftY, 100));
    k.push_back(cfgByte("DataThOffsetY", DataThOffsetY, 50));
    k.push_back(cfgByte("DataThOffsetK", DataThOffsetK, 50));
    k.push_back(cfgByte("DataThShiftK", DataThShiftK, 100));
    k.push_back(cfgByte("PeakShiftX", PeakShiftX, 20));
    k.push_back(cfgByte("PeakOffsetX", PeakOffsetX, 25));
    k.push_back(cfgByte("PeakShiftY", PeakShiftY, 20));
    // 51-60
    k.push_back(cfgByte("PeakOffsetY", PeakOffsetY, 25));
    k.push_back(cfgByte("MutualShift", MutualShift, 255));
    k.push_back(cfgByte("MutualOffset", MutualOffset, 20));
    // The square place Range1Sq is where applyKeyDefault and upgradeStored write the truncated
    // 16-bit value beside the float.
    k.push_back(real("Range1", RL(Range1), Range1Sq, 8));
    k.push_back(real("Range2", RL(Range2), Range2Sq, 12));
    k.push_back(cfgByte("Rate", Rate, 0));
    k.push_back(flag("AssignAutotune", FLG(AssignAutotune), 0));
    k.push_back(text("AutotuneName", TXT(AutotuneName)));
    k.push_back(bit("Package", CfgBit::Package, 1, 1));
    k.push_back(flag("CheckVersion", FLG(CheckVersion), 0));
    // 61-70
    k.push_back(flag("WriteAutotuneOnly", FLG(WriteAutotuneOnly), 0));
    k.push_back(flag("WriteSBJ", FLG(WriteSBJ), 0));
    k.push_back(flag("WriteTuneLog", FLG(WriteTuneLog), 1));
    k.push_back(flag("STBrokenTest", FLG(STBrokenTest), 1));
    k.push_back(int32("HVN", I32(HVN), 30));
    k.push_back(int32("STY", I32(STY), 30));
    k.push_back(int32("STK", I32(STK), 30));
    k.push_back(flag("FTI2CTest", FLG(FTI2CTest), 0));
    k.push_back(flag("FTOpenTest", FLG(FTOpenTest), 1));
    k.push_back(flag("FTCloseTest", FLG(FTCloseTest), 1));
    // 71-80
    k.push_back(flag("BTBrokenTest", FLG(BTBrokenTest), 0));
    k.push_back(int32("BTX", I32(BTX), 30));
    k.push_back(int32("BTY", I32(BTY), 30));
    k.push_back(int32("BTK", I32(BTK), 30));
    k.push_back(flag("MTBrokenTest", FLG(MTBrokenTest), 0));
    k.push_back(flag("MTDrawTest", FLG(MTDrawTest), 1));
    k.push_back(int32("MTX", I32(MTX), 30));
    k.push_back(int32("MTY", I32(MTY), 30));
    k.push_back(int32("MTK", I32(MTK), 30));
    k.push_back(text("Memo", TXT(Memo)));
    // 81-90
    k.push_back(cfgByte("FrameRate", FrameRate, 80));
    k.push_back(flag("KeyOnFPC", FLG(KeyOnFPC), 0));
    k.push_back(int32("LotNumber", I32(LotNumber), 0));
    k.push_back(flag("STWriteAutotune", FLG(STWriteAutotune), 0));
    k.push_back(flag("BTWriteAutotune", FLG(BTWriteAutotune), 0));
    k.push_back(flag("MTWriteAutotune", FLG(MTWriteAutotune), 0));
    k.push_back(int32("SensorType", I32(SensorType), 0));
    k.push_back(cfgByte("BarXRaw", BarXRaw, 40));
    k.push_back(cfgByte("BarXRaw2Peak", BarXRaw2Peak, 80));
    k.push_back(cfgByte("BarXDelta", BarXDelta, 100));
    // 91-100
    k.push_back(cfgU16("BarYDelta2Peak", BarYDelta2Peak, 280));
    k.push_back(int32("BarBorderLeft", I32(BarBorderLeft), 6));
    k.push_back(int32("BarBorderRight", I32(BarBorderRight), 6));
    k.push_back(int32("BarBorderTop", I32(BarBorderTop), 6));
    k.push_back(int32("BarBorderBottom", I32(BarBorderBottom), 6));
    k.push_back(bit("XYExchange", CfgBit::XYExchange, 1, 0));
    k.push_back(cfgByte("BorderOffsetX", BorderOffsetX, 16));
    k.push_back(cfgByte("BorderOffsetY", BorderOffsetY, 10));
    k.push_back(cfgByte("NormalBaselineThldPercent", NormalBaselineThldPercent, 25));
    k.push_back(cfgByte("NormalBaselineThldStddev", NormalBaselineThldStddev, 32));
    // 101-110
    k.push_back(cfgByte("UnsureRange", UnsureRange, 32));
    k.push_back(cfgByte("UnsureShare", UnsureShare, 40));
    k.push_back(cfgU16("UnsureBounce", UnsureBounce, 200));
    k.push_back(int32("DiamondBorder", I32(DiamondBorder), 4));
    k.push_back(bit("EnableProximity", CfgBit::EnableProximity, 1, 0));
    k.push_back(cfgU16("CountThreshold", CountThreshold, 512));
    k.push_back(cfgU16("OffsetThreshold", OffsetThreshold, 512));
    k.push_back(cfgU16("CountMin", CountMin, 400));
    k.push_back(cfgU16("CountMax", CountMax, 600));
    k.push_back(cfgU16("OffsetMin", OffsetMin, 512));
    // 111-115
    k.push_back(cfgU16("OffsetMax", OffsetMax, 576));
    k.push_back(cfgByte("FirstTapDebounce", FirstTapDebounce, 4));
    k.push_back(int32("Baseline", I32(Baseline), 512));
    k.push_back(flag("SelfDefineBaseline", FLG(SelfDefineBaseline), 0));
    k.push_back(flag("SelfDefineExp", FLG(SelfDefineExp), 0));
    // 116-131
    addExp(k, std::make_index_sequence<16>{});
    // 132
    k.push_back(int32("BrokenTestSensor", I32(BrokenTestSensor), 2));
    // 133-164
    addTemperature(k, std::make_index_sequence<32>{});
    return k;
}

#undef I32
#undef FLG
#undef TXT
#undef RL

} // namespace

// The vector is built on first use and never changed afterwards, so the key pointers handed out by
// findProfileKey stay valid for the life of the program.
const std::vector<ProfileKey> &profileKeys()
{
    static const std::vector<ProfileKey> keys = buildKeys();
    return keys;
}

const ProfileKey *findProfileKey(QStringView name)
{
    // Every element of every stored profile is looked up here, as the reader
    // hands its name over.
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const auto &k : profileKeys())
            out.push_back(QLatin1String(k.name));
        return out;
    }();
    // Entry i of names views the name of key i, so each view maps to the pointer of the key it
    // names.
    static const QHash<QStringView, const ProfileKey *> byName = [] {
        QHash<QStringView, const ProfileKey *> keys;
        for (size_t i = 0; i < names.size(); ++i)
            keys.insert(names[i], &profileKeys()[i]);
        return keys;
    }();
    // The match is exact and case-sensitive. An unknown tag gives nullptr, which LoadProfile and
    // upgradeStored skip.
    return byName.value(name, nullptr);
}

const ProfileKey *findProfileKey(const QString &name)
{
    // The view borrows name only for the length of the lookup.
    return findProfileKey(QStringView(name));
}

qint64 ProfileKey::number(const PanelProfile &p) const
{
    // The stored accessor pointers take a non-const DeviceCfg, but this method only reads through
    // them.
    auto &d = const_cast<DeviceCfg &>(p.DeviceCfg);
    switch (kind) {
    case KeyKind::Byte:
        return p.PanelCfg.byte(at);
    case KeyKind::UInt16:
        return p.PanelCfg.u16(at);
    case KeyKind::Bit:
        return p.PanelCfg.bits(at, shift, width);
    case KeyKind::Int32:
        return int32Ref(d);
    case KeyKind::Flag:
        return flagRef(d);
    case KeyKind::Text:
    case KeyKind::Real:
        // Text and Real keys give 0 here; callers pick text or real by kind first.
        break;
    }
    return 0;
}

void ProfileKey::setNumber(PanelProfile &p, qint64 v) const
{
    switch (kind) {
    case KeyKind::Byte:
        // Only the low 8 bits are kept, so 300 is stored as 44 and -1 as 255.
        p.PanelCfg.setByte(at, uint8_t(v & 0xff));
        break;
    case KeyKind::UInt16:
        // For example, 70000 & 0xffff stores 4464.
        p.PanelCfg.setU16(at, uint16_t(v & 0xffff));
        break;
    case KeyKind::Bit:
        p.PanelCfg.setBits(at, shift, width, unsigned(v));
        break;
    case KeyKind::Int32:
        // Going through uint32_t keeps the low 32 bits, so 4294967295 is stored as -1.
        int32Ref(p.DeviceCfg) = int32_t(uint32_t(v));
        break;
    case KeyKind::Flag:
        // Any nonzero value, such as 2 or -1, is stored as 1.
        flagRef(p.DeviceCfg) = v != 0 ? 1 : 0;
        break;
    case KeyKind::Text:
    // Setting a number on a text or real key does nothing.
    case KeyKind::Real:
        break;
    }
}

QString ProfileKey::text(const PanelProfile &p) const
{
    // The kind check keeps the null textRef of every other kind from being called; those kinds
    // give an empty QString.
    return kind == KeyKind::Text ? textRef(const_cast<DeviceCfg &>(p.DeviceCfg)) : QString();
}

void ProfileKey::setText(PanelProfile &p, const QString &v) const
{
    // For any other kind the call does nothing, which also avoids calling its null textRef.
    if (kind == KeyKind::Text)
        textRef(p.DeviceCfg) = v;
}

float ProfileKey::real(const PanelProfile &p) const
{
    // Non-real keys give 0.0f without calling their null realRef.
    return kind == KeyKind::Real ? realRef(const_cast<DeviceCfg &>(p.DeviceCfg)) : 0.0f;
}

void ProfileKey::setReal(PanelProfile &p, float v) const
{
    // Only the float is set, never its square place in at. applyKeyDefault and upgradeStored write
    // that place themselves.
    if (kind == KeyKind::Real)
        realRef(p.DeviceCfg) = v;
}

} // namespace qvx::profiles
