/*
 * Adapts the bridge flash programmer to the station. Each operation's outcome goes through the
 * message log, which places its notes and returns its ok flag, and progress goes to window
 * callbacks through the pacer interface. ISP operations also pass a status request built from the
 * profile's output and interface.
 */
#include "station/flashprogramming.h"

#include "profiles/panelprofile.h"
#include "station/messagelog.h"
#include "station/pump.h"
using namespace qvx::profiles;

namespace qvx::station {

using bridge::Link;

void ProgressBars::position(int bar, int value) const
{
    // With no callback set, progress and visibility changes are dropped.
    if (setPosition)
        setPosition(bar, value);
}

void ProgressBars::show(int bar, bool shown) const
{
    if (setShown)
        setShown(bar, shown);
}

void ProgressBars::keepAlive()
{
    PumpMessagesAtDisplayRate();
}

FlashProgrammer::FlashProgrammer(MessageLog &log, const PanelProfile &profile)
    : m_log(log), m_profile(profile)
{
}

bridge::StatusRequest FlashProgrammer::request() const
{
    // Built on each call, so a profile changed between operations is honoured.
    return bridge::statusRequestFor(m_profile.DeviceCfg.Output, m_profile.DeviceCfg.Interface);
}

bool FlashProgrammer::BridgeWriteFlash(Link *dev, QByteArrayView data, int bar, int start,
                                       int length)
{
    return m_log.say(m_flash.BridgeWriteFlash(dev, data, bar, start, length));
}

bool FlashProgrammer::BridgeReadFlash(Link *dev, std::span<quint8> destination, int start,
                                      int length)
{
    return m_log.say(m_flash.BridgeReadFlash(dev, destination, start, length));
}

bool FlashProgrammer::IspEraseWriteFlash(Link *dev, QByteArrayView data, int bar, int start,
                                         int length)
{
    return m_log.say(m_flash.IspEraseWriteFlash(dev, data, bar, start, length, request()));
}

bool FlashProgrammer::WaitIspEraseDone(Link *dev)
{
    return m_log.say(m_flash.WaitIspEraseDone(dev, request()));
}

bool FlashProgrammer::IspWriteStatus(Link *dev)
{
    return m_log.say(m_flash.IspWriteStatus(dev, request()));
}

} // namespace qvx::station
