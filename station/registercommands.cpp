#include "station/registercommands.h"

#include "platform/clock.h"
#include "profiles/panelprofile.h"
#include "station/bridgelink.h"
#include "station/messagelog.h"

#include <algorithm>

namespace qvx {

namespace {

constexpr int StatusReg = 0x01;
constexpr int ControlReg = 0x02;
constexpr int IdleReg = 0x03;
constexpr int PageReg = 0xFF;
constexpr int WindowReg = 0x00;
constexpr int MaxRead = 256;
constexpr int Max7BitAddress = 127;
constexpr quint8 ControlPowerDown = 0x02;
constexpr quint8 ControlProximity = 0x04;
constexpr quint8 ControlRaw = 0x10;
constexpr quint8 ControlDelta = 0x20;
constexpr int ReportPagePauseMs = 10;

// 0x72: count (256 as 0) and register.
Report readCommand(int count, int reg)
{
    return makeReport(Cmd::ReadRegs, {quint8(count), quint8(reg)});
}

// Memo and run log for a failed answer; true when it arrived whole.
bool answered(MessageLog &log, AnswerStatus status, const QString &readFail, const QString &timeOut)
{
    switch (status) {
    case AnswerStatus::Ok:
        return true;
    case AnswerStatus::ReadFailed:
        log.addAndLog(readFail);
        break;
    case AnswerStatus::Error:
        log.addAndLog(ErrorPatternText);
        break;
    case AnswerStatus::TimedOut:
        log.addAndLog(timeOut);
        break;
    }
    return false;
}

} // namespace

RegisterCommands::RegisterCommands(MessageLog &log, Clock &clock, const PanelProfile &profile)
    : m_log(log), m_clock(clock), m_profile(profile)
{
}

bool RegisterCommands::writeRegisters(BridgeLink &dev, int reg, std::initializer_list<quint8> data,
                                      bool full)
{
    if (data.size() > size_t(MaxRegisterWrite))
        return false;
    Report r = makeReport(Cmd::WriteRegs, {quint8(data.size()), quint8(reg)});
    std::copy(data.begin(), data.end(), r.begin() + 4);
    return full ? dev.writeFull(r) : dev.write(r);
}

bool RegisterCommands::setTarget(BridgeLink *dev, int address, bool toRunLog)
{
    if (!dev)
        return false;
    const auto say = [&](const QString &text) {
        toRunLog ? m_log.addAndLog(text) : m_log.add(text);
    };
    // A larger value would reach the bridge with its top bit cut off.
    if (address < 0 || address > Max7BitAddress) {
        say(QStringLiteral("Set I2C address fail: I2C address %1 is not 0 to 127").arg(address));
        return false;
    }
    if (!dev->write(makeReport(Cmd::SetTarget, {quint8(2 * address)}))) {
        say(QStringLiteral("Set I2C address fail"));
        return false;
    }
    return true;
}

bool RegisterCommands::SetI2CAddress(BridgeLink *dev)
{
    return setTarget(dev, m_profile.PanelCfg.I2CAddr(), false);
}

bool RegisterCommands::SetI2CAddressTo(BridgeLink *dev, int address)
{
    return setTarget(dev, address, true);
}

void RegisterCommands::SetI2CReadAddress(BridgeLink *dev, int reg)
{
    if (dev && !writeRegisters(*dev, reg, {}))
        m_log.addAndLog(QStringLiteral("Set I2C read address fail"));
}

bool RegisterCommands::ReadRegister(BridgeLink *dev, quint8 *buffer, int count, int reg)
{
    if (!dev) {
        m_log.addAndLog(QStringLiteral("ReadRegister: Device not found"));
        return false;
    }
    if (count < 1 || count > MaxRead) {
        m_log.addAndLog(QStringLiteral("ReadRegister: count %1 is not 1 to 256").arg(count));
        return false;
    }
    auto exchange = dev->exchange();
    SetI2CReadAddress(dev, reg);
    if (!dev->write(readCommand(count, reg))) {
        m_log.addAndLog(QStringLiteral("ReadRegister: Write read command fail"));
        return false;
    }
    return answered(m_log, ReadAnswer(*dev, buffer, count, {RegisterStrays}),
                    QStringLiteral("ReadRegister: Read file fail"),
                    QStringLiteral("ReadRegister: Read data time out"));
}

int RegisterCommands::ReadTuneStatus(BridgeLink *dev)
{
    if (!dev) {
        m_log.addAndLog(QStringLiteral("Device not found"));
        return TuneError;
    }
    auto exchange = dev->exchange();
    SetI2CReadAddress(dev, StatusReg);
    if (!dev->write(readCommand(8, StatusReg))) {
        m_log.addAndLog(QStringLiteral("Write read command fail"));
        return TuneError;
    }
    quint8 answer[8] = {};
    const AnswerStatus status = ReadAnswer(*dev, answer, 8, {TuneStatusStrays});
    if (status == AnswerStatus::TimedOut) {
        m_log.addAndLog(QStringLiteral("Read response time out"));
        return TuneTimeOut;
    }
    if (!answered(m_log, status, QStringLiteral("Read file fail"), QString()))
        return TuneError;
    const quint8 s = answer[0];
    if ((s & 0x0F) == 0)
        return TuneReady;
    if (s == 0x32)
        return TuneNoMutual;
    return TuneBusy;
}

std::optional<QString> RegisterCommands::ReadPowerStatus(BridgeLink *dev)
{
    SetI2CAddress(dev);
    quint8 status = 0;
    if (!ReadRegister(dev, &status, 1, StatusReg)) {
        m_log.add(QStringLiteral("Read status register fail"));
        return std::nullopt;
    }
    switch (status & 0x0F) {
    case 4:
        return QStringLiteral("Idle");
    case 5:
        return QStringLiteral("Power Down");
    case 0:
        return QStringLiteral("Power On");
    default:
        return QStringLiteral("N/A");
    }
}

bool RegisterCommands::ResetDevice(BridgeLink *dev)
{
    if (!dev)
        return false;
    if (!dev->writeFull(makeReport(Cmd::Reset))) {
        m_log.add(QStringLiteral("Reset 5840 Fail"));
        return false;
    }
    return true;
}

bool RegisterCommands::SendIspReset(BridgeLink *dev)
{
    if (!dev)
        return false;
    if (!dev->write(makeReport(Cmd::IspReset))) {
        m_log.addAndLog(QStringLiteral("ISP reset 58 fail"));
        return false;
    }
    return true;
}

bool RegisterCommands::SetReportPage(BridgeLink *dev, int page)
{
    if (!dev)
        return false;
    if (!writeRegisters(*dev, PageReg, {quint8(page)}, true)) {
        m_log.addAndLog(QStringLiteral("Write Set Report Page Fail"));
        return false;
    }
    m_clock.sleepMs(ReportPagePauseMs);
    m_log.WriteLog(QStringLiteral("Write Set Report Page Success"));
    return true;
}

bool RegisterCommands::rewriteControl(BridgeLink *dev, const std::function<quint8(quint8)> &change,
                                      const QString &writeFail, int pauseMs)
{
    if (!dev)
        return false;
    // Nothing else reaches the controller between the read and the write.
    auto exchange = dev->exchange();
    quint8 old = 0;
    if (!ReadRegister(dev, &old, 1, ControlReg)) {
        m_log.addAndLog(QStringLiteral("Read register 0x02 fail"));
        return false;
    }
    m_clock.sleepMs(pauseMs);
    if (!writeRegisters(*dev, ControlReg, {change(old)})) {
        m_log.add(writeFail);
        return false;
    }
    m_clock.sleepMs(pauseMs);
    return true;
}

bool RegisterCommands::SetDataOutput(BridgeLink *dev, int enable, int mode)
{
    quint8 output = 0;
    if (enable == 1 && mode == 1)
        output = ControlRaw;
    else if (enable == 1 && mode == 2)
        output = ControlDelta;
    return rewriteControl(
        dev, [output](quint8 old) { return quint8((old & 0x0F) | output); },
        QStringLiteral("Write write command fail"), 1);
}

bool RegisterCommands::WriteBeginTuneCommand(BridgeLink *dev, int flag)
{
    if (!dev)
        return false;
    if (!writeRegisters(*dev, ControlReg, {quint8(flag == 1 ? 0x88 : 0xC8)})) {
        m_log.addAndLog(QStringLiteral("Write begin tune command fail"));
        return false;
    }
    m_log.WriteLog(QStringLiteral("Write begin tune command success"));
    return true;
}

bool RegisterCommands::setControlBit(BridgeLink *dev, quint8 bit, bool set,
                                     const QString &writeFail)
{
    return rewriteControl(
        dev, [bit, set](quint8 old) { return quint8(set ? old | bit : old & ~bit); }, writeFail);
}

bool RegisterCommands::WritePowerCommand(BridgeLink *dev, int down)
{
    return setControlBit(dev, ControlPowerDown, down,
                         down ? QStringLiteral("Write Power down command fail")
                              : QStringLiteral("Write Power on command fail"));
}

bool RegisterCommands::WriteProximityCommand(BridgeLink *dev, int on)
{
    return setControlBit(dev, ControlProximity, on,
                         on ? QStringLiteral("Write Proximity On command fail")
                            : QStringLiteral("Write Proximity Off command fail"));
}

bool RegisterCommands::WriteIdleCommand(BridgeLink *dev, int idle)
{
    if (!dev)
        return false;
    if (!writeRegisters(*dev, IdleReg, {quint8(idle ? 0x00 : 0xFF)})) {
        m_log.add(idle ? QStringLiteral("Write idle command fail")
                       : QStringLiteral("Write not idle command fail"));
        return false;
    }
    return true;
}

bool RegisterCommands::SetBridgePower(BridgeLink *dev, int on)
{
    if (!dev)
        return false;
    if (!dev->write(makeReport(Cmd::BridgePower, {quint8(on ? 1 : 0)}))) {
        m_log.add(on ? QStringLiteral("Set Power on fail") : QStringLiteral("Set Power off fail"));
        return false;
    }
    return true;
}

bool RegisterCommands::ReadDataBlock(BridgeLink *dev, quint8 *buffer, int address, int count)
{
    if (!dev || count < 1 || count > MaxRead)
        return false;
    auto exchange = dev->exchange();
    if (!writeRegisters(*dev, WindowReg, {quint8(address >> 8), quint8(address)}, true)) {
        m_log.addAndLog(QStringLiteral("Write Set Config Page Address Fail"));
        return false;
    }
    if (!dev->write(readCommand(count, WindowReg))) {
        m_log.addAndLog(QStringLiteral("Write 0x72(Read) fail"));
        return false;
    }
    quint8 block[300] = {};
    if (!answered(m_log, ReadAnswer(*dev, block, count, {DataBlockStrays, DataBlockStraysAfterAck}),
                  QStringLiteral("Read tune data fail"), QStringLiteral("Read tune data Time Out")))
        return false;
    std::copy_n(block, count, buffer);
    return true;
}

} // namespace qvx
