#pragma once

#include "touchview/guide/guidestroke.h"
#include "touchview/touchframe.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTime>
#include <array>
#include <functional>

class QIODevice;

namespace qvx::profiles {
struct PanelProfile;
struct PanelGeometry;
} // namespace qvx::profiles

namespace qvx::touchview {

// The drawing options of the "Display" group.
struct DrawOptions {
    bool LineMode = true;
    bool DownUpMark = false;
    bool BrushEnabled = false;
    int BrushNumber = 4;
    bool MouseInput = false;
    bool HandWriting = true;
    bool GuideLine = false;
    bool TopDownMap = true;
    int SensorPitch = 5;
};

// The route and stress tests' point rows: while ExcelPointLog is on, point
// events become rows (time, x, y, threshold) instead of strokes.
struct PointRows {
    bool ExcelPointLog = false;
    int ExcelPointCount = 0;
    int CurrentThreshold = 0;
    // The last point written as a row or to the point file, in sensor units.
    int LastPointX = 0;
    int LastPointY = 0;
    // Row number from 2 on, then the four cell texts.
    std::function<void(int row, const QStringList &cells)> writeRow;
};

// The five slot images (four devices, then the canvas page) and what is
// drawn on them from the parsed frames. Runs on the window thread; the
// window shows the images at its own pace (changed() tells which).
class TouchDrawing final : public TouchSink {
public:
    static constexpr int Slots = 5;
    static constexpr int CanvasSlot = 4;
    static constexpr int ImageWidth = 360;
    static constexpr int ImageHeight = 225;
    static constexpr int Keys = 8;

    TouchDrawing(const profiles::PanelProfile &profile, const profiles::PanelGeometry &geometry);

    DrawOptions options;
    PointRows rows;
    // The canvas page's point file, written while writeToFile is on.
    QIODevice *RecordFile = nullptr;
    bool writeToFile = false;
    // What the time of a point row is read from.
    std::function<QTime()> now = [] { return QTime::currentTime(); };
    // A stroke reached a device slot's image: its verdict labels go.
    std::function<void(int slot)> strokeDrawn;
    // Gestures, mouse input and guide lines are somebody else's: these hear of them.
    std::function<void(int code, int slot)> gesture;
    std::function<void(const TouchPoint &point, int slot)> pointOne;

    QImage &image(int slot) { return m_images[size_t(slot)]; }
    // The canvas page's image size; the device slots' stays 360 x 225.
    void setCanvasSize(int width, int height);
    void setBrush(int slot, quint32 colour) { m_brush[size_t(slot)] = colour; }
    quint32 brush(int slot) const { return m_brush[size_t(slot)]; }

    // Sensor position to pixels of a slot's image.
    QPoint MapToCanvas(int slot, float x, float y) const;

    // Fills the slot's image with its brush.
    void ClearCanvas(int slot) override;
    void SetKeyShapeColor(int key, int slot, bool pressed) override;
    void DrawTouchPoint(TouchPoint &point, int i, int slot) override;
    void ApplyRelativeMove(TouchPoint &point, int dx, int dy, bool pressed, int slot) override;
    void HandleGesture(int code, int slot) override;
    void ShowPointText(int point, int x, int y, int width) override;

    // The guide fit of point 1 of a slot; its lines go to Device 1's image.
    const GuideStroke &guide(int slot) const { return m_guides[size_t(slot)]; }
    void TrackGuideStroke(const TouchPoint &point, int slot);
    void DrawGuideLines(const GuideStroke &stroke);

    bool keyPressed(int slot, int key) const { return m_keys[size_t(slot)][size_t(key - 1)]; }

    // What changed since the last take: bit s for slot s's image, KeysBit
    // for key indicators, TextsBit for the point texts.
    static constexpr unsigned KeysBit = 1u << Slots;
    static constexpr unsigned TextsBit = 1u << (Slots + 1);
    unsigned takeChanges() { return std::exchange(m_changed, 0u); }
    // The part of a slot's image drawn on since the last take.
    QRect takeChangedRect(int slot) { return std::exchange(m_changedRects[size_t(slot)], QRect()); }
    struct PointText {
        int x = 0, y = 0, width = 0;
    };
    const std::array<PointText, 2> &pointTexts() const { return m_texts; }

private:
    void DrawStroke(const TouchPoint &point, int slot);
    void imageChanged(int slot, const QRect &rect);
    void writePointFile();

    const profiles::PanelProfile &m_profile;
    const profiles::PanelGeometry &m_geometry;
    std::array<QImage, Slots> m_images;
    std::array<quint32, Slots> m_brush;
    std::array<int, Slots> m_penWidth;
    std::array<std::array<bool, Keys>, Slots> m_keys{};
    std::array<PointText, 2> m_texts;
    std::array<GuideStroke, Slots> m_guides;
    unsigned m_changed = 0;
    std::array<QRect, Slots> m_changedRects;
};

// A colour value 0x00BBGGRR as Qt's colour.
QColor toQColor(quint32 bgr);

} // namespace qvx::touchview
