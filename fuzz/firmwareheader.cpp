// The firmware header of an image file: found only with its tag, and its
// fields read from the places the header gives them.

#include "moduledata/firmwareheader.h"

#include "fuzz/fuzzing.h"
#include <QStringList>

using namespace qvx;
using namespace qvx::moduledata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image = qvxfuzz::bytes(data, size);
    const std::optional<FirmwareHeader> header = readFirmwareHeader(image);
    const bool tagged = image.size() >= FwHeaderAt::End &&
                        image.mid(FwHeaderAt::Tag, 4) == QByteArrayLiteral("SBIC");
    FUZZ_CHECK(header.has_value() == tagged);
    if (!header)
        return 0;
    FUZZ_CHECK(header->version == uint8_t(image[FwHeaderAt::Version]));
    const auto at = [&](int i) { return uint32_t(uint8_t(image[FwHeaderAt::Revision + i])); };
    FUZZ_CHECK(uint32_t(header->revision) == (at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3)));
    const QStringList parts = header->versionText().split(QLatin1Char('.'));
    FUZZ_CHECK(parts.size() == 2);
    FUZZ_CHECK(parts[0].toInt() == header->version >> 4 &&
               parts[1].toInt() == (header->version & 15));
    return 0;
}
