/*
 * Connects the five slots' reader controllers to the parser and the drawing on the window thread.
 * Each queued frame is parsed into its slot's state and drawn, and a frame gap makes the slot's
 * lines start again. showing and shown measure how long the oldest frame waited until its drawing
 * was shown. CanvasFit sizes the canvas page to the panel's channel ratio.
 */
#include "touchview/touchview.h"

#include "profiles/panelprofile.h"

#include <chrono>

namespace qvx::touchview {

namespace CfgAt = profiles::CfgAt;
namespace CfgBit = profiles::CfgBit;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QRect CanvasFit(const profiles::PanelProfile &profile, const profiles::PanelGeometry &geometry)
{
    constexpr int BoxWidth = 540, BoxHeight = 530, Margin = 10, BarSensor = 1;
    int a = geometry.XCh, b = geometry.YCh;
    if (profile.DeviceCfg.SensorType == BarSensor &&
        profile.PanelCfg.bits(CfgAt::ModeBits, CfgBit::XYExchange))
        std::swap(a, b);
    // The longer side fills its box edge: 40 by 30 channels gives 540 x 405 at (10, 72), and 20 by
    // 40 gives 265 x 530 at (147, 10).
    int w = BoxWidth, h = BoxHeight;
    // No channels at all: the box as it is.
    if (a > b) {
        h = BoxWidth * b / a;
    } else if (b > 0) {
        w = BoxHeight * a / b;
    }
    // Keeps a very lopsided panel from getting a zero-sized image: 1000 by 1 channels would give a
    // height of 0, which becomes 1.
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(BoxWidth - w) / 2 + Margin, (BoxHeight - h) / 2 + Margin, w, h};
}

TouchView::TouchView(bridge::Transport &transport, platform::Clock &clock,
                     const profiles::PanelProfile &profile, const profiles::PanelGeometry &geometry,
                     QObject *parent)
    : QObject(parent), drawing(profile, geometry), m_profile(profile), m_geometry(geometry)
{
    for (int slot = 0; slot < Slots; ++slot) {
        m_states[size_t(slot)].slot = slot;
        m_states[size_t(slot)].ResetTouchPoints();
        auto &r = m_readers[size_t(slot)];
        r = std::make_unique<TouchReadController>(slot, transport, clock, FrameCount);
        connect(r.get(), &TouchReadController::frame, this, &TouchView::SyncParseFrame);
        connect(r.get(), &TouchReadController::framesDropped, this, &TouchView::BreakLines);
        connect(r.get(), &TouchReadController::note, this, &TouchView::note);
        connect(r.get(), &TouchReadController::endedByItself, this, &TouchView::readerEnded);
    }
}

TouchView::~TouchView() = default;

QString TouchView::StartReader(int slot, const std::shared_ptr<bridge::Link> &link,
                               const ReaderSettings &settings, const QString &who)
{
    if (slot < 0 || slot >= Slots)
        return QStringLiteral("No such slot");
    // The format and the point reset apply even if the start below is refused.
    m_formats[size_t(slot)] = {m_profile.DeviceCfg.Output, settings.ps2Remote};
    m_states[size_t(slot)].ResetTouchPoints();
    // Only the canvas page takes the fitted size; the device images keep theirs.
    if (slot == TouchDrawing::CanvasSlot) {
        const QRect place = CanvasFit(m_profile, m_geometry);
        drawing.setCanvasSize(place.width(), place.height());
        emit canvasFitted(place);
    }
    return m_readers[size_t(slot)]->start(link, settings, who);
}

void TouchView::StopReader(int slot, int waitMs)
{
    if (slot >= 0 && slot < Slots)
        m_readers[size_t(slot)]->stop(waitMs);
}

bool TouchView::WaitReaderEnded(int slot, int waitMs)
{
    // A slot out of range counts as ended.
    return slot < 0 || slot >= Slots || m_readers[size_t(slot)]->waitEnded(waitMs);
}

void TouchView::showing()
{
    // A frame time already waiting to be shown is kept, so the oldest frame still counts.
    if (m_oldestShowingNs < 0)
        m_oldestShowingNs = m_oldestUnshownNs;
    m_oldestUnshownNs = -1;
}

qint64 TouchView::shown()
{
    if (m_oldestShowingNs < 0)
        return -1;
    // Nanoseconds from the oldest shown frame's read to now, or -1 when none was pending.
    return steadyNs() - std::exchange(m_oldestShowingNs, -1);
}

void TouchView::SyncParseFrame(int slot, const QByteArray &frame, qint64 readNs)
{
    // Only the first frame after a showing() records its time and asks for a show, so a burst of
    // frames costs one framesWaiting.
    const bool first = m_oldestUnshownNs < 0;
    if (first)
        m_oldestUnshownNs = readNs;
    ParseHvnFrame(reinterpret_cast<const quint8 *>(frame.constData()), int(frame.size()),
                  m_formats[size_t(slot)], m_states[size_t(slot)], drawing);
    if (first)
        emit framesWaiting();
}

void TouchView::BreakLines(int slot)
{
    for (TouchPoint &p : m_states[size_t(slot)].points)
        p.restart = true;
}

} // namespace qvx::touchview
