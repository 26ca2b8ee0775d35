/*
 * Carries each output report of the station to the bridge's flash path, the running application,
 * the loader or the bridge's own state: target address, power and PS/2. Byte 1 is the command.
 * Flash commands go to BridgeFlash whatever the module runs. Register and page commands reach the
 * module only when the boot mode matches and power and target let the bridge reach it. 'E', 0x84
 * and power-on call reboot, which picks the boot mode again from the flash.
 */
#include "emulator/bridge.h"

namespace qvx::emulator {

namespace {
constexpr quint8 CmdReset = 'E';
constexpr quint8 CmdTarget = 'G';
constexpr quint8 CmdPower = 'X';
constexpr quint8 CmdWrite = 0x71;
constexpr quint8 CmdRead = 0x72;
constexpr quint8 CmdIspReset = 0x84;
constexpr quint8 CmdErasePage = 0x80;
constexpr quint8 CmdPageData = 0x81;
constexpr quint8 CmdWritePage = 0x82;
// Loader status requests: I2C output, PS/2 output.
constexpr quint8 CmdStatusI2C = '1';
constexpr quint8 CmdStatusPs2 = '8';
// PS/2: a byte for the device behind the bridge; remote- and stream-mode reading.
constexpr quint8 CmdPs2Byte = 'x';
constexpr quint8 CmdPs2Stream = '9';
constexpr int MaxWrite = 5;
constexpr int StartsInterrupt = 4; // report byte: 1 also starts interrupt reporting

// These commands go straight to BridgeFlash, before any boot mode, power or target check.
bool isFlashCommand(quint8 c)
{
    switch (c) {
    case 'B':
    case 'C':
    case 'D':
    case 'A':
    case 'a':
    case 'b':
    case 'c':
    case 'Q':
        return true;
    default:
        return false;
    }
}
} // namespace

Bridge::Bridge(TouchController &controller, ModuleMemory &memory)
    : m_controller(controller), m_memory(memory), m_mode(bootModeOf(memory))
{
}

void Bridge::reboot()
{
    // Controller and loader are reset before the boot mode is chosen, so no state of the previous
    // run carries over. Firmware without an output mark leaves the controller's output as the
    // reset set it.
    m_controller.reset();
    m_loader.reset();
    m_mode = bootModeOf(m_memory);
    m_ps2Commanded = false;
    if (m_mode == BootMode::Application) {
        if (const auto output = outputOfFirmware(m_memory))
            m_controller.touch().setOutput(*output);
    }
}

bool Bridge::reaches(quint8 address) const
{
    // m_target is the 8-bit write address, so 7-bit address 0x2E matches target 0x5C. Target 0,
    // the general call, reaches any address.
    return m_powered && (m_target == 0 || m_target == 2 * address);
}

bool Bridge::applicationListens() const
{
    return m_mode == BootMode::Application && reaches(m_controller.address());
}

bool Bridge::loaderListens() const
{
    return m_mode == BootMode::Loader && reaches(m_loader.address());
}

Answer Bridge::handle(const quint8 *report, int length)
{
    // The report is copied into nine zeroed bytes: a short report reads zeros for its missing
    // bytes, and bytes past the ninth are ignored.
    quint8 b[9] = {};
    for (int i = 0; i < length && i < 9; ++i)
        b[i] = report[i];
    if (isFlashCommand(b[1]))
        return m_flash.handle(b);
    switch (b[1]) {
    case CmdTarget:
        m_target = b[2];
        break;
    case CmdWrite: {
        // A write the module does not acknowledge is lost; writes never answer.
        const int n = b[2];
        if (!applicationListens() || n > MaxWrite)
            break;
        if (n == 0)
            m_controller.setPointer(b[3]);
        else
            m_controller.write(b[3], QByteArray(reinterpret_cast<const char *>(b + 4), n));
        break;
    }
    case CmdRead: {
        // A loader has no registers.
        if (!applicationListens())
            return {Answer::Error, {}};
        // A count byte of 0 asks for 256 bytes.
        const int n = b[2] == 0 ? 256 : b[2];
        if (b[StartsInterrupt] == 1) {
            // The module reports frames by itself from now on; no answer now.
            m_controller.touch().startInterrupt(n);
            return {};
        }
        return {Answer::Data, m_controller.read(b[3], n)};
    }
    case CmdReset:
        m_flash.close();
        if (m_powered)
            reboot();
        break;
    case CmdIspReset:
        if (m_powered)
            reboot();
        break;
    case CmdPower: {
        const bool on = b[2] != 0;
        const bool wasOff = !m_powered;
        m_powered = on;
        // Only a change from off to on reboots; a power-on while already powered changes nothing.
        if (on && wasOff)
            reboot();
        break;
    }
    case CmdErasePage:
        if (loaderListens())
            m_loader.erasePage(b[3]);
        break;
    case CmdWritePage:
        if (loaderListens())
            m_loader.beginPage(b[3], quint16(b[5] | (b[6] << 8)));
        break;
    case CmdPageData:
        if (loaderListens())
            m_loader.pageData(b + 2);
        break;
    case CmdPs2Byte:
        // The device takes its mode commands; its acknowledges stay in the bridge.
        m_ps2Commanded = m_powered;
        break;
    case CmdPs2Stream:
        if (m_ps2Commanded)
            m_controller.touch().startPs2(false);
        break;
    case CmdStatusPs2:
        // '8' starts PS/2 remote-mode reading only when a PS/2 command came and no loader listens.
        // Otherwise it falls through, so a listening loader answers it with its status as for '1',
        // and with neither it gives the error pattern.
        if (!loaderListens() && m_ps2Commanded) {
            m_controller.touch().startPs2(true);
            break;
        }
        [[fallthrough]];
    case CmdStatusI2C:
        if (!loaderListens())
            return {Answer::Error, {}};
        return {Answer::Status, m_loader.statusReport()};
    default:
        break; // not part of this bridge yet
    }
    return {};
}

} // namespace qvx::emulator
