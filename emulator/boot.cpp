/*
 * Decides what the emulated controller runs after a reset from what its flash holds, and builds
 * the flash of a module as it reaches the station. bootModeOf checks the loader pair first, then
 * the calibration mark, then the firmware tag, so a flash that holds several of them boots by that
 * priority.
 */
#include "emulator/boot.h"

#include "emulator/imagesignatures.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>

namespace qvx::emulator {

namespace {
constexpr int VersionAt = 1025;
constexpr int TagAt = 1028;
constexpr int RevisionAt = 1032;
constexpr char Tag[] = "SBIC";
// The same version and revision as the controller's information block.
constexpr quint8 Version = 0x12;
constexpr quint8 Revision[4] = {0x20, 0x24, 0x06, 0x15};
constexpr int ApplicationSize = 2048;

QByteArrayView at(const ModuleMemory &memory, int address, int length)
{
    return QByteArrayView(memory.flash.data() + address, length);
}
} // namespace

BootMode bootModeOf(const ModuleMemory &memory)
{
    constexpr int Block = 512;
    // Both marks are needed; a jump image in block 0 without a loader mark at the loader region
    // falls through to the later checks.
    if (hasMark(at(memory, 0, Block), JumpImageMark) &&
        hasMark(at(memory, ModuleMemory::LoaderRegion, Block), LoaderImageMark))
        return BootMode::Loader;
    if (hasMark(at(memory, 0, Block), CalibrationImageMark))
        return BootMode::Calibration;
    if (at(memory, TagAt, 4) == QByteArrayView(Tag))
        return BootMode::Application;
    return BootMode::Silent;
}

ModuleMemory freshModule()
{
    ModuleMemory memory;
    // Only the first ApplicationSize bytes are zeroed; the version, tag and revision written next
    // all lie inside them.
    std::fill_n(memory.flash.begin(), ApplicationSize, quint8(0));
    memory.flash[VersionAt] = Version;
    std::memcpy(memory.flash.data() + TagAt, Tag, 4);
    std::copy(std::begin(Revision), std::end(Revision), memory.flash.begin() + RevisionAt);
    return memory;
}

} // namespace qvx::emulator
