#include "platform/ui/hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QShortcut>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcHotKey, "qvx.hotkey", QtWarningMsg)

namespace qvx::platform {

bool ManualHotKeys::registerKey(int id, int functionKey)
{
    m_keys.insert(id, functionKey);
    return true;
}

void ManualHotKeys::press(int id)
{
    if (m_keys.contains(id))
        emit activated(id);
}

namespace {

class ShortcutHotKeys final : public HotKeys {
public:
    explicit ShortcutHotKeys(QWidget *window) : m_window(window) {}
    ~ShortcutHotKeys() override { qDeleteAll(m_shortcuts); }

    bool registerKey(int id, int functionKey) override
    {
        unregisterKey(id);
        auto *s = new QShortcut(QKeySequence(Qt::Key_F1 + functionKey - 1), m_window);
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, this, [this, id] {
            qCDebug(lcHotKey) << "hotkey" << id;
            emit activated(id);
        });
        m_shortcuts.insert(id, s);
        return true;
    }

    void unregisterKey(int id) override { delete m_shortcuts.take(id); }

private:
    QWidget *m_window;
    QMap<int, QShortcut *> m_shortcuts;
};

int g_grabFailed = 0;
int recordGrabError(Display *, XErrorEvent *e)
{
    if (e->error_code == BadAccess)
        g_grabFailed = 1;
    return 0;
}

// Grabs each key on the root window of Qt's own X connection, so the key
// events arrive through Qt's event queue and are picked out by a filter.
class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys(Display *display) : m_display(display) { qGuiApp->installNativeEventFilter(this); }

    ~X11HotKeys() override
    {
        qGuiApp->removeNativeEventFilter(this);
        const auto ids = m_keycodes.keys();
        for (int id : ids)
            unregisterKey(id);
    }

    bool registerKey(int id, int functionKey) override
    {
        unregisterKey(id);
        const KeyCode code = XKeysymToKeycode(m_display, XK_F1 + functionKey - 1);
        if (code == 0)
            return false;
        g_grabFailed = 0;
        XSync(m_display, False);
        auto old = XSetErrorHandler(recordGrabError);
        for (unsigned mods : lockVariants())
            XGrabKey(m_display, code, mods, DefaultRootWindow(m_display), True, GrabModeAsync,
                     GrabModeAsync);
        XSync(m_display, False);
        XSetErrorHandler(old);
        if (g_grabFailed) {
            for (unsigned mods : lockVariants())
                XUngrabKey(m_display, code, mods, DefaultRootWindow(m_display));
            XFlush(m_display);
            return false;
        }
        m_keycodes.insert(id, code);
        return true;
    }

    void unregisterKey(int id) override
    {
        if (!m_keycodes.contains(id))
            return;
        const KeyCode code = m_keycodes.take(id);
        for (unsigned mods : lockVariants())
            XUngrabKey(m_display, code, mods, DefaultRootWindow(m_display));
        XFlush(m_display);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        auto *key = static_cast<xcb_key_press_event_t *>(message);
        const unsigned mods = key->state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        if (mods != 0)
            return false;
        for (auto it = m_keycodes.cbegin(); it != m_keycodes.cend(); ++it) {
            if (it.value() == key->detail) {
                qCDebug(lcHotKey) << "hotkey" << it.key();
                emit activated(it.key());
                return true;
            }
        }
        return false;
    }

private:
    // The keys must fire whether NumLock or CapsLock is on.
    static std::array<unsigned, 4> lockVariants()
    {
        return {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)};
    }

    Display *m_display;
    QMap<int, KeyCode> m_keycodes;
};

} // namespace

std::unique_ptr<HotKeys> createHotKeys(QWidget *window)
{
    if (auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display *d = x11->display())
            return std::make_unique<X11HotKeys>(d);
    }
    return std::make_unique<ShortcutHotKeys>(window);
}

} // namespace qvx::platform
