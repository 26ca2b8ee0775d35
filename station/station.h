#pragma once

#include "bridge/slots.h"
#include "bridge/transport.h"
#include "moduledata/countrange.h"
#include "profiles/panelprofile.h"
#include "station/busyguard.h"
#include "station/datapaths.h"
#include "station/firmwarefiles.h"
#include "station/flashprogramming.h"
#include "station/messagelog.h"
#include "station/productionrun.h"
#include "station/registercommands.h"
#include "station/runtypes.h"

#include <QList>
#include <cstdint>
#include <functional>

namespace qvx::platform {
class Clock;
class HidController;
class Prompts;
} // namespace qvx::platform

namespace qvx::station {

using bridge::DeviceSlots;
using bridge::Transport;

// The station's services and state, apart from any window: the device
// slots and their HID controller, the profile, the transports, the message
// and run logs and the busy guard. Count ranges are read once per run. The window holds a
// reference and turns its controls into run options and views.
class Station {
public:
    // hid may be null: the slots then stay empty.
    Station(platform::Clock &clock, platform::Prompts &prompts, platform::HidController *hid,
            bool operatorVariant);

    platform::Clock &clock;
    platform::Prompts &prompts;
    platform::HidController *hid;
    const bool operatorVariant;

    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry;
    DataPaths paths;
    MessageLog log;
    BusyGuard busy;
    DeviceSlots Devices;
    Transport transport;
    RegisterCommands registers;
    FlashProgrammer flash;

    // Firmware names chosen from the profile by SelectFirmwareFiles.
    QString AutotuneFile;
    QString TouchFile;
    // 1 after a slot's run passed, 0 after one failed.
    uint8_t TestOpenDone = 0;
    // A profile is in the record: none, and nothing may be programmed.
    bool profileLoaded = false;

    // An operation that programs, tests or writes may start: every data
    // folder is there and a profile is loaded. Else one memo line says why.
    bool readyToRun();

    // Chooses the firmware names from the profile (and a touch pad's interface).
    FirmwareChoice SelectFirmwareFiles();

    // Runs on every filled slot in order, or the close test on each; one
    // record per slot that ran. A run claims each device while it works on it
    // and leaves out a slot whose device another reader holds. The caller
    // holds the busy guard.
    QList<RunRecord> RunEverySlot(const RunOptions &options, RunView &view);
    QList<RunRecord> RunCloseTestEverySlot(const RunOptions &options, RunView &view);
    // One slot's run with its run log (F1 to F4); nullopt for an empty slot
    // or one whose device another reader holds.
    std::optional<RunRecord> RunOneSlot(int slot, const RunOptions &options, RunView &view);

    // The open/short test of the module in a slot.
    void ProcessBrokenTest(Link *dev, int slot, TestMode mode, RunView &view);

private:
    // Runs process on every filled slot in order, inside one run scope.
    QList<RunRecord> runEverySlot(RunView &view,
                                  const std::function<RunRecord(Link *, int)> &process);
    RunEnv env(CountFiles &countFiles);
    RunImages loadRunImages();
    // A slot's run, its verdict, and what follows a pass.
    RunRecord ProcessDevice(const RunEnv &env, Link *dev, int slot, const RunOptions &options,
                            const RunImages &images, RunView &view);
};

// Claims a slot's device for who; false, with "Device N is in use by
// <holder>" in the memo, when another reader holds it.
bool ClaimDevice(Link *dev, int slot, const QString &who, MessageLog &log);
// True when no reader holds a slot's device; else false, with the same line.
bool DeviceFree(const Link *dev, int slot, MessageLog &log);

} // namespace qvx::station
