#include "emulator/bridge.h"

namespace qvx::emu {

namespace {
constexpr quint8 CmdReset = 'E';
constexpr quint8 CmdTarget = 'G';
constexpr quint8 CmdPower = 'X';
constexpr quint8 CmdWrite = 0x71;
constexpr quint8 CmdRead = 0x72;
constexpr quint8 CmdIspReset = 0x84;
constexpr int MaxWrite = 5;
} // namespace

bool Bridge::reachable() const
{
    return m_powered && (m_target == 0 || m_target == 2 * m_controller.address());
}

Answer Bridge::handle(const quint8 *report, int length)
{
    quint8 b[9] = {};
    for (int i = 0; i < length && i < 9; ++i)
        b[i] = report[i];
    switch (b[1]) {
    case CmdTarget:
        m_target = b[2];
        break;
    case CmdWrite: {
        // A write the module does not acknowledge is lost; writes never answer.
        const int n = b[2];
        if (!reachable() || n > MaxWrite)
            break;
        if (n == 0)
            m_controller.setPointer(b[3]);
        else
            m_controller.write(b[3], QByteArray(reinterpret_cast<const char *>(b + 4), n));
        break;
    }
    case CmdRead: {
        if (!reachable())
            return {Answer::Error, {}};
        const int n = b[2] == 0 ? 256 : b[2];
        return {Answer::Data, m_controller.read(b[3], n)};
    }
    case CmdReset:
    case CmdIspReset:
        if (m_powered)
            m_controller.reset();
        break;
    case CmdPower: {
        const bool on = b[2] != 0;
        if (on && !m_powered)
            m_controller.reset();
        m_powered = on;
        break;
    }
    default:
        break; // not part of this bridge yet
    }
    return {};
}

} // namespace qvx::emu
