/*
 * Writes editor values to outside files and into a module's parameter block. ExportIQCFile reads
 * every control first, then fills an INI file's Global, Channel, Baseline and count sections,
 * taking per-channel limits from a self-defined count file when one is selected.
 * ConvertOldCountFile rewrites a count file's per-channel min and max keys into the four-field
 * form. PatchParameterBlock writes edit values into a copy of a DeviceConfig and hands it back
 * only after every read has succeeded. Failed saves are reported through Prompts.
 */
#include "profiles/editoroutputs.h"

#include "moduledata/countrange.h"
#include "platform/datafile.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "platform/prompts.h"

#include <QFileInfo>
#include <array>

using namespace qvx::platform;
using qvx::moduledata::CountFile::key;
namespace CountFile = qvx::moduledata::CountFile;

namespace qvx::profiles {
namespace {

// A resolution of 0 stands for the channel count times 32.
int32_t resolution(const ControlValues &c, const char *res, const char *count)
{
    // An XRes of 0 with an XCh of 15 gives 480.
    const int32_t v = c.number(QLatin1String(res));
    return v == 0 ? c.number(QLatin1String(count)) * 32 : v;
}

// Reports the failure and passes the save result on, so callers can return it directly.
bool saveIni(IniFile &ini, Prompts &prompts)
{
    if (ini.save())
        return true;
    prompts.message(QStringLiteral("Cannot write ") + ini.path());
    return false;
}

// Fields and Defaults are parallel: Defaults[f] is the fallback for Fields[f].
constexpr std::array<CountFile::Field, 4> Fields = {CountFile::M1Min, CountFile::M1Max,
                                                    CountFile::M2Min, CountFile::M2Max};
constexpr int Defaults[4] = {CountFile::MinDefault, CountFile::MaxDefault, CountFile::MinDefault,
                             CountFile::MaxDefault};

} // namespace

bool ExportIQCFile(const ControlValues &c, const QString &path, const QString &countDir,
                   Prompts &prompts)
{
    // Every number is read before anything is written, so a text that is
    // no number leaves the file as it was.
    const bool checkVer = c.ticked(QStringLiteral("ChkVersion"));
    const int32_t i2c = c.number(QStringLiteral("EdtI2CAddr"));
    const int32_t x = c.number(QStringLiteral("XCh")), y = c.number(QStringLiteral("YCh")),
                  k = c.number(QStringLiteral("KCh"));
    int32_t xres = resolution(c, "XRes", "XCh"), yres = resolution(c, "YRes", "YCh");
    // The exchange tick swaps the written resolutions only when RgSensorType is item 1, the type
    // whose Bar controls are used.
    if (c.ticked(QStringLiteral("ChkXYExchange")) && c.index(QStringLiteral("RgSensorType")) == 1)
        std::swap(xres, yres);
    // With a self-defined baseline the offset threshold serves as the centre. Min and Max are
    // written 100 on either side, so 1000 gives 900 and 1100.
    const int32_t b =
        c.number(c.ticked(QStringLiteral("ChkSelfDefineBaseline")) ? QStringLiteral("EdtOffsetTh")
                                                                   : QStringLiteral("EdtBaseline"));
    // Written as SelfdefCnt; a value of 1 takes the limits below from the named count file.
    const int selfDefined = c.index(QStringLiteral("RadioMTCountVerify"));

    IniFile ini(path);
    const QString global = QStringLiteral("Global"), channel = QStringLiteral("Channel"),
                  baseline = QStringLiteral("Baseline");
    ini.writeString(global, QStringLiteral("Project"), c.text(QStringLiteral("ProfileCB")));
    ini.writeString(global, QStringLiteral("CheckVer"), QLatin1String(checkVer ? "1" : "0"));
    // Version is written only when version checking is ticked.
    if (checkVer)
        ini.writeString(global, QStringLiteral("Version"), c.text(QStringLiteral("EdtVersion")));
    ini.writeInteger(global, QStringLiteral("I2CAddress"), i2c);
    ini.writeInteger(channel, QStringLiteral("X"), x);
    ini.writeInteger(channel, QStringLiteral("Y"), y);
    ini.writeInteger(channel, QStringLiteral("K"), k);
    ini.writeInteger(channel, QStringLiteral("XRes"), xres);
    ini.writeInteger(channel, QStringLiteral("YRes"), yres);
    ini.writeInteger(baseline, QStringLiteral("Min"), b - 100);
    ini.writeInteger(baseline, QStringLiteral("Max"), b + 100);
    ini.writeInteger(CountFile::Section, QStringLiteral("SelfdefCnt"), selfDefined);

    // Channels at or past total get -1 in every field: with X 10, Y 8 and K 4, channels 0-21 get
    // limits and 22-31 get -1.
    const qint64 total = qint64(x) + y + k;
    // Filled with the defaults, which are used as they are when no count file is selected.
    std::array<std::array<int32_t, 4>, 32> values;
    for (auto &v : values)
        std::copy(std::begin(Defaults), std::end(Defaults), v.begin());
    if (selfDefined == 1) {
        // The name is looked up inside the count folder only.
        const QString countPath =
            findDataFile(countDir, c.text(QStringLiteral("EdtMTCountVerify")));
        // The INI is still saved before failing, so it keeps its Global, Channel and Baseline
        // entries but gets no per-channel limits.
        if (countPath.isEmpty()) {
            prompts.message(QStringLiteral("Count file not exists"));
            saveIni(ini, prompts);
            return false;
        }
        const IniFile counts(countPath);
        for (int i = 0; i < 32; ++i)
            for (int f = 0; f < 4; ++f)
                values[size_t(i)][size_t(f)] =
                    counts.readInteger(CountFile::Section, key(i, Fields[size_t(f)]), Defaults[f]);
    }
    for (int i = 0; i < 32; ++i)
        for (int f = 0; f < 4; ++f)
            ini.writeInteger(CountFile::Section, key(i, Fields[size_t(f)]),
                             i < total ? values[size_t(i)][size_t(f)] : -1);
    return saveIni(ini, prompts);
}

bool ConvertOldCountFile(const QString &path, Prompts &prompts)
{
    // Refuses a path that is not an existing file before reading anything.
    if (!QFileInfo(path).isFile()) {
        prompts.message(QStringLiteral("Count file not exists"));
        return false;
    }
    IniFile ini(path);
    std::array<int32_t, 32> mins, maxs;
    for (int i = 0; i < 32; ++i) {
        mins[size_t(i)] =
            ini.readInteger(CountFile::Section, QString::number(i) + "_min", CountFile::MinDefault);
        maxs[size_t(i)] =
            ini.readInteger(CountFile::Section, QString::number(i) + "_max", CountFile::MaxDefault);
    }
    // Each old pair fills both sets: even f is a min field and odd f a max field, so 3_min fills
    // M1Min and M2Min of channel 3.
    for (int i = 0; i < 32; ++i)
        for (int f = 0; f < 4; ++f)
            ini.writeInteger(CountFile::Section, key(i, Fields[size_t(f)]),
                             f % 2 == 0 ? mins[size_t(i)] : maxs[size_t(i)]);
    return saveIni(ini, prompts);
}

void PatchParameterBlock(const ControlValues &c, DeviceConfig &block)
{
    // Patched into a copy so that a text that is no number changes nothing.
    DeviceConfig b = block;
    const auto put8 = [&](int at, int32_t v) { b[size_t(at)] = uint8_t(v); };
    // High byte first; the cast to uint32_t keeps a negative value's bits, so -1 writes 0xff,
    // 0xff.
    const auto put16 = [&](int at, int32_t v) {
        b[size_t(at)] = uint8_t(uint32_t(v) >> 8);
        b[size_t(at) + 1] = uint8_t(v);
    };
    const auto edit8 = [&](int at, const char *control) {
        put8(at, c.number(QLatin1String(control)));
    };
    // Sets or clears one bit of the mode byte, leaving its other bits as they were.
    const auto setBit = [&](int bit, bool on) {
        const uint8_t mask = uint8_t(1u << bit);
        b[CfgAt::ModeBits] = uint8_t(on ? b[CfgAt::ModeBits] | mask : b[CfgAt::ModeBits] & ~mask);
    };
    const auto index8 = [&](int at, const char *control) {
        // An unselected list leaves the module's byte as it is.
        const int i = c.index(QLatin1String(control));
        if (i >= 0)
            put8(at, i);
    };

    // Resolutions follow the same zero rule as the export.
    put16(CfgAt::XRev, resolution(c, "XRes", "XCh"));
    put16(CfgAt::YRev, resolution(c, "YRes", "YCh"));
    edit8(CfgAt::I2CAddr, "EdtI2CAddr");
    edit8(CfgAt::PointThShift, "Point_Th_Shift");
    edit8(CfgAt::PointThOffset, "Point_Th_Offset");
    edit8(CfgAt::DataThShiftK, "Point_Th_Shift_K");
    edit8(CfgAt::DataThOffsetK, "Point_Th_Offset_K");
    // Squares of 32-bit reals, as the configuration image holds them.
    const double r1 = float(parseReal(c.text(QStringLiteral("EdtRange1"))));
    const double r2 = float(parseReal(c.text(QStringLiteral("EdtRange2"))));
    put16(CfgAt::Range1Sq, truncLow16(r1 * r1));
    put16(CfgAt::Range2Sq, truncLow16(r2 * r2));
    edit8(CfgAt::Rate, "EdtRate");
    // Item 1 patches the Bar fields and the exchange bit; any other index, -1 included, patches
    // the Diamond fields and the proximity bit.
    if (c.index(QStringLiteral("RgSensorType")) == 1) {
        edit8(CfgAt::BarXRaw, "EdtXRaw");
        edit8(CfgAt::BarXRaw2Peak, "EdtXRaw2Peak");
        edit8(CfgAt::BarXDelta, "EdtXDelta");
        put16(CfgAt::BarYDelta2Peak, c.number(QStringLiteral("EdtYRaw2Peak")));
        edit8(CfgAt::DataThShiftY, "EdtYShift");
        edit8(CfgAt::DataThOffsetY, "EdtYOffset");
        setBit(CfgBit::XYExchange, c.ticked(QStringLiteral("ChkXYExchange")));
    } else {
        edit8(CfgAt::DataThShift, "Data_Th_Shift_X");
        edit8(CfgAt::DataThOffset, "Data_Th_Offset_X");
        edit8(CfgAt::DataThShiftY, "Data_Th_Shift_Y");
        edit8(CfgAt::DataThOffsetY, "Data_Th_Offset_Y");
        edit8(CfgAt::PeakShiftX, "EdtPeakShiftX");
        edit8(CfgAt::PeakOffsetX, "EdtPeakOffsetX");
        edit8(CfgAt::PeakShiftY, "EdtPeakShiftY");
        edit8(CfgAt::PeakOffsetY, "EdtPeakOffsetY");
        edit8(CfgAt::MutualShift, "EdtMutualShift");
        edit8(CfgAt::MutualOffset, "EdtMutualOffset");
        setBit(CfgBit::EnableProximity, c.ticked(QStringLiteral("ChkEnableProximity")));
    }
    edit8(CfgAt::NormalBaselineThldPercent, "EdtNBTP");
    edit8(CfgAt::NormalBaselineThldStddev, "EdtNBTS");
    edit8(CfgAt::UnsureRange, "EdtRange");
    edit8(CfgAt::UnsureShare, "EdtShare");
    put16(CfgAt::UnsureBounce, c.number(QStringLiteral("EdtBounce")));
    edit8(CfgAt::Wfr, "EdtWFR");
    edit8(CfgAt::Dfr, "EdtDFR");
    index8(CfgAt::Dfor, "CbDFOR");
    index8(CfgAt::Irfr, "CbIRFR");
    setBit(CfgBit::Wp, c.ticked(QStringLiteral("ChkKeyHighPriority")));
    // The radio groups always hold an item here.
    setBit(CfgBit::Key, c.index(QStringLiteral("RadioKey")) == 1);
    setBit(CfgBit::Border, c.index(QStringLiteral("RadioScale")) == 1);
    edit8(CfgAt::QuickWakeUp, "EdtQuickWakeUp");
    index8(CfgAt::FrameRate, "CbFrameRate");
    // Reached only when no read threw, so the caller's block is replaced as a whole or not at all.
    block = b;
}

} // namespace qvx::profiles
