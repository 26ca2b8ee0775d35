/*
 * Reads each image file of a run into memory once, as an ImageFile that holds either its bytes or
 * the first problem met: a refused name, a missing file, an open or read error, or a size past its
 * limit. load takes the jump and loader images from the ISP folder under the loader limit, and the
 * two firmware images from their own folders under the firmware limit. Nothing is reported here,
 * so each later step decides what its image's problem means.
 */
#include "platform/datafile.h"
#include "station/runtypes.h"

#include <QFile>
using namespace qvx::platform;

namespace qvx::station {

namespace {

ImageFile readImage(const QString &folder, const QString &name, int limit)
{
    ImageFile image;
    image.name = name;
    // A stored name never reaches outside its folder.
    image.nameError = plainFileNameError(name);
    if (!image.nameError.isEmpty()) {
        image.problem = ImageFile::Problem::BadName;
        return image;
    }
    image.path = findDataFile(folder, name);
    if (image.path.isEmpty()) {
        image.problem = ImageFile::Problem::NotFound;
        return image;
    }
    QFile file(image.path);
    if (!file.open(QIODevice::ReadOnly)) {
        image.problem = ImageFile::Problem::OpenFailed;
        return image;
    }
    // One byte more than the limit tells an oversized file, whatever its size claims.
    image.bytes = file.read(limit + 1);
    // A read error is also marked OpenFailed. Otherwise, with LoaderLimit 512, a 513-byte read is
    // marked TooLarge and exactly 512 bytes stays usable.
    if (file.error() != QFileDevice::NoError)
        image.problem = ImageFile::Problem::OpenFailed;
    else if (image.bytes.size() > limit)
        image.problem = ImageFile::Problem::TooLarge;
    return image;
}

} // namespace

RunImages RunImages::load(const QString &ispDir, const QString &autotuneDir,
                          const QString &touchDir, const QString &autotuneFile,
                          const QString &touchFile)
{
    RunImages images;
    images.AutotuneFile = autotuneFile;
    images.TouchFile = touchFile;
    images.jump = readImage(ispDir, QStringLiteral("isp_jump.bin"), LoaderLimit);
    images.loader = readImage(ispDir, QStringLiteral("isp_i2c.bin"), LoaderLimit);
    images.autotune = readImage(autotuneDir, autotuneFile, FirmwareLimit);
    images.touch = readImage(touchDir, touchFile, FirmwareLimit);
    return images;
}

} // namespace qvx::station
