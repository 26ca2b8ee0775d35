#pragma once

#include "emulator/modulememory.h"

namespace qvx::emulator {

// What the controller runs after a reset, decided by what its flash holds.
enum class BootMode {
    Silent,      // no code it can run: nothing answers
    Application, // touch firmware: the tag "SBIC" in its header
    Loader,      // the jump image in block 0 and a loader in the loader region
    Calibration, // the UART clock calibration image in block 0
};

BootMode bootModeOf(const ModuleMemory &memory);

// A module as it comes to the station: a small application in flash, so it
// answers as a touch controller until something else is programmed.
ModuleMemory freshModule();

} // namespace qvx::emulator
