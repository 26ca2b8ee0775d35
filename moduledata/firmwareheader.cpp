/*
 * Reads the version byte and the big-endian revision from fixed offsets of a firmware image. A
 * header comes back only when the four tag bytes match, while the revision alone is read whatever
 * the tag holds.
 */
#include "moduledata/firmwareheader.h"

namespace qvx::moduledata {

QString FirmwareHeader::versionText() const
{
    return QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0f);
}

int32_t readFirmwareRevision(const QByteArray &image)
{
    if (image.size() < FwHeaderAt::End)
        return 0;
    const auto byte = [&](int at) { return uint32_t(uint8_t(image[at])); };
    const int r = FwHeaderAt::Revision;
    // Bytes 00 00 01 02 give 258; a first byte of 0x80 or more gives a negative revision.
    return int32_t(byte(r) << 24 | byte(r + 1) << 16 | byte(r + 2) << 8 | byte(r + 3));
}

std::optional<FirmwareHeader> readFirmwareHeader(const QByteArray &image)
{
    if (image.size() < FwHeaderAt::End)
        return std::nullopt;
    const auto byte = [&](int at) { return uint8_t(image[at]); };
    if (byte(FwHeaderAt::Tag) != 'S' || byte(FwHeaderAt::Tag + 1) != 'B' ||
        byte(FwHeaderAt::Tag + 2) != 'I' || byte(FwHeaderAt::Tag + 3) != 'C')
        return std::nullopt;
    return FirmwareHeader{byte(FwHeaderAt::Version), readFirmwareRevision(image)};
}

} // namespace qvx::moduledata
