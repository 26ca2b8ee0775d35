#pragma once

#include "platform/hid/hid.h"

#include <QTimer>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace qvx::platform {

// Real HID devices through hidapi's hidraw backend. Arrivals and removals
// come from a udev monitor on the "hidraw" subsystem; a burst of events (one
// device brings several nodes) becomes one deviceChange.
class HidapiController final : public HidController {
    Q_OBJECT
public:
    explicit HidapiController(QObject *parent = nullptr);
    ~HidapiController() override;

    void start() override;
    QList<HidDeviceInfo> enumerate() override;
    std::shared_ptr<HidDevice> checkOut(int index, QString *error) override;

private:
    void drainMonitor();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    QList<HidDeviceInfo> m_last;
};

} // namespace qvx::platform
