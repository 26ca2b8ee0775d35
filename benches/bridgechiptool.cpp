/*
 * Updates the bridge chip's firmware in Device 1. The click handler returns while the station is
 * busy, shows a message when there is no device or no file, and claims the device. It then shows
 * the progress bar around the update and reports success or failure in a message box. The update
 * reads the file and hands the bytes to the flash routine, whose result passes through the log.
 */
#include "benches/bridgechiptool.h"

#include "benches/deviceuse.h"
#include "bridge/chipflash.h"
#include "bridge/link.h"
#include "platform/prompts.h"
#include "station/station.h"

#include <QFile>

namespace qvx::benches {

using bridge::BridgeChipFlash;

void BridgeChipTool::UpdateClick(const QString &path)
{
    const auto scope = m_station.busy.enter();
    // Returns without a message while another operation holds the station.
    if (!scope)
        return;
    auto &prompts = m_station.prompts;
    const auto dev = m_station.Devices.device(0);
    if (!dev) {
        prompts.message(QStringLiteral("Device not exist"));
        return;
    }
    if (path.isEmpty()) {
        prompts.message(QStringLiteral("No firmware select"));
        return;
    }
    const DeviceUse use(dev, 0, QStringLiteral("the bridge-chip update"), m_station.log);
    // When the claim fails, it returns with no result box.
    if (!use)
        return;
    if (showProgress)
        showProgress(true);
    const bool ok = UpdateBridgeFirmware(use.get(), path);
    prompts.message(ok ? QStringLiteral("Update Firmware Success")
                       : QStringLiteral("Update Firmware Fail"));
    if (showProgress)
        showProgress(false);
}

bool BridgeChipTool::UpdateBridgeFirmware(bridge::Link *dev, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_station.log.add(QStringLiteral("Firmware File not exist!"));
        return false;
    }
    // One byte past the largest image is enough to refuse a longer file.
    const QByteArray image = file.read(BridgeChipFlash::MaxImage + 1);
    // A read error is logged with the same line as a file that would not open.
    if (file.error() != QFileDevice::NoError) {
        m_station.log.add(QStringLiteral("Firmware File not exist!"));
        return false;
    }
    return m_station.log.say(BridgeChipFlash().UpdateBridgeFirmware(dev, image, progress));
}

} // namespace qvx::benches
