/*
 * Maps the profile editor's controls to PanelProfile fields in both directions. fieldMaps builds
 * one static ordered table of control, field and conversion entries, with Special steps for groups
 * that need code. profileAssignments walks that table to produce values for the controls.
 * CollectProfile first validates ControlValues, then walks the same table to write fields through
 * ProfileKey lookups. Because both walks share the table's order, the BaselineDetail step runs
 * after Baseline and its check box, and the SensorType step runs after the RgSensorType entry.
 * Control names the window lacks throw StationError through lookup.
 */
#include "profiles/editorform.h"

#include "platform/error.h"
#include "platform/numtext.h"
#include "profiles/profilekeys.h"

#include <charconv>

using namespace qvx::platform;

namespace qvx::profiles {
namespace {

// Throws instead of returning a default, so a wrong control name cannot read silently as empty
// text, false or 0.
template <typename T> T lookup(const QHash<QString, T> &map, const QString &control)
{
    const auto it = map.constFind(control);
    if (it == map.cend())
        throw StationError(QStringLiteral("No control ") + control);
    return *it;
}

// The name must be a known profile key; only Q_ASSERT checks it.
const ProfileKey &key(const char *name)
{
    const ProfileKey *k = findProfileKey(QLatin1String(name));
    Q_ASSERT(k);
    return *k;
}

// Each row holds the control-name infix, the radio group's field and the file-name field. Row i
// also selects countMessages[i] in CollectProfile.
const char *const CountVerifyPairs[5][3] = {
    {"", "CountVerify", "CountFileName"},       {"ST", "STCountVerify", "STCountFileName"},
    {"FT", "FTCountVerify", "FTCountFileName"}, {"BT", "BTCountVerify", "BTCountFileName"},
    {"MT", "MTCountVerify", "MTCountFileName"},
};

QString radioCountVerify(const char *prefix)
{
    // With prefix "ST" this gives "RadioSTCountVerify"; the empty prefix gives "RadioCountVerify".
    return QStringLiteral("Radio%1CountVerify").arg(QLatin1String(prefix));
}
QString edtCountVerify(const char *prefix)
{
    return QStringLiteral("Edt%1CountVerify").arg(QLatin1String(prefix));
}

// Controls of the Diamond and the Bar sensor type and their fields.
const char *const DiamondFields[][2] = {
    {"Data_Th_Shift_X", "DataThShift"},  {"Data_Th_Offset_X", "DataThOffset"},
    {"Data_Th_Shift_Y", "DataThShiftY"}, {"Data_Th_Offset_Y", "DataThOffsetY"},
    {"EdtPeakShiftX", "PeakShiftX"},     {"EdtPeakOffsetX", "PeakOffsetX"},
    {"EdtPeakShiftY", "PeakShiftY"},     {"EdtPeakOffsetY", "PeakOffsetY"},
    {"EdtMutualShift", "MutualShift"},   {"EdtMutualOffset", "MutualOffset"},
};
// EdtYShift and EdtYOffset share the DataThShiftY and DataThOffsetY fields with the Diamond Y
// edits, so whichever type is selected writes them.
const char *const BarEdits[][2] = {
    {"EdtXRaw", "BarXRaw"},        {"EdtXRaw2Peak", "BarXRaw2Peak"},
    {"EdtXDelta", "BarXDelta"},    {"EdtYRaw2Peak", "BarYDelta2Peak"},
    {"EdtYShift", "DataThShiftY"}, {"EdtYOffset", "DataThOffsetY"},
};
// Combo boxes: the stored field is the item index.
const char *const BarBorders[][2] = {
    {"CbBorderLeft", "BarBorderLeft"},
    {"CbBorderRight", "BarBorderRight"},
    {"CbBorderTop", "BarBorderTop"},
    {"CbBorderBottom", "BarBorderBottom"},
};
// Row order matters: CollectProfile matches its six values derived from Baseline to these rows by
// index.
const char *const BaselineDetailEdits[][2] = {
    {"EdtCountTh", "CountThreshold"}, {"EdtOffsetTh", "OffsetThreshold"},
    {"EdtCountMin", "CountMin"},      {"EdtCountMax", "CountMax"},
    {"EdtOffsetMin", "OffsetMin"},    {"EdtOffsetMax", "OffsetMax"},
};
const char *const AdEdits[][2] = {
    {"EdtNBTP", "NormalBaselineThldPercent"},
    {"EdtNBTS", "NormalBaselineThldStddev"},
    {"EdtRange", "UnsureRange"},
    {"EdtShare", "UnsureShare"},
    {"EdtBounce", "UnsureBounce"},
};
const char *const PointEdits[][2] = {
    {"Point_Th_Shift", "PointThShift"},
    {"Point_Th_Offset", "PointThOffset"},
    {"Point_Th_Shift_K", "DataThShiftK"},
    {"Point_Th_Offset_K", "DataThOffsetK"},
};
// Read three at a time by the tests lambda, as rows 0-2, 3-5 and 6-8; each name X gives control
// EdtX and field X.
const char *const TestEdits[] = {"HVN", "STY", "STK", "BTX", "BTY", "BTK", "MTX", "MTY", "MTK"};

// numbered("Edt_X", 3) gives "Edt_X3".
QString numbered(const char *prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

} // namespace

// edits is the number of per-channel edits the part has (Edt_X0..19, Edt_Y0..19, Edt_K0..27), and
// also the largest count CollectProfile accepts for that part.
const ChannelPart ChannelParts[3] = {
    {"XCh", 20, "X Channel number shoud be less than or equal to 20"},
    {"YCh", 20, "Y Channel number shoud be less than or equal to 20"},
    {"KCh", 28, "K Channel number shoud be less than or equal to 28"},
};

QString ControlValues::text(const QString &control) const
{
    return lookup(texts, control);
}
bool ControlValues::ticked(const QString &control) const
{
    return lookup(ticks, control);
}
int ControlValues::index(const QString &control) const
{
    return lookup(indexes, control);
}
// parseInt's conversion error propagates to the caller unchanged.
int32_t ControlValues::number(const QString &control) const
{
    return parseInt(text(control));
}

QString formatReal32(float v)
{
    // Large enough for any float that to_chars writes in shortest form.
    char buf[32];
    // Without a format argument, to_chars writes the shortest text that reads back to the same
    // float. toUpper turns an exponent such as 1e+20 into 1E+20.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf)).toUpper();
}

QStringList memoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Splitting "a\r\nb\r\n" gives "a\r", "b\r" and a trailing empty item.
    QStringList lines = text.split(QLatin1Char('\n'));
    // Drops that trailing empty item before the CRs are chopped, leaving "a" and "b".
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

namespace {

// How a control carries its field.
enum class Conv {
    D,       // decimal edit
    H,       // "0x" hexadecimal edit
    C,       // check box
    I,       // item index (bit fields too)
    T,       // text
    R,       // 32-bit real
    Special, // handled by code: the step below
};
enum Step { Counts, ChannelMap, BaselineDetail, SensorType, Memo };

// step is read only when conv is Special; the other entries leave it at Counts.
struct FieldMap {
    QString control;
    QString field;
    Conv conv;
    Step step = Counts;
};

FieldMap special(Step step)
{
    return {{}, {}, Conv::Special, step};
}

// Every control and its field, in the order a profile is shown.
const QList<FieldMap> &fieldMaps()
{
    // Built on the first call and shared by both directions, so the order of appends is the order
    // in which controls are set and collected.
    static const QList<FieldMap> maps = [] {
        QList<FieldMap> m;
        const auto add = [&](const char *control, const char *field, Conv conv) {
            m.append({QLatin1String(control), QLatin1String(field), conv});
        };
        add("ChipIdCB", "CId", Conv::I);
        m.append(special(Counts));
        add("XRes", "XRev", Conv::D);
        add("YRes", "YRev", Conv::D);
        m.append(special(ChannelMap));
        add("RgSensorType", "SensorType", Conv::I);
        for (const auto &e : AdEdits)
            add(e[0], e[1], Conv::D);
        add("EdtBaseline", "Baseline", Conv::D);
        add("ChkSelfDefineBaseline", "SelfDefineBaseline", Conv::C);
        m.append(special(BaselineDetail));
        add("EdtFirstTapDebounce", "FirstTapDebounce", Conv::D);
        m.append(special(SensorType));
        add("CbDiamondBorder", "DiamondBorder", Conv::I);
        add("ChkEnableProximity", "EnableProximity", Conv::C);
        add("ChkSelfDefineBorder", "SelfDefineExp", Conv::C);
        // Exp0..Exp15 use the same name for control and field, while Temp1..Temp32 map to
        // Temperature1..Temperature32.
        for (int i = 0; i < 16; ++i)
            m.append({numbered("Exp", i), numbered("Exp", i), Conv::D});
        for (int i = 1; i <= 32; ++i)
            m.append({numbered("Temp", i), numbered("Temperature", i), Conv::D});
        for (const auto &e : PointEdits)
            add(e[0], e[1], Conv::D);
        add("EdtRange1", "Range1", Conv::R);
        add("EdtRange2", "Range2", Conv::R);
        add("EdtRate", "Rate", Conv::D);
        add("P13", "F1", Conv::H);
        add("P24", "F2", Conv::H);
        add("GainCB", "Gain", Conv::I);
        add("RadioProduct2", "Type", Conv::I);
        add("RadioInterface2", "Interface", Conv::I);
        add("RadioScan2", "Scan", Conv::I);
        add("ProtocolCB", "Protocol", Conv::I);
        add("RadioOutput2", "Output", Conv::I);
        add("EdtWFR", "Wfr", Conv::D);
        add("EdtDFR", "Dfr", Conv::H);
        add("CbDFOR", "Dfor", Conv::I);
        add("CbIRFR", "Irfr", Conv::I);
        add("ChkKeyHighPriority", "Wp", Conv::C);
        add("RadioKey", "Key", Conv::I);
        add("RadioScale", "Border", Conv::I);
        add("EdtI2CAddr", "I2CAddr", Conv::H);
        add("ChkAssignFW", "AssignFW", Conv::C);
        add("EdtAssignFW", "FwName", Conv::T);
        add("EdtVersion", "FwVersion", Conv::T);
        // Five radio and edit pairs, from the empty prefix to "MT": the radio is stored as an
        // index, the file name as text.
        for (const auto &pair : CountVerifyPairs) {
            m.append({radioCountVerify(pair[0]), QLatin1String(pair[1]), Conv::I});
            m.append({edtCountVerify(pair[0]), QLatin1String(pair[2]), Conv::T});
        }
        add("ChkFW_Autotune", "FWAutotune", Conv::C);
        add("EdtDiameter", "Diameter", Conv::D);
        add("EdtCap", "Capacity", Conv::D);
        add("EdtQuickWakeUp", "QuickWakeUp", Conv::D);
        add("ChkAssignAutotune", "AssignAutotune", Conv::C);
        add("EdtAssignAutotune", "AutotuneName", Conv::T);
        add("RadioPackage", "Package", Conv::I);
        add("ChkVersion", "CheckVersion", Conv::C);
        add("ChkWriteAutotuneOnly", "WriteAutotuneOnly", Conv::C);
        add("ChkWriteSBJ", "WriteSBJ", Conv::C);
        add("ChkWriteTuneLog", "WriteTuneLog", Conv::C);
        add("ChkSTBrokenTest", "STBrokenTest", Conv::C);
        // Appends three consecutive TestEdits entries starting at from, so the three calls below
        // place the test edits between the flag boxes.
        const auto tests = [&](int from) {
            for (int i = from; i < from + 3; ++i)
                m.append({QLatin1String("Edt") + QLatin1String(TestEdits[i]),
                          QLatin1String(TestEdits[i]), Conv::D});
        };
        tests(0);
        // Each tick runs the FPC-test interlock, in this order.
        for (const char *flag : {"FTI2CTest", "FTOpenTest", "FTCloseTest", "BTBrokenTest"})
            m.append({QLatin1String("Chk") + QLatin1String(flag), QLatin1String(flag), Conv::C});
        tests(3);
        add("ChkMTBrokenTest", "MTBrokenTest", Conv::C);
        add("ChkMTDrawTest", "MTDrawTest", Conv::C);
        tests(6);
        m.append(special(Memo));
        add("CbFrameRate", "FrameRate", Conv::I);
        add("chkKeyOnFPC", "KeyOnFPC", Conv::C);
        add("EdtLotNumber", "LotNumber", Conv::D);
        add("ChkSTWriteAutotune", "STWriteAutotune", Conv::C);
        add("ChkBTWriteAutotune", "BTWriteAutotune", Conv::C);
        add("ChkMTWriteAutotune", "MTWriteAutotune", Conv::C);
        add("RGBrokenTestSensor", "BrokenTestSensor", Conv::I);
        return m;
    }();
    return maps;
}

const ProfileKey &keyOf(const QString &field)
{
    const ProfileKey *k = findProfileKey(field);
    Q_ASSERT(k);
    return *k;
}

} // namespace

// Emits one assignment for each plain entry and several for each Special step, in table order.
QList<ControlAssignment> profileAssignments(const PanelProfile &p)
{
    QList<ControlAssignment> out;
    const auto text = [&](const QString &control, const QString &v) {
        out.append({control, ControlAssignment::Kind::Text, v});
    };
    const auto tick = [&](const QString &control, bool v) {
        out.append({control, ControlAssignment::Kind::Tick, {}, v});
    };
    const auto index = [&](const QString &control, int v) {
        out.append({control, ControlAssignment::Kind::Index, {}, false, v});
    };
    const auto decimal = [&](const char *control, const char *field) {
        text(QLatin1String(control), QString::number(key(field).number(p)));
    };
    const PanelCfg &cfg = p.PanelCfg;
    // Counts come from the stored configuration, not from controls, and decide which slice of the
    // channel map each part's edits show.
    const int xch = cfg.XCh(), ych = cfg.YCh(), kch = cfg.KCh();
    for (const FieldMap &m : fieldMaps()) {
        switch (m.conv) {
        case Conv::D:
            text(m.control, QString::number(keyOf(m.field).number(p)));
            break;
        case Conv::H:
            // Lowercase hex after the prefix: 255 gives "0xff".
            text(m.control, QStringLiteral("0x") + QString::number(keyOf(m.field).number(p), 16));
            break;
        case Conv::C:
            // Any nonzero stored value ticks the box.
            tick(m.control, keyOf(m.field).number(p) != 0);
            break;
        case Conv::I:
            // The stored value is used directly as the item index.
            index(m.control, int(keyOf(m.field).number(p)));
            break;
        case Conv::T:
            text(m.control, keyOf(m.field).text(p));
            break;
        case Conv::R:
            // Shown in shortest form, so a stored 8.3f reads "8.3", not a long double expansion.
            text(m.control, formatReal32(keyOf(m.field).real(p)));
            break;
        case Conv::Special:
            switch (m.step) {
            case Counts:
                for (const ChannelPart &part : ChannelParts)
                    decimal(part.control, part.control);
                break;
            case ChannelMap: {
                // Entries past the 32 of the map have nothing to show.
                const auto entry = [&](int at) {
                    return QString::number(at < CfgAt::ChannelCount ? cfg.channel(at) : 0);
                };
                const QString zero = QStringLiteral("0");
                // With XCh 3 and YCh 2, Edt_X0..2 show map entries 0..2 and Edt_Y0..1 show entries
                // 3..4; every other X and Y edit shows "0".
                for (int i = 0; i < 20; ++i)
                    text(numbered("Edt_X", i), i < xch ? entry(i) : zero);
                for (int j = 0; j < 20; ++j)
                    text(numbered("Edt_Y", j), j < ych ? entry(xch + j) : zero);
                for (int k = 0; k < 28; ++k)
                    text(numbered("Edt_K", k), k < kch ? entry(xch + ych + k) : zero);
                break;
            }
            case BaselineDetail:
                for (const auto &e : BaselineDetailEdits)
                    decimal(e[0], e[1]);
                break;
            case SensorType:
                // Only the selected type's controls; the other type's keep their text.
                if (p.DeviceCfg.SensorType == 1) {
                    for (const auto &e : BarEdits)
                        decimal(e[0], e[1]);
                    tick(QStringLiteral("ChkXYExchange"),
                         cfg.bits(CfgAt::ModeBits, CfgBit::XYExchange));
                    for (const auto &e : BarBorders)
                        index(QLatin1String(e[0]), int(key(e[1]).number(p)));
                    // A stored offset byte of 16 selects item 0 and any other value selects item
                    // 1, matching CollectProfile, which writes 16 or 10.
                    index(QStringLiteral("CbXOffset"),
                          cfg.byte(CfgAt::BorderOffsetX) == 16 ? 0 : 1);
                    index(QStringLiteral("CbYOffset"),
                          cfg.byte(CfgAt::BorderOffsetY) == 16 ? 0 : 1);
                } else {
                    // Outside the Bar type the exchange box is shown unticked, whatever the stored
                    // bit.
                    tick(QStringLiteral("ChkXYExchange"), false);
                    for (const auto &e : DiamondFields)
                        decimal(e[0], e[1]);
                }
                break;
            case Memo:
                // Stored CR LF breaks become single LFs, and a break at the very end is dropped.
                text(QStringLiteral("Memo"), memoLines(p.DeviceCfg.Memo).join(QLatin1Char('\n')));
                break;
            }
            break;
        }
    }
    return out;
}

// Every check runs before the first write, so a refused save leaves record untouched. The counts
// read here are reused by the Counts and ChannelMap steps rather than read again.
QString CollectProfile(const ControlValues &c, PanelProfile &record)
{
    // 1. Counts first: an unreadable one stops before any message.
    int32_t counts[3];
    // A count edit that is no integer throws here, before any message can be returned.
    for (int i = 0; i < 3; ++i)
        counts[i] = c.number(QLatin1String(ChannelParts[i].control));
    // Summed in 64 bits so large counts cannot wrap past the check: 20 + 10 + 5 = 35 is refused.
    // The per-part loop below compares as unsigned, so a negative count such as -1 (4294967295) is
    // refused as well.
    if (qint64(counts[0]) + counts[1] + counts[2] > 32)
        return QStringLiteral("Total channel number is over 32");
    // A count its part has no room for would read edits that do not exist.
    for (int i = 0; i < 3; ++i)
        if (uint32_t(counts[i]) > uint32_t(ChannelParts[i].edits))
            return QLatin1String(ChannelParts[i].message);
    // 2. Files the ticked options need.
    if (c.ticked(QStringLiteral("ChkAssignFW")) && c.text(QStringLiteral("EdtAssignFW")).isEmpty())
        return QStringLiteral("Touch Firmware not assign");
    // Only a ticked box needs its file name; an unticked box accepts an empty edit.
    if (c.ticked(QStringLiteral("ChkAssignAutotune")) &&
        c.text(QStringLiteral("EdtAssignAutotune")).isEmpty())
        return QStringLiteral("Autotune Firmware not assign");
    static const char *const countMessages[5] = {
        "Setting Self-define Count file not assign",
        "Sensor Test Self-define Count file not assign",
        "FPC Test Self-define Count file not assign",
        "Bonding Test Self-define Count file not assign",
        "Module Test Self-define Count file not assign",
    };
    // A radio at index 1 requires its file-name edit to be filled. The first failing pair in
    // CountVerifyPairs order chooses the message.
    for (int i = 0; i < 5; ++i)
        if (c.index(radioCountVerify(CountVerifyPairs[i][0])) == 1 &&
            c.text(edtCountVerify(CountVerifyPairs[i][0])).isEmpty())
            return QLatin1String(countMessages[i]);

    // 3. Controls into the record.
    PanelProfile &p = record;
    PanelCfg &cfg = p.PanelCfg;
    const auto decimal = [&](const char *control, const char *field) {
        key(field).setNumber(p, c.number(QLatin1String(control)));
    };
    // The same order as profileAssignments, so the Special steps see the fields collected before
    // them.
    for (const FieldMap &m : fieldMaps()) {
        switch (m.conv) {
        case Conv::D:
        case Conv::H: // the integer parse reads "0x" too
            keyOf(m.field).setNumber(p, c.number(m.control));
            break;
        case Conv::C:
            // A tick stores 1 and no tick stores 0.
            keyOf(m.field).setNumber(p, c.ticked(m.control));
            break;
        case Conv::I:
            // An unselected list keeps the stored value rather than storing -1.
            if (const int i = c.index(m.control); i >= 0)
                keyOf(m.field).setNumber(p, i);
            break;
        case Conv::T:
            keyOf(m.field).setText(p, c.text(m.control));
            break;
        case Conv::R:
            // Narrowed to float before storing, so the field holds the nearest 32-bit real to the
            // typed text.
            keyOf(m.field).setReal(p, float(parseReal(c.text(m.control))));
            break;
        case Conv::Special:
            switch (m.step) {
            case Counts:
                // Stores the validated counts, not a fresh read of the edits.
                for (int i = 0; i < 3; ++i)
                    key(ChannelParts[i].control).setNumber(p, counts[i]);
                break;
            case ChannelMap: {
                const int xch = counts[0], ych = counts[1], kch = counts[2];
                // Fills every map entry: with X 3, Y 2 and K 1, entry 4 reads Edt_Y1, entry 5
                // reads Edt_K0, and entries 6 onward become 0.
                for (int at = 0; at < CfgAt::ChannelCount; ++at) {
                    int32_t v = 0;
                    if (at < xch)
                        v = c.number(numbered("Edt_X", at));
                    else if (at < xch + ych)
                        v = c.number(numbered("Edt_Y", at - xch));
                    else if (at < xch + ych + kch)
                        v = c.number(numbered("Edt_K", at - xch - ych));
                    // Kept to 8 bits, so 300 is stored as 44.
                    cfg.setChannel(at, uint8_t(v));
                }
                break;
            }
            case BaselineDetail:
                // Runs after Baseline and its box were collected.
                if (c.ticked(QStringLiteral("ChkSelfDefineBaseline"))) {
                    for (const auto &e : BaselineDetailEdits)
                        decimal(e[0], e[1]);
                } else {
                    // Baseline is read back as collected and taken as 16-bit unsigned. With 1000,
                    // the six fields become 1000, 1000, 888, 1088, 1000 and 1064.
                    const int b = uint16_t(p.DeviceCfg.Baseline);
                    const int derived[6] = {b, b, b - 112, b + 88, b, b + 64};
                    for (int i = 0; i < 6; ++i)
                        key(BaselineDetailEdits[i][1]).setNumber(p, uint16_t(derived[i]));
                }
                break;
            case SensorType:
                // Either type keeps the exchange tick; each collects only its own fields.
                key("XYExchange").setNumber(p, c.ticked(QStringLiteral("ChkXYExchange")));
                if (p.DeviceCfg.SensorType == 1) {
                    for (const auto &e : BarEdits)
                        decimal(e[0], e[1]);
                    for (const auto &e : BarBorders)
                        if (const int i = c.index(QLatin1String(e[0])); i >= 0)
                            key(e[1]).setNumber(p, i);
                    // Item 0 stores 16; any other index, -1 included, stores 10.
                    cfg.setByte(CfgAt::BorderOffsetX,
                                c.index(QStringLiteral("CbXOffset")) == 0 ? 16 : 10);
                    cfg.setByte(CfgAt::BorderOffsetY,
                                c.index(QStringLiteral("CbYOffset")) == 0 ? 16 : 10);
                } else {
                    for (const auto &e : DiamondFields)
                        decimal(e[0], e[1]);
                }
                break;
            case Memo:
                // The memo's lines separated by CR LF.
                p.DeviceCfg.Memo = c.text(QStringLiteral("Memo"))
                                       .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
                break;
            }
            break;
        }
    }
    // An empty text means every field was copied.
    return {};
}

} // namespace qvx::profiles
