#pragma once

#include "bridge/answerwatch.h"
#include "touchview/rawcapture.h"

#include <QFile>
#include <QMetaType>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

namespace qvx::platform {
class Clock;
} // namespace qvx::platform
namespace qvx::bridge {
class Link;
} // namespace qvx::bridge

namespace qvx::touchview {

// What the raw-data thread reads from the page, handed over whole whenever
// an edit or a choice changes.
struct DisplaySettings {
    DataMode dataMode = DataMode::Raw;
    DisplayOption option = DisplayOption::AllChannels;
    int c1 = 0;
    int c2 = 1;
    ThresholdSettings thresholds;
    int showIntervalMs = 200;
    ChannelCounts counts;
    int address = 0; // the controller's 7-bit I2C address
};

// The capture the display keeps between connects; the window resets it
// while a thread may be feeding it.
struct SharedCapture {
    std::mutex mutex;
    RawCapture capture;
    ChannelHistory history;
};

// Reads register 0x40 frames of one module. It never touches a widget:
// frames go to the window by queued signals. Every block read has a time
// bound and ends on the error pattern; a block that did not come is asked
// for again, and only a request that cannot be written ends the thread by
// itself. A module that stops answering is told once, and again when it
// answers. The stop flag is seen between frames and during the wait after a
// shown frame. The device must be
// claimed for the thread before it starts; it lets go of the claim when it
// ends. A recording thread owns its file and closes it after its last line.
class TDisplayThread : public QThread {
    Q_OBJECT
public:
    enum class Mode { Show, Record };
    static constexpr const char *ClaimName = "Raw data";
    static constexpr int BlockTimeoutMs = 1000;
    static constexpr int BlockStrays = 200;
    static constexpr int ReadAttempts = 3;
    static constexpr int PreviewEvery = 5;
    static constexpr int WaitSliceMs = 20;

    TDisplayThread(Mode mode, std::shared_ptr<bridge::Link> link, platform::Clock &clock,
                   std::shared_ptr<SharedCapture> capture, const DisplaySettings &settings,
                   std::unique_ptr<QFile> record = nullptr, QObject *parent = nullptr);
    ~TDisplayThread() override;

    Mode mode() const { return m_mode; }
    void setSettings(const DisplaySettings &settings);
    // DisplayStop or RecordStop.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    // The window has shown the last frame count or preview it was sent.
    void delivered() { m_pending = false; }
    // Frames read since the start (a recording's count).
    int framesRead() const { return m_framesRead; }

signals:
    void frameShown(const qvx::touchview::ShownFrame &frame);
    // The frame count of a frame not shown (warm-up, baseline, recording).
    void frameCounted(int frameCount);
    void memoLine(const QString &text);
    // The loop ended by itself, not on a stop request: the read request
    // could not be written (the device is gone). Raised once, last.
    void endedByItself(const QString &why);

protected:
    void run() override;

private:
    DisplaySettings settings() const;
    enum class Block { Ok, ReadFailed, WriteFailed };
    // One request and its 64-byte block. A read that failed or brought no
    // whole block is worth another request; a request that cannot be
    // written even after ReadAttempts tries is not.
    Block readBlock(RawValues &values);
    // Both false when the device is gone.
    bool showFrame();
    bool recordFrames();
    // The show period, cut short by a stop request.
    void pause(int ms);
    // Whether a frame, count or preview may go: not while the window has not
    // caught up with the last one.
    bool mayDeliver();

    const Mode m_mode;
    std::shared_ptr<bridge::Link> m_link;
    platform::Clock &m_clock;
    std::shared_ptr<SharedCapture> m_capture;
    mutable std::mutex m_settingsMutex;
    DisplaySettings m_settings;
    std::unique_ptr<QFile> m_record;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_framesRead{0};
    bridge::AnswerWatch m_answers;
};

} // namespace qvx::touchview

Q_DECLARE_METATYPE(qvx::touchview::ShownFrame)
