/*
 * Runs the raw-data loop of one module on its own thread, in show mode or record mode. readBlock
 * drains the link, writes the read request up to ReadAttempts times, waits for a 64-byte answer
 * within time and stray-report limits, and decodes it. showFrame feeds each block into the shared
 * RawCapture under its mutex and builds a ShownFrame, while recordFrames writes one line per block
 * to the file and sends counts or previews. Settings are copied under their own mutex for each
 * frame, so the window may replace them while the loop runs. m_pending throttles delivery:
 * mayDeliver sets it and the window's delivered() clears it.
 */
#include "touchview/displaythread.h"

#include "bridge/link.h"
#include "bridge/registers.h"
#include "platform/clock.h"

#include <algorithm>

namespace qvx::touchview {

namespace {

constexpr quint8 RawRegister = 0x40;
constexpr int RawOutput = 1;
constexpr int DeltaOutput = 2;

// 00 72 40 40: read 64 bytes from register 0x40.
bridge::Report rawRequest()
{
    bridge::Report r{};
    r[1] = 0x72;
    r[2] = RawBlockBytes;
    r[3] = RawRegister;
    return r;
}

} // namespace

TDisplayThread::TDisplayThread(Mode mode, std::shared_ptr<bridge::Link> link,
                               platform::Clock &clock, std::shared_ptr<SharedCapture> capture,
                               const DisplaySettings &settings, std::unique_ptr<QFile> record,
                               QObject *parent)
    : QThread(parent), m_mode(mode), m_link(std::move(link)), m_clock(clock),
      m_capture(std::move(capture)), m_settings(settings), m_record(std::move(record)),
      m_answers(clock, QStringLiteral("Device 1"), [this](const QString &line) {
          // Lines that come after a stop request are dropped, so the window gets no memo from a
          // thread it has already asked to stop.
          if (!m_stop)
              emit memoLine(line);
      })
{
    // Registering the type lets ShownFrame travel through the queued signal connections across
    // threads.
    qRegisterMetaType<qvx::touchview::ShownFrame>();
}

TDisplayThread::~TDisplayThread()
{
    // The stop flag ends the loop between frames or within one WaitSliceMs slice of a pause, and
    // wait() then blocks until run has returned; a block read already under way still runs to its
    // own limits.
    requestStop();
    wait();
}

void TDisplayThread::setSettings(const DisplaySettings &settings)
{
    const std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
}

DisplaySettings TDisplayThread::settings() const
{
    const std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

bool TDisplayThread::mayDeliver()
{
    bool expected = false;
    // This only succeeds while nothing is pending, and it marks a delivery as pending in the same
    // atomic step. At most one frame, count or preview is ever in flight until the window calls
    // delivered().
    return m_pending.compare_exchange_strong(expected, true);
}

void TDisplayThread::pause(int ms)
{
    // Sleeps in slices of at most WaitSliceMs and checks the stop flag between them: 200 ms is ten
    // 20 ms sleeps, and 50 ms is 20, 20 and 10.
    for (int left = ms; left > 0 && !m_stop; left -= WaitSliceMs)
        m_clock.sleepMs(std::min(left, WaitSliceMs));
}

TDisplayThread::Block TDisplayThread::readBlock(RawValues &values)
{
    quint8 block[RawBlockBytes] = {};
    bridge::WaitLimits limits{BlockStrays};
    limits.afterAck = BlockStrays;
    limits.timeoutMs = BlockTimeoutMs;
    limits.readAttempts = ReadAttempts;
    auto exchange = m_link->exchange();
    m_link->drain();
    bool written = false;
    for (int i = 0; i < ReadAttempts && !written; ++i)
        written = m_link->write(rawRequest());
    if (!written)
        return Block::WriteFailed;
    bridge::NotAnswers instead;
    // Reports skipped while waiting are counted, so that an unanswered request can pass on what
    // came in place of the answer.
    limits.skipped = [&](const bridge::Report &r) { instead.count(r); };
    switch (bridge::ReadAnswer(*m_link, block, RawBlockBytes, limits)) {
    case bridge::AnswerStatus::Ok:
        m_answers.answered();
        values = decodeRawBlock(block);
        return Block::Ok;
    case bridge::AnswerStatus::TimedOut:
    case bridge::AnswerStatus::Error:
        m_answers.unanswered(instead.instead());
        return Block::ReadFailed;
    // Any other status is also treated as a failed read, which the callers retry after a short
    // pause.
    default:
        return Block::ReadFailed;
    }
}

void TDisplayThread::run()
{
    bool gone = false;
    // Show mode calls showFrame once per frame. Record mode makes a single call that holds its own
    // loop.
    if (m_mode == Mode::Show) {
        while (!m_stop && !gone)
            gone = !showFrame();
    } else {
        gone = !recordFrames();
    }
    // The claim is released on every way out, whether through a stop request or a failed write.
    m_link->unclaim(QLatin1String(ClaimName));
    // This is emitted only when a write failed and no stop was asked for, so a requested stop is
    // never reported as the device being gone.
    if (gone && !m_stop)
        emit endedByItself(QStringLiteral("Write 0x72(Read) fail"));
}

bool TDisplayThread::showFrame()
{
    bridge::Registers registers(m_clock);
    // One snapshot per frame, so every part of the frame uses the same counts, thresholds and mode
    // even if the window edits them mid-frame.
    const DisplaySettings s = settings();
    // In show mode the read address is set again before every block. Record mode sets it once,
    // before its loop.
    registers.SetI2CReadAddress(m_link.get(), RawRegister);
    RawValues values{};
    switch (readBlock(values)) {
    case Block::WriteFailed:
        return false;
    case Block::ReadFailed:
        // A bridge that fails its reads fails them at once: no loop at full speed.
        pause(WaitSliceMs);
        return true;
    case Block::Ok:
        break;
    }
    ShownFrame frame;
    {
        // The capture is locked while it is fed and its thresholds are read, because the window
        // may reset it from its own thread.
        const std::lock_guard lock(m_capture->mutex);
        RawCapture &capture = m_capture->capture;
        // With the capture fresh, the first 32 feeds return WarmUp and the next 80 return Summing.
        // The 113th feed returns BaselineTaken, and frameIndex is then 113.
        const RawCapture::Step step = capture.feed(values, s.counts);
        frame.frameCount = capture.frameIndex();
        if (step == RawCapture::Step::WarmUp)
            return true;
        if (step == RawCapture::Step::Summing) {
            // Frame counts shown during summing go through the same throttle as frames, so a slow
            // window skips counts instead of queueing them.
            if (mayDeliver())
                emit frameCounted(frame.frameCount);
            return true;
        }
        std::array<GroupThresholds, 3> lines{};
        for (int g = 0; g < 3; ++g) {
            // Lines are computed for all three groups because the charts need them. Baselines and
            // thresholds go into the frame only for groups that have channels.
            lines[size_t(g)] = capture.thresholds(g, s.thresholds, s.dataMode);
            if (s.counts.count(g) == 0)
                continue;
            if (step == RawCapture::Step::BaselineTaken)
                frame.baselines[size_t(g)] = capture.groupBaseline(g);
            frame.thresholds[size_t(g)] = lines[size_t(g)];
        }
        if (s.option == DisplayOption::TwoChannels) {
            // The history grows only in two-channel mode, and only after the baseline, so its
            // labels count the frames shown in that mode.
            m_capture->history.append(values[size_t(s.c1)], values[size_t(s.c2)]);
            frame.charts = historyCharts(m_capture->history, s.c1, s.c2, s.counts, lines);
        } else {
            frame.charts = allChannelCharts(values, s.counts, lines);
        }
        if (step == RawCapture::Step::BaselineTaken && s.dataMode == DataMode::Delta) {
            // The baseline came from raw values; the module now sends deltas.
            for (const auto &note : registers.SetDataOutput(m_link.get(), 1, DeltaOutput).notes)
                emit memoLine(note.text);
        }
    }
    frame.values = values;
    frame.counts = s.counts;
    // A window that has not caught up gets the next frame instead: the queue
    // never grows. The baseline frame alone carries the baselines, so it always goes.
    const bool baselineFrame = frame.baselines[0] || frame.baselines[1] || frame.baselines[2];
    if (mayDeliver() || baselineFrame)
        emit frameShown(frame);
    // The show interval starts after the frame has been emitted, and a stop request cuts it short.
    pause(s.showIntervalMs);
    return true;
}

bool TDisplayThread::recordFrames()
{
    bridge::Registers registers(m_clock);
    const DisplaySettings first = settings();
    // The output kind is set once, from the settings at the start. A later change of dataMode
    // changes nothing on the module during the recording.
    registers.SetDataOutput(m_link.get(), 1,
                            first.dataMode == DataMode::Delta ? DeltaOutput : RawOutput);
    registers.SetI2CReadAddress(m_link.get(), RawRegister);
    bool writeFailed = false;
    bool gone = false;
    while (!m_stop) {
        RawValues values{};
        const Block got = readBlock(values);
        if (got == Block::WriteFailed) {
            gone = true;
            break;
        }
        if (got == Block::ReadFailed) {
            pause(WaitSliceMs);
            continue;
        }
        // Only blocks that were read in full are counted and recorded.
        const int count = ++m_framesRead;
        const DisplaySettings s = settings();
        const QByteArray line = recordLine(values, s.counts);
        // A short write is reported only once per recording, and recording goes on.
        if (m_record->write(line) != line.size() && !writeFailed) {
            writeFailed = true;
            emit memoLine(QStringLiteral("Write %1 fail").arg(m_record->fileName()));
        }
        // The line is already in the file, so a window that has not caught up only misses its
        // count or preview.
        if (!mayDeliver())
            continue;
        // With PreviewEvery at 5, frames 5, 10, 15 and so on go as previews if delivery is open,
        // and the others go as counts.
        if (count % PreviewEvery != 0) {
            emit frameCounted(count);
            continue;
        }
        ShownFrame preview;
        preview.preview = true;
        preview.frameCount = count;
        preview.values = values;
        preview.counts = s.counts;
        // In two-channel mode a preview carries only its values and counts, with no charts.
        if (s.option == DisplayOption::AllChannels)
            preview.charts = previewCharts(values, s.counts);
        emit frameShown(preview);
    }
    // The last line is in the file before anybody may read it.
    if (!m_record->flush() && !writeFailed)
        emit memoLine(QStringLiteral("Write %1 fail").arg(m_record->fileName()));
    m_record->close();
    // False only when the request could not be written, which run reports as the device being
    // gone.
    return !gone;
}

} // namespace qvx::touchview
