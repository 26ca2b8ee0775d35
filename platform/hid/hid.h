#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace qvx::platform {

// One HID device as enumeration sees it.
struct HidDeviceInfo {
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString path; // stable identity while the device stays plugged in
};

// One opened HID device. Byte 0 of every report is the report ID, also for
// devices that use unnumbered reports, so "report byte k" means the same for
// every backend. Implementations may be used from several threads.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Writes one output report (byte 0 = report ID). False when it failed.
    virtual bool write(const quint8 *data, int length) = 0;
    // Reads one input report into buf. Returns the number of bytes read
    // (report ID included), 0 when none arrived within timeoutMs, and -1 when
    // the read failed (for example the device is gone).
    virtual int read(quint8 *buf, int length, int timeoutMs) = 0;
    // Output report length of the device's capabilities, report ID included.
    virtual int outputReportLength() const = 0;
    virtual quint16 vendorId() const = 0;
    virtual quint16 productId() const = 0;
    virtual QString path() const = 0;

    // The queue that keeps input reports while nobody reads: how many, and
    // whether a full one drops the newest (hidraw's 64) or the oldest.
    struct InputQueue {
        int reports = 64;
        bool dropsNewest = true;
    };
    virtual InputQueue inputQueue() const { return {}; }
};

// The set of HID devices present and the notice that it changed.
class HidController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; deviceChange is raised once soon after, then on every
    // arrival or removal.
    virtual void start() = 0;
    // The devices present now, in the platform's order; checkOut() indexes
    // into the latest list.
    virtual QList<HidDeviceInfo> enumerate() = 0;
    // Opens the device at index of the latest enumeration for the caller's
    // own use. Null, with a reason in *error, when it cannot be opened.
    virtual std::shared_ptr<HidDevice> checkOut(int index, QString *error) = 0;

signals:
    void deviceChange();
};

} // namespace qvx::platform
