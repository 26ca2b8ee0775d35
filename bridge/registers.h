#pragma once

#include "bridge/outcome.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <initializer_list>

namespace qvx::platform {
class Clock;
} // namespace qvx::platform

namespace qvx::bridge {

class Link;

enum class TuneStatus { Busy, Ready, TimeOut, Error, NoMutual };

// The controller's register commands through a bridge. Each takes a link
// (null when the slot is empty), never retries, and hands back its lines;
// operations made of several reports hold the link's exchange throughout.
class Registers {
public:
    // Wait limits of the reads: unexpected reports tolerated before the acknowledge.
    static constexpr int TuneStatusStrays = 1001;
    static constexpr int RegisterStrays = 2000;
    static constexpr int DataBlockStrays = 1001;
    static constexpr int DataBlockStraysAfterAck = 1000;

    explicit Registers(platform::Clock &clock) : m_clock(clock) {}

    // Target address = 2 x address (7-bit). Failure lines go to the memo.
    Outcome SetI2CAddress(Link *dev, int address);
    Outcome SetI2CReadAddress(Link *dev, int reg);
    // count 1 to 256.
    Outcome ReadRegister(Link *dev, quint8 *buffer, int count, int reg);
    Result<TuneStatus> ReadTuneStatus(Link *dev);
    // "Idle", "Power Down", "Power On" or "N/A"; the controller at address.
    Result<QString> ReadPowerStatus(Link *dev, int address);
    Outcome ResetDevice(Link *dev);
    Outcome SendIspReset(Link *dev);
    Outcome SetReportPage(Link *dev, int page);
    // mode 1 raw, 2 delta; enable 0 switches both off.
    Outcome SetDataOutput(Link *dev, int enable, int mode);
    // flag 1 writes 0x88, flag 0 writes 0xC8.
    Outcome WriteBeginTuneCommand(Link *dev, int flag);
    Outcome WritePowerCommand(Link *dev, int down);
    Outcome WriteIdleCommand(Link *dev, int idle);
    Outcome WriteProximityCommand(Link *dev, int on);
    Outcome SetBridgePower(Link *dev, int on);
    // Controller memory through the page-2 window; count 1 to 256.
    Outcome ReadDataBlock(Link *dev, quint8 *buffer, int address, int count);

private:
    // One 0x71 report writing data from reg on; at most five data bytes.
    bool writeRegisters(Link &dev, int reg, std::initializer_list<quint8> data, bool full = false);
    // Reads register 0x02 and writes back change(old).
    Outcome rewriteControl(Link *dev, const std::function<quint8(quint8)> &change,
                           const QString &writeFail, int pauseMs = 0);
    Outcome setControlBit(Link *dev, quint8 bit, bool set, const QString &writeFail);

    platform::Clock &m_clock;
};

} // namespace qvx::bridge
