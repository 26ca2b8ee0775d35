#include "platform/ui/inputinjector.h"

#include <QGuiApplication>
#include <QKeySequence>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qvx::platform {

namespace {

QString keyName(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
        return QStringLiteral("Control");
    case Qt::Key_Shift:
        return QStringLiteral("Shift");
    default:
        return QKeySequence(qtKey).toString();
    }
}

class UnavailableInjector final : public InputInjector {
public:
    explicit UnavailableInjector(QString why) : m_why(std::move(why)) {}
    QString unavailable() const override { return m_why; }
    QSize screenSize() const override { return {}; }
    void moveTo(int, int) override {}
    void leftButton(bool) override {}
    void wheel(int) override {}
    void key(int, bool) override {}

private:
    QString m_why;
};

// Events go out on Qt's own X connection, each flushed at once so that the
// order against the program's other requests stays as sent.
class XTestInjector final : public InputInjector {
public:
    explicit XTestInjector(Display *display) : m_display(display) {}
    QString unavailable() const override { return {}; }
    QSize screenSize() const override
    {
        const int screen = DefaultScreen(m_display);
        return {DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
    }
    void moveTo(int x, int y) override
    {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XFlush(m_display);
    }
    void leftButton(bool down) override
    {
        XTestFakeButtonEvent(m_display, Button1, down, CurrentTime);
        XFlush(m_display);
    }
    void wheel(int steps) override
    {
        // X11 turns the wheel as presses of buttons 4 (up) and 5 (down).
        const unsigned button = steps > 0 ? Button4 : Button5;
        for (int i = 0; i < std::abs(steps); ++i) {
            XTestFakeButtonEvent(m_display, button, True, CurrentTime);
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        }
        XFlush(m_display);
    }
    void key(int qtKey, bool down) override
    {
        KeySym sym = NoSymbol;
        if (qtKey == Qt::Key_Control)
            sym = XK_Control_L;
        else if (qtKey == Qt::Key_Shift)
            sym = XK_Shift_L;
        else if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
            sym = XK_a + (qtKey - Qt::Key_A);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return;
        XTestFakeKeyEvent(m_display, code, down, CurrentTime);
        XFlush(m_display);
    }

private:
    Display *m_display;
};

} // namespace

std::unique_ptr<InputInjector> createInputInjector()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) {
        const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        return std::make_unique<UnavailableInjector>(
            wayland ? QStringLiteral("Mouse input is not available: a Wayland session takes no "
                                     "synthetic input, only X11 does")
                    : QStringLiteral("Mouse input is not available: the program runs on no X11 "
                                     "display"));
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x11->display(), &event, &error, &major, &minor))
        return std::make_unique<UnavailableInjector>(
            QStringLiteral("Mouse input is not available: the X server has no XTEST extension"));
    return std::make_unique<XTestInjector>(x11->display());
}

void RecordingInjector::moveTo(int x, int y)
{
    events << QStringLiteral("move %1,%2").arg(x).arg(y);
}

void RecordingInjector::leftButton(bool down)
{
    events << (down ? QStringLiteral("left down") : QStringLiteral("left up"));
}

void RecordingInjector::wheel(int steps)
{
    events << QStringLiteral("wheel %1").arg(steps);
}

void RecordingInjector::key(int qtKey, bool down)
{
    events << QStringLiteral("key %1 %2").arg(keyName(qtKey), down ? "down" : "up");
}

} // namespace qvx::platform
