#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace qvx::moduledata {

// The header near offset 1024 of every firmware image, and of the firmware
// part at the start of a result image.
namespace FwHeaderAt {
constexpr int Version = 1025;  // high nibble major, low nibble minor
constexpr int Tag = 1028;      // 'S' 'B' 'I' 'C'
constexpr int Revision = 1032; // 32-bit, big-endian
constexpr int End = 1036;
} // namespace FwHeaderAt

struct FirmwareHeader {
    uint8_t version = 0;
    int32_t revision = 0;

    // "major.minor", e.g. 0x12 -> "1.2".
    QString versionText() const;
};

// The revision field as it stands, tag or not; 0 when the image is too short.
int32_t readFirmwareRevision(const QByteArray &image);

// nullopt when the image is too short for the header or lacks the tag.
std::optional<FirmwareHeader> readFirmwareHeader(const QByteArray &image);

} // namespace qvx::moduledata
