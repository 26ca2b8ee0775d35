/*
 * Lays out result images as the firmware padded to FirmwareSize, then block B, then block A,
 * ending exactly at Size. The static asserts tie the offsets together, so a full-size image read
 * and built again gives the same bytes.
 */
#include "moduledata/sbjimage.h"

namespace qvx::moduledata {

static_assert(SbjImage::BlockBAt == SbjImage::FirmwareSize);
static_assert(SbjImage::BlockAAt + TuneBlockA::Size == SbjImage::Size);

QString SbjFileName(int slot, const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // The slot is shown counted from 1; the name carries month, day and time of day but no year.
    return QString::asprintf("device%d_%02d%02d_%02d%02d%02d.sbj", slot + 1, d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

QByteArray BuildSbjImage(const QByteArray &firmware, const TuneBlockA &blockA,
                         const TuneBlockB &blockB)
{
    Q_ASSERT(firmware.size() <= SbjImage::FirmwareSize);
    // A shorter firmware is padded with zeros up to block B.
    QByteArray image = firmware.left(SbjImage::FirmwareSize);
    image.append(SbjImage::FirmwareSize - image.size(), '\0');
    image += blockB.toByteArray();
    image += blockA.toByteArray();
    return image;
}

std::optional<SbjContents> ReadSbjImage(const QByteArray &image)
{
    // Any other size, a larger one included, is refused.
    if (image.size() != SbjImage::Size)
        return std::nullopt;
    SbjContents c;
    c.firmware = image.left(SbjImage::FirmwareSize);
    c.header = readFirmwareHeader(c.firmware);
    c.blockB.assign(0, QByteArrayView(image).sliced(SbjImage::BlockBAt, TuneBlockB::Size));
    c.blockA.assign(0, QByteArrayView(image).sliced(SbjImage::BlockAAt, TuneBlockA::Size));
    return c;
}

} // namespace qvx::moduledata
