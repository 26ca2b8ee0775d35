#pragma once

#include "bridge/link.h"
#include "moduledata/tuneblock.h"
#include "station/runtypes.h"

#include <QString>

namespace qvx::platform {
class Clock;
} // namespace qvx::platform

namespace qvx::station {

class MessageLog;
class RegisterCommands;
using bridge::Link;
using moduledata::TuneBlockA;
using moduledata::TuneBlockB;

// What the tune read-back needs besides the link and the blocks.
struct TuneReadEnv {
    RegisterCommands &regs;
    platform::Clock &clock;
    MessageLog &log;
    TestMode mode = TestMode::None; // FPC Test skips block B; Panel Config. keeps "readtune.dbg"
    QString debugDir;
};

namespace TuneRead {
// Busy status answers tolerated while the tune runs; one more is a time-out.
constexpr int BusyPolls = 1000;
constexpr int PollPauseMs = 100;
constexpr int BlockBytes = 256;
} // namespace TuneRead

// Waits for the controller's self-tune to end, then reads block A (controller
// memory 0x000-0x1FF) and, except in FPC Test, block B (0x200-0x3FF) through
// the page-2 memory window. The caller clears both blocks first; what was read
// before a failure stays in them. The report page is left at 2.
bool ReadTuneDataFromRam(Link *dev, TuneBlockA &blockA, TuneBlockB &blockB, const TuneReadEnv &env);

} // namespace qvx::station
