/*
 * Registers turns register operations on the device behind the bridge into reports sent over a
 * Link. A write is one write command carrying the register and its data bytes. A read is a
 * set-read-address write, a drain of stale reports, a read command, and ReadAnswer collecting the
 * data. Read-modify-writes of the control register hold the link's exchange across both halves,
 * with pauses on the Registers' own clock. Every method returns an Outcome whose notes tell the
 * station what to show. Most fail at once on a null link.
 */
#include "bridge/registers.h"

#include "bridge/link.h"
#include "platform/clock.h"

#include <algorithm>

namespace qvx::bridge {

namespace {

constexpr int StatusReg = 0x01;
constexpr int ControlReg = 0x02;
constexpr int IdleReg = 0x03;
constexpr int PageReg = 0xFF;
constexpr int WindowReg = 0x00;
// The largest count the read command can carry, since the count byte sends 256 as 0.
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

} // namespace

bool Registers::writeRegisters(Link &dev, int reg, std::initializer_list<quint8> data, bool full)
{
    // This check keeps the data, which starts at byte 4, within the report.
    if (data.size() > size_t(MaxRegisterWrite))
        return false;
    Report r = makeReport(Cmd::WriteRegs, {quint8(data.size()), quint8(reg)});
    std::copy(data.begin(), data.end(), r.begin() + 4);
    // With full, the report goes zero-padded to the device's output report length instead of its
    // own 9 bytes.
    return full ? dev.writeFull(r) : dev.write(r);
}

Outcome Registers::SetI2CAddress(Link *dev, int address)
{
    if (!dev)
        return Outcome::failed();
    // A larger value would reach the bridge with its top bit cut off.
    if (address < 0 || address > Max7BitAddress)
        return Outcome::failed(
            QStringLiteral("Set I2C address fail: I2C address %1 is not 0 to 127").arg(address),
            Shown::Memo);
    // The 7-bit address is sent shifted up one place: address 0x38 goes out as 0x70.
    if (!dev->write(makeReport(Cmd::SetTarget, {quint8(2 * address)})))
        return Outcome::failed(QStringLiteral("Set I2C address fail"), Shown::Memo);
    return {};
}

Outcome Registers::SetI2CReadAddress(Link *dev, int reg)
{
    // With no link this succeeds without writing anything. Otherwise it writes the register number
    // with no data bytes.
    if (dev && !writeRegisters(*dev, reg, {}))
        return Outcome::failed(QStringLiteral("Set I2C read address fail"), Shown::MemoAndRunLog);
    return {};
}

Outcome Registers::ReadRegister(Link *dev, quint8 *buffer, int count, int reg)
{
    if (!dev)
        return Outcome::failed(QStringLiteral("ReadRegister: Device not found"),
                               Shown::MemoAndRunLog);
    if (count < 1 || count > MaxRead)
        return Outcome::failed(QStringLiteral("ReadRegister: count %1 is not 1 to 256").arg(count),
                               Shown::MemoAndRunLog);
    // Held from the address write through the answer so another thread's reports cannot
    // interleave. The mutex is recursive, so rewriteControl can already hold it around this call.
    auto exchange = dev->exchange();
    Outcome out;
    // A failed address write only adds its line; the read still goes ahead.
    out.addNotes(SetI2CReadAddress(dev, reg));
    // Drained after the address write and before the read command, so a report already waiting is
    // not taken as this answer.
    dev->drain();
    if (!dev->write(readCommand(count, reg)))
        return out.fail(QStringLiteral("ReadRegister: Write read command fail"),
                        Shown::MemoAndRunLog);
    // Only beforeAck is set (RegisterStrays); the rest keep their defaults: data answer, the error
    // pattern ends it, 3000 ms overall.
    return out.add(answered(ReadAnswer(*dev, buffer, count, {RegisterStrays}),
                            QStringLiteral("ReadRegister: Read file fail"), ErrorPatternText,
                            QStringLiteral("ReadRegister: Read data time out")));
}

Result<TuneStatus> Registers::ReadTuneStatus(Link *dev)
{
    Result<TuneStatus> out;
    // Stays Error unless the answer is read or times out.
    out.value = TuneStatus::Error;
    if (!dev) {
        out.fail(QStringLiteral("Device not found"), Shown::MemoAndRunLog);
        return out;
    }
    auto exchange = dev->exchange();
    out.addNotes(SetI2CReadAddress(dev, StatusReg));
    dev->drain();
    if (!dev->write(readCommand(8, StatusReg))) {
        out.fail(QStringLiteral("Write read command fail"), Shown::MemoAndRunLog);
        return out;
    }
    quint8 answer[8] = {};
    const AnswerStatus status = ReadAnswer(*dev, answer, 8, {TuneStatusStrays});
    // A timeout is handled here so value can tell it apart; this is also why answered gets an
    // empty timeout text below.
    if (status == AnswerStatus::TimedOut) {
        out.value = TuneStatus::TimeOut;
        out.fail(QStringLiteral("Read response time out"), Shown::MemoAndRunLog);
        return out;
    }
    if (!out.add(answered(status, QStringLiteral("Read file fail"), ErrorPatternText, QString())))
        return out;
    // Only the first of the 8 bytes is judged. 0x40 has a zero low nibble and means Ready. 0x32
    // means NoMutual. Any other nonzero low nibble, such as 0x12, means Busy.
    const quint8 s = answer[0];
    if ((s & 0x0F) == 0)
        out.value = TuneStatus::Ready;
    else if (s == 0x32)
        out.value = TuneStatus::NoMutual;
    else
        out.value = TuneStatus::Busy;
    return out;
}

Result<QString> Registers::ReadPowerStatus(Link *dev, int address)
{
    Result<QString> out;
    // A failed address write only adds its line; the register read still runs.
    out.addNotes(SetI2CAddress(dev, address));
    quint8 status = 0;
    if (!out.add(ReadRegister(dev, &status, 1, StatusReg))) {
        out.note(QStringLiteral("Read status register fail"), Shown::Memo);
        return out;
    }
    // Only the low nibble is judged: 0x14 reads as Idle, 0x05 as Power Down.
    switch (status & 0x0F) {
    case 4:
        out.value = QStringLiteral("Idle");
        break;
    case 5:
        out.value = QStringLiteral("Power Down");
        break;
    case 0:
        out.value = QStringLiteral("Power On");
        break;
    default:
        out.value = QStringLiteral("N/A");
    }
    return out;
}

Outcome Registers::ResetDevice(Link *dev)
{
    if (!dev)
        return Outcome::failed();
    // Sent at the full output report length, not as 9 bytes.
    if (!dev->writeFull(makeReport(Cmd::Reset)))
        return Outcome::failed(QStringLiteral("Reset 5840 Fail"), Shown::Memo);
    return {};
}

Outcome Registers::SendIspReset(Link *dev)
{
    if (!dev)
        return Outcome::failed();
    if (!dev->write(makeReport(Cmd::IspReset)))
        return Outcome::failed(QStringLiteral("ISP reset 58 fail"), Shown::MemoAndRunLog);
    return {};
}

Outcome Registers::SetReportPage(Link *dev, int page)
{
    if (!dev)
        return Outcome::failed();
    if (!writeRegisters(*dev, PageReg, {quint8(page)}, true))
        return Outcome::failed(QStringLiteral("Write Set Report Page Fail"), Shown::MemoAndRunLog);
    // Pauses after the page write, and only after it succeeds.
    m_clock.sleepMs(ReportPagePauseMs);
    return Outcome().note(QStringLiteral("Write Set Report Page Success"), Shown::RunLog);
}

Outcome Registers::rewriteControl(Link *dev, const std::function<quint8(quint8)> &change,
                                  const QString &writeFail, int pauseMs)
{
    if (!dev)
        return Outcome::failed();
    // Nothing else reaches the controller between the read and the write.
    auto exchange = dev->exchange();
    quint8 old = 0;
    // out already carries the read's lines, so a write failure's line follows them.
    Outcome out = ReadRegister(dev, &old, 1, ControlReg);
    if (!out)
        return out.note(QStringLiteral("Read register 0x02 fail"), Shown::MemoAndRunLog);
    m_clock.sleepMs(pauseMs);
    if (!writeRegisters(*dev, ControlReg, {change(old)}))
        return out.fail(writeFail, Shown::Memo);
    m_clock.sleepMs(pauseMs);
    return out;
}

Outcome Registers::SetDataOutput(Link *dev, int enable, int mode)
{
    quint8 output = 0;
    // Any other enable or mode clears both output bits. The low nibble of the old value is kept:
    // old 0x96 with mode 2 becomes 0x26.
    if (enable == 1 && mode == 1)
        output = ControlRaw;
    else if (enable == 1 && mode == 2)
        output = ControlDelta;
    return rewriteControl(
        dev, [output](quint8 old) { return quint8((old & 0x0F) | output); },
        QStringLiteral("Write write command fail"), 1);
}

Outcome Registers::WriteBeginTuneCommand(Link *dev, int flag)
{
    if (!dev)
        return Outcome::failed();
    // Writes the whole control register directly, with no read first, so none of its earlier bits
    // are kept.
    if (!writeRegisters(*dev, ControlReg, {quint8(flag == 1 ? 0x88 : 0xC8)}))
        return Outcome::failed(QStringLiteral("Write begin tune command fail"),
                               Shown::MemoAndRunLog);
    return Outcome().note(QStringLiteral("Write begin tune command success"), Shown::RunLog);
}

Outcome Registers::setControlBit(Link *dev, quint8 bit, bool set, const QString &writeFail)
{
    // Sets or clears one bit and keeps the others, with rewriteControl's default pause.
    return rewriteControl(
        dev, [bit, set](quint8 old) { return quint8(set ? old | bit : old & ~bit); }, writeFail);
}

Outcome Registers::WritePowerCommand(Link *dev, int down)
{
    // Any nonzero down sets the power-down bit; 0 clears it.
    return setControlBit(dev, ControlPowerDown, down,
                         down ? QStringLiteral("Write Power down command fail")
                              : QStringLiteral("Write Power on command fail"));
}

Outcome Registers::WriteProximityCommand(Link *dev, int on)
{
    return setControlBit(dev, ControlProximity, on,
                         on ? QStringLiteral("Write Proximity On command fail")
                            : QStringLiteral("Write Proximity Off command fail"));
}

Outcome Registers::WriteIdleCommand(Link *dev, int idle)
{
    if (!dev)
        return Outcome::failed();
    // Any nonzero idle writes 0x00; 0 writes 0xFF.
    if (!writeRegisters(*dev, IdleReg, {quint8(idle ? 0x00 : 0xFF)}))
        return Outcome::failed(idle ? QStringLiteral("Write idle command fail")
                                    : QStringLiteral("Write not idle command fail"),
                               Shown::Memo);
    return {};
}

Outcome Registers::SetBridgePower(Link *dev, int on)
{
    if (!dev)
        return Outcome::failed();
    // The command carries one data byte: 1 for any nonzero on, else 0.
    if (!dev->write(makeReport(Cmd::BridgePower, {quint8(on ? 1 : 0)})))
        return Outcome::failed(on ? QStringLiteral("Set Power on fail")
                                  : QStringLiteral("Set Power off fail"),
                               Shown::Memo);
    return {};
}

Outcome Registers::ReadDataBlock(Link *dev, quint8 *buffer, int address, int count)
{
    if (!dev || count < 1 || count > MaxRead)
        return Outcome::failed();
    auto exchange = dev->exchange();
    // The address goes high byte first: 0x1234 is written as 0x12 then 0x34, in a full-length
    // report.
    if (!writeRegisters(*dev, WindowReg, {quint8(address >> 8), quint8(address)}, true))
        return Outcome::failed(QStringLiteral("Write Set Config Page Address Fail"),
                               Shown::MemoAndRunLog);
    dev->drain();
    if (!dev->write(readCommand(count, WindowReg)))
        return Outcome::failed(QStringLiteral("Write 0x72(Read) fail"), Shown::MemoAndRunLog);
    // The answer goes into a local block, so buffer is written only when the whole read succeeds.
    quint8 block[MaxRead] = {};
    Outcome out =
        answered(ReadAnswer(*dev, block, count, {DataBlockStrays, DataBlockStraysAfterAck}),
                 QStringLiteral("Read tune data fail"), ErrorPatternText,
                 QStringLiteral("Read tune data Time Out"));
    if (out)
        std::copy_n(block, count, buffer);
    return out;
}

} // namespace qvx::bridge
