/*
 * Linux backend of HidController: hidapi lists, opens and talks to devices, and a libudev monitor
 * on the hidraw subsystem notices plugging. Each udev wake-up drains the monitor and restarts a
 * single-shot settle timer whose timeout raises deviceChange, so a burst of events yields one
 * notice. enumerate() refills m_last, and checkOut() opens an entry of it by index, only once the
 * node's report descriptor gives a usable layout; the HidapiDevice made then owns the hidapi
 * handle and closes it when the last shared_ptr goes.
 */
#include "platform/hid/hidapihid.h"

#include "platform/hid/hidreportdescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <hidapi/hidapi.h>
#include <libudev.h>

Q_LOGGING_CATEGORY(lcHid, "qvx.hid", QtWarningMsg)

namespace qvx::platform {

namespace {

constexpr int SettleMs = 200; // a plug-in raises several udev events in a row

// hidapi's own message when it has one, else the C library's text for errno; checkOut() calls it
// with null after a failed open.
QString hidError(hid_device *dev)
{
    const wchar_t *text = hid_error(dev);
    if (text && *text)
        return QString::fromWCharArray(text);
    return QString::fromLocal8Bit(std::strerror(errno));
}

// hidraw exposes the descriptor in sysfs beside the node.
std::optional<HidReportLayout> layoutOf(const QString &devPath, QString *error)
{
    // The sysfs entry is keyed by the node's file name: "/dev/hidraw3" gives
    // "/sys/class/hidraw/hidraw3/device/report_descriptor". A file that cannot be opened is passed
    // on as an empty descriptor for usableReportLayout to judge.
    QFile f(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor")
                .arg(QFileInfo(devPath).fileName()));
    return usableReportLayout(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), error);
}

class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(hid_device *dev, HidDeviceInfo info, HidReportLayout layout)
        : m_dev(dev), m_info(std::move(info)), m_layout(layout)
    {
    }
    ~HidapiDevice() override { hid_close(m_dev); }

    bool write(const quint8 *data, int length) override
    {
        return hid_write(m_dev, data, size_t(length)) >= 0;
    }

    int read(quint8 *buf, int length, int timeoutMs) override
    {
        // A non-positive length leaves no room even for the ID byte, so it counts as a failed
        // read.
        if (length <= 0)
            return -1;
        if (m_layout.numbered)
            return hid_read_timeout(m_dev, buf, size_t(length), timeoutMs);
        // Unnumbered reports arrive without their ID: put the 0 back in front.
        const int n = hid_read_timeout(m_dev, buf + 1, size_t(length - 1), timeoutMs);
        // A timeout (0) or failure (-1) passes through and buf[0] is not written; otherwise a
        // 64-byte report read at buf + 1 returns 65.
        if (n <= 0)
            return n;
        buf[0] = 0;
        return n + 1;
    }

    int outputReportLength() const override { return int(m_layout.outputReportLength); }
    quint16 vendorId() const override { return m_info.vendorId; }
    quint16 productId() const override { return m_info.productId; }
    QString path() const override { return m_info.path; }

private:
    hid_device *m_dev;
    HidDeviceInfo m_info;
    HidReportLayout m_layout;
};

} // namespace

HidapiController::HidapiController(QObject *parent) : HidController(parent)
{
    // A failed init is only logged; the controller is still built.
    if (hid_init() != 0)
        qCWarning(lcHid) << "hid_init failed";
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    // Every path to deviceChange goes through this timer, start() and the udev monitor alike.
    connect(&m_settle, &QTimer::timeout, this, &HidController::deviceChange);

    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) == 0 &&
        udev_monitor_enable_receiving(m_monitor) == 0) {
        m_notifier =
            new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &HidapiController::drainMonitor);
    } else {
        // Devices are still found at start; only plugging in later goes unseen.
        qCWarning(lcHid) << "no udev monitor: device changes will not be noticed";
    }
}

HidapiController::~HidapiController()
{
    // The notifier goes before the monitor whose descriptor it watches.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void HidapiController::start()
{
    // Zero delay: the first deviceChange comes on a later event-loop turn, not inside start().
    m_settle.start(0);
}

void HidapiController::drainMonitor()
{
    // Reads out every queued event so the socket stops reporting readable; which device changed is
    // not used, only that something did, and each wake-up pushes the timer another SettleMs.
    while (udev_device *dev = udev_monitor_receive_device(m_monitor))
        udev_device_unref(dev);
    m_settle.start(SettleMs);
}

QList<HidDeviceInfo> HidapiController::enumerate()
{
    // Indexes from an older call lose their meaning here; checkOut() only ever looks at this list.
    m_last.clear();
    hid_device_info *all = hid_enumerate(0, 0);
    for (const hid_device_info *d = all; d; d = d->next)
        m_last.append({d->vendor_id, d->product_id, QString::fromLocal8Bit(d->path)});
    hid_free_enumeration(all);
    return m_last;
}

std::shared_ptr<HidDevice> HidapiController::checkOut(int index, QString *error)
{
    if (index < 0 || index >= m_last.size()) {
        if (error)
            *error = QStringLiteral("no such device");
        return nullptr;
    }
    const HidDeviceInfo &info = m_last[index];
    // Every write sends a whole output report: a device that claims huge ones is not opened.
    const std::optional<HidReportLayout> layout = layoutOf(info.path, error);
    if (!layout)
        return nullptr;
    hid_device *dev = hid_open_path(info.path.toLocal8Bit().constData());
    if (!dev) {
        if (error)
            *error = hidError(nullptr);
        return nullptr;
    }
    return std::make_shared<HidapiDevice>(dev, info, *layout);
}

} // namespace qvx::platform
