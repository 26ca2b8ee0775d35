#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace qvx::platform {

// Synthetic mouse and keyboard input for the whole desktop, as if the
// operator moved the mouse or pressed keys. Positions are screen pixels.
class InputInjector {
public:
    virtual ~InputInjector() = default;

    // Empty when input can be sent here; else why it cannot (no X11
    // display, a Wayland session), in one line for the operator.
    virtual QString unavailable() const = 0;
    virtual QSize screenSize() const = 0;

    virtual void moveTo(int x, int y) = 0;
    virtual void leftButton(bool down) = 0;
    // One notch per step; positive turns away from the operator (up).
    virtual void wheel(int steps) = 0;
    // A Qt::Key: Qt::Key_Control, Qt::Key_Shift, Qt::Key_A to Qt::Key_Z.
    virtual void key(int qtKey, bool down) = 0;
};

// XTest on the X11 display the application runs on; elsewhere an injector
// that sends nothing and says why.
std::unique_ptr<InputInjector> createInputInjector();

// Sends nothing and keeps every event as a line: "move 10,20", "left down",
// "left up", "wheel 1", "key Control down".
class RecordingInjector final : public InputInjector {
public:
    explicit RecordingInjector(QSize screen = QSize(1920, 1080), QString unavailable = {})
        : m_screen(screen), m_unavailable(std::move(unavailable))
    {
    }
    QString unavailable() const override { return m_unavailable; }
    QSize screenSize() const override { return m_screen; }
    void moveTo(int x, int y) override;
    void leftButton(bool down) override;
    void wheel(int steps) override;
    void key(int qtKey, bool down) override;

    QStringList events;

private:
    QSize m_screen;
    QString m_unavailable;
};

} // namespace qvx::platform
