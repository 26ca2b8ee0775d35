#pragma once

#include "moduledata/firmwareheader.h"
#include "moduledata/tuneblock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace qvx::moduledata {

// A result image: the touch firmware zero-padded to 15 KB, then tune block B,
// then tune block A, at the addresses they have in the controller's flash.
namespace SbjImage {
constexpr int Size = 16384, FirmwareSize = 15360, BlockBAt = 0x3C00, BlockAAt = 0x3E00;
} // namespace SbjImage

// "device<slot+1>_MMDD_hhmmss.sbj" for slot 0..3.
QString SbjFileName(int slot, const QDateTime &time);

// The image bytes; `firmware` holds at most SbjImage::FirmwareSize bytes.
QByteArray BuildSbjImage(const QByteArray &firmware, const TuneBlockA &blockA,
                         const TuneBlockB &blockB);

// What one result image holds.
struct SbjContents {
    QByteArray firmware; // SbjImage::FirmwareSize bytes, padding included
    std::optional<FirmwareHeader> header;
    TuneBlockA blockA;
    TuneBlockB blockB;
};

// nullopt unless the image is exactly SbjImage::Size bytes long.
std::optional<SbjContents> ReadSbjImage(const QByteArray &image);

} // namespace qvx::moduledata
