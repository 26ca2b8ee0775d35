/*
 * Builds a slot's result image from the touch firmware the run loaded and the two tune blocks. It
 * writes the image under a name made from the slot and the clock's time, then writes the same
 * bytes as debug.sbj. Each problem of the firmware image gives its own message, and nothing is
 * written when there is one.
 */
#include "station/sbjfile.h"

#include "platform/clock.h"
#include "platform/datafile.h"
#include "platform/prompts.h"
#include "station/messagelog.h"

#include <QDir>
using namespace qvx::platform;

namespace qvx::station {

using namespace moduledata;

bool WriteSbjFile(int slot, const TuneBlockA &blockA, const TuneBlockB &blockB,
                  const SbjWriteEnv &env, QString *written)
{
    // The firmware the run found, so the image holds what went into the module.
    const ImageFile &touch = env.touch;
    switch (touch.problem) {
    case ImageFile::Problem::None:
        break;
    // A refused name is reported just like a missing file: a prompt plus a WriteLog line, rather
    // than addAndLog.
    case ImageFile::Problem::BadName:
    case ImageFile::Problem::NotFound: {
        const QString text = touch.name + QStringLiteral(" not found");
        env.prompts.message(text);
        env.log.WriteLog(text);
        return false;
    }
    case ImageFile::Problem::OpenFailed:
        env.log.addAndLog(QStringLiteral("Open ") + touch.path + QStringLiteral("fail"));
        return false;
    case ImageFile::Problem::TooLarge:
        env.log.addAndLog(touch.name + QStringLiteral(" size is over 15K"));
        return false;
    }

    const QByteArray image = BuildSbjImage(touch.bytes, blockA, blockB);
    const QString name = SbjFileName(slot, env.clock.now());
    const QString path = QDir(env.sbjDir).filePath(name);
    if (!writeWholeFile(path, image).isEmpty()) {
        env.log.addAndLog(QStringLiteral("Write SBJ file fail"));
        return false;
    }
    // *written is set only once the image is on disk, so the caller's string stays as it was on
    // any failure.
    if (written)
        *written = path;
    env.log.WriteLog(QStringLiteral("Write SBJ file"));
    // The debug copy comes after the success has been logged. Its failure adds one memo line and
    // still returns true.
    if (!writeWholeFile(QDir(env.debugDir).filePath(QStringLiteral("debug.sbj")), image).isEmpty())
        env.log.add(QStringLiteral("Copy debug.sbj fail"));
    return true;
}

} // namespace qvx::station
