/*
 * Reads and writes the per-channel count ranges as integer keys of one INI section. Both
 * directions walk the 32 channels and, inside each, the four fields in the same order, with
 * table() picking the array of a field and key() naming its key from the channel and a field
 * suffix. Writing goes through writeKeys, whether to a file on disk or to bytes in memory.
 */
#include "moduledata/countrange.h"

#include "platform/inifile.h"
using namespace qvx::platform;

namespace qvx::moduledata {

namespace {

// The table of one field, const or not as the range is.
template <typename Range> auto &table(Range &range, CountFile::Field field)
{
    switch (field) {
    case CountFile::M1Min:
        return range.m1_min;
    case CountFile::M1Max:
        return range.m1_max;
    case CountFile::M2Min:
        return range.m2_min;
    case CountFile::M2Max:
        // M2Max falls through to the return after the switch, so every path returns a table; any
        // other field value also gets m2_max.
        break;
    }
    return range.m2_max;
}

constexpr CountFile::Field kFields[] = {CountFile::M1Min, CountFile::M1Max, CountFile::M2Min,
                                        CountFile::M2Max};

} // namespace

QString CountFile::key(int channel, Field field)
{
    static const char *const suffixes[] = {"_m1_min", "_m1_max", "_m2_min", "_m2_max"};
    // The suffixes are indexed by the Field value, so their order must match the enum.
    return QString::number(channel) + QLatin1String(suffixes[field]);
}

bool LoadCountRange(const QString &path, CountRange &range)
{
    const IniFile ini(path);
    if (ini.readFailed())
        return false;
    for (int c = 0; c < CountRange::Channels; ++c) {
        for (const auto field : kFields) {
            const bool isMin = field == CountFile::M1Min || field == CountFile::M2Min;
            const int32_t v =
                ini.readInteger(CountFile::Section, CountFile::key(c, field),
                                isMin ? CountFile::MinDefault : CountFile::MaxDefault);
            // Only the low byte is kept: 300 becomes 44.
            table(range, field)[size_t(c)] = uint8_t(v & 0xff);
        }
    }
    return true;
}

namespace {
void writeKeys(IniFile &ini, const CountRange &range, int channelCount)
{
    for (int c = 0; c < CountRange::Channels; ++c) {
        for (const auto field : kFields) {
            // Channels at or above channelCount are written as -1, which a later load turns into
            // 255.
            const int32_t v = c < channelCount ? table(range, field)[size_t(c)] : -1;
            ini.writeInteger(CountFile::Section, CountFile::key(c, field), v);
        }
    }
}
} // namespace

bool WriteCountRangeFile(const QString &path, const CountRange &range, int channelCount)
{
    IniFile ini(path);
    writeKeys(ini, range, channelCount);
    return ini.save();
}

QByteArray CountRangeFileBytes(const CountRange &range, int channelCount)
{
    // The path is empty here; only the content built in memory is returned, nothing is saved.
    IniFile ini{QString()};
    writeKeys(ini, range, channelCount);
    return ini.bytes();
}

} // namespace qvx::moduledata
