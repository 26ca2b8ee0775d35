/*
 * Builds the window's StationContext from the station and executable folder. Only when an emulated
 * controller is given, it adds a hook that hands the emulator each loaded profile's device copy.
 */
#include "app/context/executablecontext.h"

#include "emulator/emulatedhidcontroller.h"
#include "profiles/configimage.h"

namespace qvx::app {

StationContext executableContext(station::Station &station,
                                 emulator::EmulatedHidController *emulated, const QString &exeDir)
{
    StationContext ctx{station, nullptr, exeDir};
    if (emulated) {
        ctx.profileLoaded = [emulated](const profiles::PanelProfile &profile) {
            const auto block = profiles::BuildDeviceCopy(profile);
            // The QByteArray copies the block's bytes, so the emulator keeps no pointer into the
            // local block.
            emulated->setUnconfiguredPanel(QByteArray(reinterpret_cast<const char *>(block.data()),
                                                      qsizetype(block.size())));
        };
    }
    return ctx;
}

} // namespace qvx::app
