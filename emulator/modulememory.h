#pragma once

#include <QtGlobal>
#include <array>

namespace qvx::emu {

// The memory of an emulated module that the station can reach.
struct ModuleMemory {
    static constexpr int TuneSize = 1024;
    // Tune results, read through the page-2 window of the controller.
    std::array<quint8, TuneSize> tune{};
};

} // namespace qvx::emu
