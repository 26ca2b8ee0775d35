#pragma once

#include "touchview/touchdrawing.h"
#include "touchview/touchframe.h"
#include "touchview/touchreader.h"

#include <QObject>
#include <QRect>
#include <array>
#include <memory>

namespace qvx::profiles {
struct PanelProfile;
struct PanelGeometry;
} // namespace qvx::profiles

namespace qvx::touchview {

// The steady clock in nanoseconds, as readers stamp their frames.
qint64 steadyNs();

// Where the canvas page's image goes: fitted into 540 x 530 with a margin of
// 10, by the channel counts (exchanged on a bar sensor that swaps X and Y).
QRect CanvasFit(const profiles::PanelProfile &profile, const profiles::PanelGeometry &geometry);

// The touch view without its window: one reader per slot (0 to 3, 4 the
// canvas page reading device 1), each frame parsed into its slot's state and
// drawn on its image on the thread that owns this object. The stress test
// and the canvas page start and stop slots here as the window does.
class TouchView final : public QObject {
    Q_OBJECT
public:
    static constexpr int Slots = TouchDrawing::Slots;

    TouchView(bridge::Transport &transport, platform::Clock &clock,
              const profiles::PanelProfile &profile, const profiles::PanelGeometry &geometry,
              QObject *parent = nullptr);
    ~TouchView() override;

    TouchDrawing drawing;
    // Frames read by every reader since the last start.
    FrameCounter FrameCount{0};

    // Starts a slot's reader on the link, as `who` on the link's claim; the
    // frame layout comes from the profile's output. Empty when it runs, else
    // why not.
    QString StartReader(int slot, const std::shared_ptr<bridge::Link> &link,
                        const ReaderSettings &settings, const QString &who);
    // Stops a slot's reader; waits at most waitMs for it to end.
    void StopReader(int slot, int waitMs = 100);
    // Waits until the slot's stopped readers have ended; false when one has not.
    bool WaitReaderEnded(int slot, int waitMs = TouchReadController::EndBoundMs);
    bool readerRunning(int slot) const { return m_readers[size_t(slot)]->running(); }

    SlotTouchState &state(int slot) { return m_states[size_t(slot)]; }

    // How long frames wait from their hand-over by a reader until what they
    // drew is on the screen. The window calls showing() when it asks for the
    // repaint of what the frames so far drew, or nothingToShow() when they drew
    // nothing; whoever sees the paint reach the screen calls shown(), which
    // gives the wait of the oldest frame the repaint carried (-1: none).
    void showing();
    void nothingToShow() { m_oldestUnshownNs = -1; }
    qint64 shown();
    // One frame of a slot, as a reader hands it over at readNs (steadyNs()).
    void SyncParseFrame(int slot, const QByteArray &frame, qint64 readNs);
    // Frames of the slot were dropped: each finger's next point starts a line.
    void BreakLines(int slot);

signals:
    // A frame arrived while none was waiting to be shown.
    void framesWaiting();
    // A reader ended by itself (no device, device gone).
    void readerEnded(int slot);
    void note(const QString &line);
    // The canvas page's image was fitted anew for its reader.
    void canvasFitted(const QRect &place);

private:
    const profiles::PanelProfile &m_profile;
    const profiles::PanelGeometry &m_geometry;
    std::array<SlotTouchState, Slots> m_states;
    std::array<FrameFormat, Slots> m_formats;
    std::array<std::unique_ptr<TouchReadController>, Slots> m_readers;
    qint64 m_oldestUnshownNs = -1; // hand-over of the oldest frame not shown yet
    qint64 m_oldestShowingNs = -1; // of the oldest frame a repaint asked for carries
};

} // namespace qvx::touchview
