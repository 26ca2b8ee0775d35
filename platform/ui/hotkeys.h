#pragma once

#include <QMap>
#include <QObject>
#include <memory>

class QWidget;

namespace qvx::platform {

// System-wide function keys. Each registered key raises activated(id) while
// the program runs, whichever window has the focus.
class HotKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // functionKey 1..12 for F1..F12, no modifiers. False when the key is taken.
    virtual bool registerKey(int id, int functionKey) = 0;
    virtual void unregisterKey(int id) = 0;

signals:
    void activated(int id);
};

// X11 grabs on the root window when running on xcb; application shortcuts on
// the given window elsewhere (offscreen, Wayland).
std::unique_ptr<HotKeys> createHotKeys(QWidget *window);

// Keys that only arrive when a test presses them.
class ManualHotKeys final : public HotKeys {
    Q_OBJECT
public:
    bool registerKey(int id, int functionKey) override;
    void unregisterKey(int id) override { m_keys.remove(id); }
    bool isRegistered(int id) const { return m_keys.contains(id); }
    int registeredCount() const { return int(m_keys.size()); }
    void press(int id);

private:
    QMap<int, int> m_keys;
};

} // namespace qvx::platform
