#include "moduledata/firmwareheader.h"

namespace qvx::moduledata {

QString FirmwareHeader::versionText() const
{
    return QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0f);
}

std::optional<FirmwareHeader> readFirmwareHeader(const QByteArray &image)
{
    if (image.size() < FwHeaderAt::End)
        return std::nullopt;
    const auto byte = [&](int at) { return uint8_t(image[at]); };
    if (byte(FwHeaderAt::Tag) != 'S' || byte(FwHeaderAt::Tag + 1) != 'B' ||
        byte(FwHeaderAt::Tag + 2) != 'I' || byte(FwHeaderAt::Tag + 3) != 'C')
        return std::nullopt;
    const int r = FwHeaderAt::Revision;
    const uint32_t revision = uint32_t(byte(r)) << 24 | uint32_t(byte(r + 1)) << 16 |
                              uint32_t(byte(r + 2)) << 8 | uint32_t(byte(r + 3));
    return FirmwareHeader{byte(FwHeaderAt::Version), int32_t(revision)};
}

} // namespace qvx::moduledata
