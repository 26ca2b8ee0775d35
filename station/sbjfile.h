#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvx {

class Clock;
class MessageLog;
class Prompts;
class TuneBlockA;
class TuneBlockB;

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

struct SbjWriteEnv {
    QString touchDir;
    QString touchFile; // the touch firmware's name in touchDir
    QString sbjDir;
    QString debugDir;
    Clock &clock;
    MessageLog &log;
    Prompts &prompts;
};

// Writes the result image of `slot` (0..3) into sbjDir and the same bytes to
// debugDir/"debug.sbj". False, with its messages, when the firmware is
// missing, unreadable or over 15 KB, or the image cannot be written; a failed
// "debug.sbj" is one memo line and does not fail the write.
bool WriteSbjFile(int slot, const TuneBlockA &blockA, const TuneBlockB &blockB,
                  const SbjWriteEnv &env);

} // namespace qvx
