/*
 * Emulates the touch controller as an I2C target over a 256-byte register file that
 * auto-increments and wraps at 0xFF. Writes land in the register file, except on page 2, where
 * register 0 moves a window into the tune memory. A write of a tune-start value to the control
 * register arms the busy countdown; once it has run out, TuneModel::finish fills the memory. Reads
 * are served in a fixed order: the page-2 window, then raw or delta frames while output is on,
 * then scripted touch frames from the TouchReporter, and finally the plain registers, with the
 * status byte computed on each read. reset() acts as a boot: page 0, busy for m_busyPolls reads,
 * and a check of flash for the autotune image mark.
 */
#include "emulator/touchcontroller.h"

#include "emulator/imagesignatures.h"

namespace qvx::emulator {

namespace {
// Information block: version 1.2, idle time-out 10, X 2048 and Y 1280,
// maximum drift 20, revision 0x20240615.
constexpr quint8 InfoBlock[16] = {0x12, 0x00, 0x00, 0x0A, 0x85, 0x00, 0x00, 0x14,
                                  0x00, 0x00, 0x00, 0x00, 0x20, 0x24, 0x06, 0x15};
constexpr quint8 TuneStart1 = 0x88;
constexpr quint8 TuneStart0 = 0xC8;
constexpr int WindowPage = 2;
} // namespace

TouchController::TouchController(ModuleMemory &memory) : m_memory(memory)
{
    // The information block fills registers 0-15 and all other registers start at zero. reset()
    // changes only the page, so everything else that was written survives a reset.
    std::copy(std::begin(InfoBlock), std::end(InfoBlock), m_regs.begin());
}

void TouchController::reset()
{
    m_regs[Page] = 0;
    // With the default of 2 busy polls, the first two status reads after a reset answer Busy and
    // the third answers Ready.
    m_busyLeft = m_busyPolls;
    m_tuning = false;
    // Whether the autotune firmware runs is decided once per reset, from the mark at the start of
    // flash.
    m_runsAutotune = hasMark(QByteArrayView(m_memory.flash.data(), sizeof(AutotuneImageMark)),
                             AutotuneImageMark);
    ++m_resets;
    m_touch.reset();
}

void TouchController::write(quint8 reg, const QByteArray &data)
{
    // On page 2 a write to register 0 is not stored and does not move the pointer; data of any
    // length other than two bytes is ignored.
    if (page() == WindowPage && reg == Info) {
        // Two bytes into register 0 move the memory window.
        if (data.size() == 2)
            m_window = ((quint8(data[0]) << 8) | quint8(data[1])) % ModuleMemory::TuneSize;
        return;
    }
    // The quint8 wraps from 0xFF to 0x00, so a write running past the end also changes Page and
    // then register 0.
    quint8 r = reg;
    for (char c : data) {
        const auto v = quint8(c);
        m_regs[r] = v;
        // Only a byte that lands on Control with a tune-start value counts, and each one is
        // recorded and restarts the countdown, even while a tune is already running.
        if (r == Control && (v == TuneStart1 || v == TuneStart0)) {
            m_tuneStarts << v;
            m_busyLeft = m_busyPolls;
            m_tuning = true;
        }
        ++r;
    }
    m_pointer = r;
}

quint8 TouchController::statusByte()
{
    // A scripted status overrides power-down and the busy countdown, and it leaves m_busyLeft
    // untouched.
    if (m_scripted)
        return *m_scripted;
    if (m_regs[Control] & ControlPowerDown)
        return PoweredDown;
    // The countdown runs before the tune is finished, so the tune completes on the first status
    // read after the busy reads.
    if (m_busyLeft > 0) {
        --m_busyLeft;
        return Busy;
    }
    if (m_tuning) {
        // With neverReady, m_tuning stays set and every later read answers Busy.
        if (m_tuneModel.neverReady())
            return Busy;
        m_tuneModel.finish(m_memory);
        m_tuning = false;
    }
    // Touch firmware without mutual sensing tells so from its boot on; the
    // autotune firmware tunes the panel all the same.
    const bool noMutual = m_tuneModel.noMutual() && !m_runsAutotune;
    return noMutual ? TuneModel::NoMutualStatus : quint8(Ready);
}

QByteArray TouchController::read(quint8 reg, int count)
{
    QByteArray out(count, '\0');
    // The window does not wrap; bytes past the end of the tune memory stay zero.
    if (page() == WindowPage && reg == Info) {
        for (int i = 0; i < count && m_window + i < ModuleMemory::TuneSize; ++i)
            out[i] = char(m_memory.tune[size_t(m_window + i)]);
        return out;
    }
    // Raw or delta output takes precedence over touch frames and the status byte; when both bits
    // are set, Raw wins.
    if (reg == RawFrames::Register && (m_regs[Control] & (ControlRaw | ControlDelta))) {
        m_pointer = quint8(reg + count);
        // A station that never set page 0 back sees it at once.
        if (page() != 0)
            return RawFrames::readOffPage(count);
        return m_raw.read(count, m_regs[Control] & ControlRaw ? RawFrames::Output::Raw
                                                              : RawFrames::Output::Delta);
    }
    const bool frame =
        reg == TouchReporter::FrameRegister || (reg == Info && m_touch.framesAtInfo(count));
    // Off page 0, or with nothing scripted, register 0x10 reads as a plain register.
    if (page() == 0 && frame && m_touch.scripted()) {
        m_pointer = quint8(reg + count);
        return m_touch.pollFrame(count);
    }
    quint8 r = reg;
    // Reading a block that covers register 1 consumes a busy poll, just like a single status read.
    for (int i = 0; i < count; ++i, ++r)
        out[i] = char(r == Status ? statusByte() : m_regs[r]);
    m_pointer = r;
    return out;
}

} // namespace qvx::emulator
