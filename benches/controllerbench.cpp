/*
 * Sends the engineer's one-off register commands to the controller and turns the bytes read back
 * into display text. Each command enters the station's busy guard and looks up its device by slot,
 * slot 0 being Device 1. onDevice1 does both for the power, idle, proximity and status commands,
 * and paused adds a wait after the power and idle writes. The information and flash reads make the
 * same checks themselves, and the flash read also claims the device through DeviceUse.
 * SaveReadResult writes out the dump that ReadFlash filled.
 */
#include "benches/controllerbench.h"

#include "benches/deviceuse.h"
#include "platform/clock.h"
#include "platform/datafile.h"
#include "platform/prompts.h"
#include "station/station.h"

namespace qvx::benches {

using bridge::Link;

namespace {
constexpr int InfoReg = 0x00;
constexpr int ControlReg = 0x02;
constexpr quint8 ProximityBit = 0x04;
const QString NoDevice = QStringLiteral("Device not found");
} // namespace

// Unpacks the 16 bytes read from InfoReg. The version is the two nibbles of byte 0, so 0x12 gives
// "1.2". Each resolution is 12 bits, a nibble of byte 4 above a full byte: b[4] 0x34, b[5] 0x56
// and b[6] 0x78 give X 0x356 (854) and Y 0x478 (1144).
DeviceInfo decodeDeviceInfo(const std::array<quint8, 16> &b)
{
    DeviceInfo info;
    info.LVersion = QStringLiteral("%1.%2").arg(b[0] >> 4).arg(b[0] & 0x0F);
    info.LTimeOut = QString::number(b[3]);
    info.LXRes = QString::number(((b[4] & 0xF0) << 4) | b[5]);
    info.LYRes = QString::number(((b[4] & 0x0F) << 8) | b[6]);
    info.LMaxDrift = QString::number(b[7]);
    // Bytes 12 to 15 form a big-endian 32-bit value shown signed, so a top byte of 0x80 or more
    // prints as negative.
    info.LRevision = QString::number(
        qint32(quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 | b[15]));
    return info;
}

QString proximityText(quint8 control)
{
    return control & ProximityBit ? QStringLiteral("On") : QStringLiteral("Off");
}

// Returns a default-constructed result, false or nullopt, when the busy guard is taken or slot 0
// is empty; scope lives until return, so the guard is held while command runs.
template <typename Command>
auto ControllerBench::onDevice1(Command command) -> decltype(command(nullptr))
{
    const auto scope = m_station.busy.enter();
    if (!scope)
        return {};
    const auto dev = m_station.Devices.device(0);
    if (!dev) {
        m_station.log.add(NoDevice);
        return {};
    }
    return command(dev.get());
}

bool ControllerBench::paused(const std::function<bool(Link *)> &command)
{
    return onDevice1([&](Link *dev) {
        const bool ok = command(dev);
        // The pause follows failed commands too, and runs inside the busy guard, so no other
        // operation starts during it.
        m_station.clock.sleepMs(CommandPauseMs);
        return ok;
    });
}

bool ControllerBench::PowerOn()
{
    return paused([this](Link *dev) { return m_station.registers.WritePowerCommand(dev, 0); });
}

bool ControllerBench::PowerDown()
{
    return paused([this](Link *dev) { return m_station.registers.WritePowerCommand(dev, 1); });
}

bool ControllerBench::EnableIdle()
{
    return paused([this](Link *dev) { return m_station.registers.WriteIdleCommand(dev, 1); });
}

bool ControllerBench::DisableIdle()
{
    return paused([this](Link *dev) { return m_station.registers.WriteIdleCommand(dev, 0); });
}

bool ControllerBench::ProximityOn()
{
    return onDevice1(
        [this](Link *dev) { return m_station.registers.WriteProximityCommand(dev, 1); });
}

bool ControllerBench::ProximityOff()
{
    return onDevice1(
        [this](Link *dev) { return m_station.registers.WriteProximityCommand(dev, 0); });
}

std::optional<QString> ControllerBench::GetPowerStatus()
{
    return onDevice1([this](Link *dev) { return m_station.registers.ReadPowerStatus(dev); });
}

std::optional<QString> ControllerBench::GetProximityStatus()
{
    return onDevice1([this](Link *dev) -> std::optional<QString> {
        auto &regs = m_station.registers;
        // The bridge is pointed at this device before the one-byte read of the control register.
        regs.SetI2CAddress(dev);
        quint8 control = 0;
        if (!regs.ReadRegister(dev, &control, 1, ControlReg)) {
            m_station.log.add(QStringLiteral("Read register 0x02 fail"));
            return std::nullopt;
        }
        return proximityText(control);
    });
}

std::optional<DeviceInfo>
ControllerBench::ShowDeviceInfo(int slot, const std::function<void(const QString &)> &showError)
{
    const auto scope = m_station.busy.enter();
    if (!scope)
        return std::nullopt;
    const auto dev = m_station.Devices.device(slot);
    // A missing device goes to the memo; showError hears only of a failed register read.
    if (!dev) {
        m_station.log.add(NoDevice);
        return std::nullopt;
    }
    auto &regs = m_station.registers;
    regs.SetI2CAddress(dev.get());
    std::array<quint8, 16> info{};
    if (!regs.ReadRegister(dev.get(), info.data(), int(info.size()), InfoReg)) {
        if (showError)
            showError(QStringLiteral("Read rigister fail"));
        return std::nullopt;
    }
    return decodeDeviceInfo(info);
}

bool ControllerBench::ReadFlash(FlashDump &dump)
{
    const auto scope = m_station.busy.enter();
    if (!scope)
        return false;
    const auto dev = m_station.Devices.device(0);
    if (!dev) {
        m_station.prompts.message(QStringLiteral("Device 1 not exist"));
        return false;
    }
    const DeviceUse use(dev, 0, QStringLiteral("the flash read"), m_station.log);
    // A claim refused because another reader holds the device has already been logged by
    // DeviceUse; its destructor releases a granted claim on each return below.
    if (!use)
        return false;
    // Zeroing first means any byte the read does not write shows as zero, not as the previous
    // dump.
    dump.FlashReadBuffer.fill(0);
    const bool read =
        m_station.flash.BridgeReadFlash(use.get(), dump.FlashReadBuffer, 0, FlashDumpSize);
    if (!read) {
        m_station.flash.bars.show(bridge::Bar::ReadFlash, false);
        m_station.log.add(QStringLiteral("Read data from flash fail"));
    }
    return read;
}

void ControllerBench::SaveReadResult(const FlashDump &dump)
{
    const QString path = m_station.prompts.saveFile(QString(), m_station.paths.DebugDir,
                                                    QStringLiteral("Text files (*.txt *.TXT)"));
    // An empty path means the dialog was cancelled, so nothing is backed up or written.
    if (path.isEmpty())
        return;
    backUpExisting(path);
    const QByteArray bytes(reinterpret_cast<const char *>(dump.FlashReadBuffer.data()),
                           FlashDumpSize);
    // writeWholeFile answers with an error text, empty on success; the 0x4200 (16896) bytes go out
    // raw.
    if (!platform::writeWholeFile(path, bytes).isEmpty())
        m_station.prompts.message(QStringLiteral("Create file fail"));
}

} // namespace qvx::benches
