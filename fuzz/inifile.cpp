// INI files and the count-range files kept in them: any file reads, keeps
// every byte as read, and one channel's range written into it reads back
// while every other value stays as it was, whatever else the file holds.

#include "platform/inifile.h"
#include "fuzz/fuzzing.h"
#include "moduledata/countrange.h"
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::moduledata;

namespace {

// The four fields of a channel in key order, with the table each fills.
constexpr CountFile::Field kFields[] = {CountFile::M1Min, CountFile::M1Max, CountFile::M2Min,
                                        CountFile::M2Max};
constexpr std::array<uint8_t, CountRange::Channels> CountRange::*kTables[] = {
    &CountRange::m1_min, &CountRange::m1_max, &CountRange::m2_min, &CountRange::m2_max};

// A channel and its four values drawn from the input itself; any integer,
// of which the range keeps the low byte.
struct Edit {
    int channel = 0;
    int32_t values[4] = {};
};

Edit editFrom(const QByteArray &content)
{
    uint32_t h = 2166136261u;
    for (const char c : content)
        h = (h ^ uint8_t(c)) * 16777619u;
    Edit e;
    e.channel = int(h % CountRange::Channels);
    for (int32_t &v : e.values) {
        h = h * 1664525u + 1013904223u;
        v = int32_t(h) >> (h % 24);
    }
    return e;
}

IniFile writeEdit(const QString &path, const Edit &e)
{
    IniFile ini(path);
    for (int f = 0; f < 4; ++f)
        ini.writeInteger(CountFile::Section, CountFile::key(e.channel, kFields[f]), e.values[f]);
    return ini;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = qvxfuzz::bytes(data, size);
    const QString path = qvxfuzz::scratchFile(QStringLiteral("range.cnt"));
    qvxfuzz::writeScratch(path, content);

    {
        const IniFile ini(path);
        FUZZ_CHECK(!ini.readFailed());
        FUZZ_CHECK(ini.bytes() == content);
    }
    CountRange before;
    FUZZ_CHECK(LoadCountRange(path, before));

    const Edit edit = editFrom(content);
    IniFile edited = writeEdit(path, edit);
    FUZZ_CHECK(edited.save());
    CountRange after;
    FUZZ_CHECK(LoadCountRange(path, after));
    CountRange expected = before;
    for (int f = 0; f < 4; ++f)
        (expected.*kTables[f])[size_t(edit.channel)] = uint8_t(edit.values[f] & 0xff);
    FUZZ_CHECK(after == expected);

    // Writing the same values again changes no byte.
    FUZZ_CHECK(writeEdit(path, edit).bytes() == edited.bytes());
    return 0;
}
