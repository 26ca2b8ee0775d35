/*
 * Plays scripted or demo touch events and turns them into frames. TouchPlayer applies time-ordered
 * events against the milliseconds since the start, optionally repeating the list. TouchReporter
 * begins a playback lazily: on the first poll after any setter clears m_started, or when interrupt
 * or PS/2 reporting starts. At that point it sizes the demo figure and the encoder from the
 * configuration block in flash, or from the unconfigured panel. pollFrame encodes the state right
 * now. due() walks the period grid up to a given time and emits frames only while something is
 * held or shortly after the latest event, packed into 9-byte reports.
 */
#include "emulator/touchreporter.h"

#include "emulator/canvasencoders.h"

#include "emulator/imagesignatures.h"
#include "emulator/tunemodel.h"

#include <algorithm>

namespace qvx::emulator {

void TouchPlayer::load(QList<TouchEvent> events, qint64 repeatMs)
{
    m_events = std::move(events);
    // A negative repeat is treated as none.
    m_repeatMs = std::max<qint64>(repeatMs, 0);
    rewind();
}

void TouchPlayer::rewind()
{
    m_round = 0;
    m_next = 0;
    // Never lies far before any real time, so the tail check in reportsAt fails until an event has
    // played.
    m_lastMs = Never;
    m_state = {};
}

void TouchPlayer::apply(const TouchEvent &e)
{
    // A finger index outside 0-1 is moved to the nearer of the two.
    auto &f = m_state.fingers[size_t(std::clamp(e.finger, 0, 1))];
    switch (e.kind) {
    case TouchEvent::Down:
    case TouchEvent::Move:
        f.touching = true;
        f.x = e.x;
        f.y = e.y;
        if (e.width != TouchEvent::KeepWidth)
            f.width = e.width;
        break;
    case TouchEvent::Up:
        f.touching = false;
        f.x = e.x;
        f.y = e.y;
        break;
    case TouchEvent::KeyDown:
        // The key is masked to 0-7.
        m_state.keys |= quint8(1u << (e.key & 7));
        break;
    case TouchEvent::KeyUp:
        m_state.keys &= quint8(~(1u << (e.key & 7)));
        break;
    case TouchEvent::Gesture:
        m_state.gesture = e.gesture;
        break;
    }
}

const TouchState &TouchPlayer::advanceTo(qint64 ms)
{
    // The loop stops at the first event not yet due, so the events must be sorted by time.
    while (!m_events.isEmpty()) {
        if (m_next >= m_events.size()) {
            // Round r shifts every event by r * repeatMs. With a repeat of 1000 and events at 0
            // and 500, at ms 1200 round 1's first event (at 1000) has played and its second (at
            // 1500) waits.
            if (m_repeatMs <= 0 || (m_round + 1) * m_repeatMs > ms)
                break;
            ++m_round;
            m_next = 0;
        }
        const qint64 at = m_events[m_next].ms + m_round * m_repeatMs;
        if (at > ms)
            break;
        apply(m_events[m_next++]);
        m_lastMs = at;
    }
    return m_state;
}

void TouchReporter::setScript(QList<TouchEvent> events, qint64 repeatMs)
{
    m_events = std::move(events);
    m_repeatMs = repeatMs;
    m_demo = false;
    m_started = false;
}

void TouchReporter::setDemo(qint64 startMs)
{
    m_events.clear();
    m_repeatMs = DemoFigureMs;
    m_demo = true;
    // A negative start time is treated as 0.
    m_demoStartMs = std::max<qint64>(startMs, 0);
    m_started = false;
}

void TouchReporter::setOutput(TouchOutput output)
{
    m_output = output;
    m_started = false;
}

void TouchReporter::setPeriodUs(int us)
{
    // The period is at least 1 us, so the grid in due() always moves forward and never divides by
    // zero.
    m_periodUs = std::max(us, 1);
}

namespace {
// The sensor a configuration block gives, or nothing for an erased block
// or one with neither resolutions nor channels.
std::optional<SensorSize> sizeOfConfiguration(QByteArrayView block)
{
    const auto at = [&](int offset) { return quint8(block[offset]); };
    // The device copy holds 16-bit fields big-endian.
    const auto u16 = [&](int offset) { return (at(offset) << 8) | at(offset + 1); };
    constexpr int XResAt = 6, YResAt = 8, Units = 32;
    // A block too short to hold the Y channel count and the Y resolution yields nothing.
    if (block.size() <= TuneModel::YChAt || block.size() <= YResAt + 1)
        return std::nullopt;
    const int xch = at(TuneModel::XChAt), ych = at(TuneModel::YChAt);
    if (xch == 0xFF || ych == 0xFF)
        return std::nullopt; // erased: no configuration yet
    const int xres = u16(XResAt), yres = u16(YResAt);
    const auto usable = [](int v) { return v > 0 && v <= TouchScript::MaxCoordinate + 1; };
    SensorSize size;
    // The resolutions win when both lie in 1..MaxCoordinate+1; otherwise the channel counts times
    // 32 are used, so 20 by 12 channels give 640 x 384.
    if (usable(xres) && usable(yres)) {
        size.width = xres;
        size.height = yres;
    } else if (xch > 0 && ych > 0) {
        size.width = std::min(xch * Units, TouchScript::MaxCoordinate + 1);
        size.height = std::min(ych * Units, TouchScript::MaxCoordinate + 1);
    } else
        return std::nullopt;
    return size;
}
} // namespace

SensorSize TouchReporter::sensorSize() const
{
    const auto *flash = reinterpret_cast<const char *>(m_memory.flash.data());
    // The module's own configuration comes first, then the panel's, then the 1280 x 768 default.
    if (const auto own = sizeOfConfiguration(
            QByteArrayView(flash + ModuleMemory::ConfigBlock, TuneModel::HeaderSize)))
        return *own;
    return sizeOfConfiguration(m_unconfigured).value_or(SensorSize{});
}

void TouchReporter::begin(qint64 nowMs, TouchOutput output)
{
    const SensorSize size = sensorSize();
    if (m_demo) {
        QList<TouchEvent> figure = demoFigure(size.width, size.height);
        for (TouchEvent &e : figure)
            e.ms += m_demoStartMs;
        m_player.load(std::move(figure), m_repeatMs);
    } else
        m_player.load(m_events, m_repeatMs);
    // A new encoder forgets any motion carried over from the previous playback.
    m_encoder = makeEncoder(output, size);
    m_started = true;
    m_startMs = nowMs;
}

QByteArray TouchReporter::frameAt(qint64 ms, int count)
{
    QByteArray frame = m_encoder->encode(m_player.advanceTo(ms));
    // A gesture goes out in one frame only.
    m_player.takeGesture();
    // The frame is padded with zeros or cut to count bytes; a negative count gives an empty frame.
    frame.resize(std::max(count, 0), '\0');
    return frame;
}

QByteArray TouchReporter::pollFrame(int count)
{
    if (!m_started)
        begin(m_nowMs, m_output);
    return frameAt(m_nowMs - m_startMs, count);
}

void TouchReporter::startInterrupt(int length)
{
    // Starting interrupt reporting always restarts playback, even if polls had already begun one.
    begin(m_nowMs, m_output);
    m_stream = Stream::Interrupt;
    // What two interrupt reports carry.
    m_length = std::clamp(length, 1, 13);
    // The first frame falls one period after now, in microseconds.
    m_nextUs = (m_nowMs * 1000) + m_periodUs;
}

void TouchReporter::startPs2(bool remote)
{
    begin(m_nowMs, remote ? TouchOutput::Ps2Remote : TouchOutput::Ps2Stream);
    m_stream = Stream::Ps2;
    m_length = 8;
    m_nextUs = (m_nowMs * 1000) + m_periodUs;
}

void TouchReporter::reset()
{
    m_stream = Stream::Off;
    m_started = false;
}

bool TouchReporter::reportsAt(qint64 ms)
{
    const TouchState &s = m_player.advanceTo(ms);
    // The tail lasts three periods; with 10000 us periods, that is 30 ms after the latest event.
    return s.touching() > 0 || s.keys != 0 || s.gesture != 0 ||
           m_player.lastEventMs() >= ms - tailMs();
}

QList<TouchReporter::Frame> TouchReporter::due(qint64 nowUs)
{
    QList<Frame> out;
    if (m_stream == Stream::Off)
        return out;
    // When reporting lags more than 4096 periods behind, the grid jumps forward by whole periods,
    // which keeps its phase.
    const qint64 oldest = nowUs - qint64(MaxLookBack) * m_periodUs;
    if (m_nextUs < oldest)
        m_nextUs += (oldest - m_nextUs) / m_periodUs * m_periodUs;
    for (; m_nextUs <= nowUs; m_nextUs += m_periodUs) {
        // Integer division drops the sub-millisecond part of the grid time.
        const qint64 t = m_nextUs / 1000 - m_startMs;
        if (!reportsAt(t))
            continue;
        // Once 64 frames are out, the rest of the grid up to now is skipped without being encoded.
        if (out.size() >= MaxBacklog) {
            // The rest up to now would find the queue full.
            m_nextUs += (nowUs - m_nextUs) / m_periodUs * m_periodUs;
            continue;
        }
        const QByteArray f = frameAt(t, m_length);
        Frame frame{m_nextUs, {}};
        if (m_stream == Stream::Ps2) {
            Report9 r{};
            // In a PS/2 report, byte 0 stays 0 and up to 8 frame bytes follow from byte 1.
            std::copy_n(f.begin(), std::min<qsizetype>(f.size(), 8), r.begin() + 1);
            frame.reports << r;
            out << frame;
            continue;
        }
        // Seven frame bytes behind the interrupt kind in each report, in
        // (n + 1) / 7 reports rounded up, as the bridge sends them: a 7-byte
        // frame takes a second report that carries nothing.
        for (qsizetype at = 0; at <= f.size(); at += 7) {
            // A 10-byte frame gives two reports, carrying bytes 0-6 and 7-9.
            Report9 r{0x00, 0x01};
            std::copy_n(f.begin() + at, std::min<qsizetype>(f.size() - at, 7), r.begin() + 2);
            frame.reports << r;
        }
        out << frame;
    }
    return out;
}

qint64 TouchReporter::nextDueUs() const
{
    // Nothing falls due while reporting is off or no events are loaded.
    if (m_stream == Stream::Off || m_player.empty())
        return -1;
    const TouchState &s = m_player.state();
    const bool still = s.touching() == 0 && s.keys == 0 && s.gesture == 0;
    // Reporting ends only when playback has finished, nothing is held, and the tail after the
    // latest event has passed by the next slot; a repeating script never ends.
    if (m_player.finished() && still &&
        m_player.lastEventMs() < m_nextUs / 1000 - m_startMs - tailMs())
        return -1;
    return m_nextUs;
}

bool TouchReporter::framesAtInfo(int count) const
{
    // Only these two outputs serve frames at register 0, and only for a read of exactly their
    // encoder's frame length.
    return (m_output == TouchOutput::Zt && count == ZtEncoder::FrameBytes) ||
           (m_output == TouchOutput::MtkCy && count == MtkCyEncoder::FrameBytes);
}

std::optional<TouchOutput> outputOfFirmware(const ModuleMemory &memory)
{
    const auto mark = [&](const char *output) {
        // The mark is OutputMark followed by the output's name, compared at a fixed flash offset;
        // "raw" means the absolute output.
        const QByteArray want = QByteArray(OutputMark) + output;
        const auto *at = reinterpret_cast<const char *>(memory.flash.data()) + OutputMarkAt;
        return QByteArrayView(at, want.size()) == want;
    };
    if (mark("raw"))
        return TouchOutput::Absolute;
    if (mark("ps2"))
        return TouchOutput::Ps2;
    if (mark("uart"))
        return TouchOutput::Uart;
    return std::nullopt;
}

} // namespace qvx::emulator
