#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "moduledata/sbjimage.h"
#include "station/runtypes.h"

namespace qvx::platform {
class Clock;
class Prompts;
} // namespace qvx::platform

namespace qvx::station {

class MessageLog;
using moduledata::TuneBlockA;
using moduledata::TuneBlockB;

struct SbjWriteEnv {
    const ImageFile &touch; // the touch firmware as the run found it
    QString sbjDir;
    QString debugDir;
    platform::Clock &clock;
    MessageLog &log;
    platform::Prompts &prompts;
};

// Writes the result image of `slot` (0..3) into sbjDir and the same bytes to
// debugDir/"debug.sbj"; *written gets its path. False, with its messages, when the firmware is
// missing, unreadable or over 15 KB, or the image cannot be written; a failed
// "debug.sbj" is one memo line and does not fail the write.
bool WriteSbjFile(int slot, const TuneBlockA &blockA, const TuneBlockB &blockB,
                  const SbjWriteEnv &env, QString *written = nullptr);

} // namespace qvx::station
