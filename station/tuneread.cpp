#include "station/tuneread.h"

#include "bridge/link.h"
#include "moduledata/tuneblock.h"
#include "platform/clock.h"
#include "platform/datafile.h"
#include "station/messagelog.h"
#include "station/pump.h"
#include "station/registercommands.h"

#include <QDir>
using namespace qvx::platform;

namespace qvx::station {

using moduledata::TuneBlockBytes;

namespace {

// The four window reads in order; the memo and run log texts of a failure
// differ only for the first half of block B.
struct BlockRead {
    int address;
    bool blockB;
    const char *memo;
    const char *runLog;
};

constexpr BlockRead kBlockReads[] = {
    {0x000, false, "Read 0x0000~0x00ff data from flash fail",
     "Read 0x0000~0x00ff data from flash fail"},
    {0x100, false, "Read 0x0100~0x01ff data from flash fail",
     "Read 0x0100~0x01ff data from flash fail"},
    {0x200, true, "Read 0x0200~0x02ff data from ram fail",
     "Read 0x0200~0x02ff data from flash fail"},
    {0x300, true, "Read 0x0300~0x03ff data from flash fail",
     "Read 0x0300~0x03ff data from flash fail"},
};

static_assert(2 * TuneRead::BlockBytes == TuneBlockBytes::Size);

// True when the tune ended (ready, or done without mutual sensing).
bool waitForTune(Link *dev, const TuneReadEnv &env)
{
    int busy = 0;
    for (;;) {
        const TuneStatus status = env.regs.ReadTuneStatus(dev);
        env.clock.sleepMs(TuneRead::PollPauseMs);
        PumpMessages();
        if (status == TuneStatus::Busy && ++busy <= TuneRead::BusyPolls)
            continue;
        if (status == TuneStatus::Ready || status == TuneStatus::NoMutual)
            return true;
        env.log.addAndLog(status == TuneStatus::Error ? QStringLiteral("Read tune process error")
                                                      : QStringLiteral("Tune process time out"));
        return false;
    }
}

} // namespace

bool ReadTuneDataFromRam(Link *dev, TuneBlockA &blockA, TuneBlockB &blockB, const TuneReadEnv &env)
{
    if (!waitForTune(dev, env))
        return false;
    if (!dev)
        return false;
    // The window stays on page 2 until the last block is in; no other
    // exchange may move it in between.
    auto exchange = dev->exchange();
    if (!env.regs.SetReportPage(dev, 2))
        return false;
    for (const BlockRead &read : kBlockReads) {
        if (read.blockB && env.mode == TestMode::FpcTest)
            break;
        quint8 bytes[TuneRead::BlockBytes] = {};
        if (!env.regs.ReadDataBlock(dev, bytes, read.address, TuneRead::BlockBytes)) {
            env.log.add(QLatin1String(read.memo));
            env.log.WriteLog(QLatin1String(read.runLog));
            return false;
        }
        TuneBlockBytes &block = read.blockB ? static_cast<TuneBlockBytes &>(blockB) : blockA;
        block.assign(read.address % TuneBlockBytes::Size,
                     QByteArrayView(bytes, TuneRead::BlockBytes));
    }
    if (env.mode == TestMode::PanelConfig &&
        writeWholeFile(QDir(env.debugDir).filePath(QStringLiteral("readtune.dbg")),
                       blockA.toByteArray())
            .isEmpty())
        env.log.WriteLog(QStringLiteral("Write readtune.dbg"));
    return true;
}

} // namespace qvx::station
