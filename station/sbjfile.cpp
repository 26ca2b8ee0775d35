#include "station/sbjfile.h"

#include "platform/clock.h"
#include "platform/datafile.h"
#include "platform/prompts.h"
#include "station/messagelog.h"
#include "station/tuneblock.h"

#include <QDir>
#include <QFile>

namespace qvx {

static_assert(SbjImage::BlockBAt == SbjImage::FirmwareSize);
static_assert(SbjImage::BlockAAt + TuneBlockA::Size == SbjImage::Size);

QString SbjFileName(int slot, const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::asprintf("device%d_%02d%02d_%02d%02d%02d.sbj", slot + 1, d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

QByteArray BuildSbjImage(const QByteArray &firmware, const TuneBlockA &blockA,
                         const TuneBlockB &blockB)
{
    Q_ASSERT(firmware.size() <= SbjImage::FirmwareSize);
    QByteArray image = firmware.left(SbjImage::FirmwareSize);
    image.append(SbjImage::FirmwareSize - image.size(), '\0');
    image += blockB.toByteArray();
    image += blockA.toByteArray();
    return image;
}

bool WriteSbjFile(int slot, const TuneBlockA &blockA, const TuneBlockB &blockB,
                  const SbjWriteEnv &env)
{
    // The same lookup the firmware write used, so the image holds the firmware
    // that went into the module.
    const QString firmwarePath = findDataFile(env.touchDir, env.touchFile);
    if (firmwarePath.isEmpty()) {
        const QString text = env.touchFile + QStringLiteral(" not found");
        env.prompts.message(text);
        env.log.WriteLog(text);
        return false;
    }
    QFile firmwareFile(firmwarePath);
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        env.log.addAndLog(QStringLiteral("Open ") + firmwarePath + QStringLiteral("fail"));
        return false;
    }
    if (firmwareFile.size() > SbjImage::FirmwareSize) {
        env.log.addAndLog(env.touchFile + QStringLiteral(" size is over 15K"));
        return false;
    }
    const QByteArray firmware = firmwareFile.read(SbjImage::FirmwareSize);
    firmwareFile.close();

    const QByteArray image = BuildSbjImage(firmware, blockA, blockB);
    const QString name = SbjFileName(slot, env.clock.now());
    if (!writeWholeFile(QDir(env.sbjDir).filePath(name), image).isEmpty()) {
        env.log.addAndLog(QStringLiteral("Write SBJ file fail"));
        return false;
    }
    env.log.WriteLog(QStringLiteral("Write SBJ file"));
    if (!writeWholeFile(QDir(env.debugDir).filePath(QStringLiteral("debug.sbj")), image).isEmpty())
        env.log.add(QStringLiteral("Copy debug.sbj fail"));
    return true;
}

} // namespace qvx
