/*
 * Wraps a register layer, built from the clock, with the station's log and profile. Each method
 * forwards its call, hands the returned Outcome to MessageLog::say and returns say's result as
 * success. The I2C address calls use the profile's I2CAddr unless an address is given.
 */
#include "station/registercommands.h"

#include "profiles/panelprofile.h"
#include "station/messagelog.h"
using namespace qvx::platform;
using namespace qvx::profiles;

namespace qvx::station {

using bridge::Link;
using bridge::Outcome;
using bridge::Shown;

RegisterCommands::RegisterCommands(MessageLog &log, Clock &clock, const PanelProfile &profile)
    : m_log(log), m_profile(profile), m_registers(clock)
{
}

bool RegisterCommands::SetI2CAddress(Link *dev)
{
    return m_log.say(m_registers.SetI2CAddress(dev, m_profile.PanelCfg.I2CAddr()));
}

bool RegisterCommands::SetI2CAddressTo(Link *dev, int address)
{
    // Unlike SetI2CAddress, every note of this outcome is redirected to MemoAndRunLog before it is
    // reported, whatever place the register layer gave it.
    Outcome out = m_registers.SetI2CAddress(dev, address);
    for (auto &note : out.notes)
        note.where = Shown::MemoAndRunLog;
    return m_log.say(out);
}

void RegisterCommands::SetI2CReadAddress(Link *dev, int reg)
{
    // The outcome is reported but its success is dropped, so callers cannot see whether the read
    // address was set.
    m_log.say(m_registers.SetI2CReadAddress(dev, reg));
}

bool RegisterCommands::ReadRegister(Link *dev, quint8 *buffer, int count, int reg)
{
    return m_log.say(m_registers.ReadRegister(dev, buffer, count, reg));
}

TuneStatus RegisterCommands::ReadTuneStatus(Link *dev)
{
    const auto out = m_registers.ReadTuneStatus(dev);
    m_log.say(out);
    // The status is returned whether or not say reports success, so a failed read yields whatever
    // value the Outcome carries.
    return out.value;
}

std::optional<QString> RegisterCommands::ReadPowerStatus(Link *dev)
{
    const auto out = m_registers.ReadPowerStatus(dev, m_profile.PanelCfg.I2CAddr());
    // A failed read gives nullopt; the text is returned only when say reports success.
    if (!m_log.say(out))
        return std::nullopt;
    return out.value;
}

bool RegisterCommands::ResetDevice(Link *dev)
{
    return m_log.say(m_registers.ResetDevice(dev));
}

bool RegisterCommands::SendIspReset(Link *dev)
{
    return m_log.say(m_registers.SendIspReset(dev));
}

bool RegisterCommands::SetReportPage(Link *dev, int page)
{
    return m_log.say(m_registers.SetReportPage(dev, page));
}

bool RegisterCommands::SetDataOutput(Link *dev, int enable, int mode)
{
    return m_log.say(m_registers.SetDataOutput(dev, enable, mode));
}

bool RegisterCommands::WriteBeginTuneCommand(Link *dev, int flag)
{
    return m_log.say(m_registers.WriteBeginTuneCommand(dev, flag));
}

bool RegisterCommands::WritePowerCommand(Link *dev, int down)
{
    return m_log.say(m_registers.WritePowerCommand(dev, down));
}

bool RegisterCommands::WriteIdleCommand(Link *dev, int idle)
{
    return m_log.say(m_registers.WriteIdleCommand(dev, idle));
}

bool RegisterCommands::WriteProximityCommand(Link *dev, int on)
{
    return m_log.say(m_registers.WriteProximityCommand(dev, on));
}

bool RegisterCommands::SetBridgePower(Link *dev, int on)
{
    return m_log.say(m_registers.SetBridgePower(dev, on));
}

bool RegisterCommands::ReadDataBlock(Link *dev, quint8 *buffer, int address, int count)
{
    return m_log.say(m_registers.ReadDataBlock(dev, buffer, address, count));
}

} // namespace qvx::station
