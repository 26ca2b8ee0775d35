#pragma once

#include <QtGlobal>
#include <array>

namespace qvx::emulator {

// The memory of an emulated module that the station can reach.
struct ModuleMemory {
    static constexpr int TuneSize = 1024;
    // Main flash 0x0000-0x3FFF, then the 512-byte loader region at 0x4000.
    static constexpr int FlashSize = 0x4200;
    static constexpr int MainFlashSize = 0x4000;
    static constexpr int LoaderRegion = 0x4000;
    static constexpr int TuneBlockB = 0x3C00;
    static constexpr int ConfigBlock = 0x3E00; // configuration block and tune block A

    ModuleMemory() { flash.fill(0xFF); }

    // Tune results, read through the page-2 window of the controller.
    std::array<quint8, TuneSize> tune{};
    // Erased flash reads 0xFF.
    std::array<quint8, FlashSize> flash{};
};

} // namespace qvx::emulator
