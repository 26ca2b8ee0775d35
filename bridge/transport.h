#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>

namespace qvx::bridge {

class Link;
class DeviceSlots;

// How touch frames are read: the module raises its interrupt, or is polled.
enum class ReadMode { Int, Polling };
// What sits behind the bridge.
enum class Interface { I2C = 1, Ps2 = 2 };

enum class TouchRead {
    Ok,      // out holds what arrived
    Nothing, // nothing usable within the time bound; try again
    // Polled, no answer within the time bound, but the module sent its
    // error answers, or only reports of other kinds: try again.
    Errors,
    OtherReports,
    Failed,  // the device is gone (or the request cannot be read): stop reading
};

// The report operations of the touch-reading threads and the raw-data
// reader. A thread takes its slot's link once with TransportOpen and keeps
// it, so a device change cannot swap the device under it; when that device
// is pulled out, the operations answer Failed and the thread ends. Callable
// from any thread: each exchange holds the link's lock, and every wait is
// bounded. A read that has something to say for the memo puts it in *note.
class Transport {
public:
    static constexpr int Attempts = 3; // a failed write or read is tried this often
    static constexpr int PollFrameTimeoutMs = 1000;
    // No touch, no report: keeps stop flags responsive.
    static constexpr int IntReportTimeoutMs = 100;
    static constexpr int IntFrameMax = 13; // what the 16-byte INT frame buffer takes
    explicit Transport(DeviceSlots &devices);
    ~Transport();

    std::atomic<Interface> InterfaceMode{Interface::I2C};
    // The "Coordinate Reporting Mode" selection, mirrored by the window.
    std::atomic<ReadMode> ReadOption{ReadMode::Polling};

    // The link of a slot (0 to 3; 4 = the canvas page, reading slot 0), null
    // when the slot is empty.
    std::shared_ptr<Link> TransportOpen(int slot) const;

    // Report 0 + payload (length bytes; callers pass 8).
    bool WriteReport(Link *dev, const quint8 *payload, int length);
    // One input report; bytes 1 to length go to out (0 past what arrived).
    // Returns the byte count the read gave, 0 when none arrived in time, -1
    // when the device failed.
    int ReadReport(Link *dev, quint8 *out, int length);
    int ReadPacket(Link *dev, quint8 *out) { return ReadReport(dev, out, 8); }
    // Asks the module for interrupt frames: the start request (8 bytes), sent
    // twice, once the link has seen whether a stream runs already, so that
    // the frames read after it are paired from their first report.
    void StartInterruptReports(Link *dev, const quint8 *start);
    // An n-byte touch frame from the register, polled or by interrupt.
    TouchRead ReadTouchFrame(Link *dev, quint8 *out, int n, int reg, QString *note = nullptr);
    // One 8-byte packet of a PS/2 module; out[0] stays 0 when none came.
    TouchRead ReadPs2Packet(Link *dev, quint8 *out);
    TouchRead ReadTouchData(Link *dev, quint8 *out, int n, int reg, QString *note = nullptr);
    // True once after interrupt frames were dropped before the frame just
    // read: the finger's line does not run on from the frame before.
    bool TakeFrameGap(Link *dev);
    TouchRead ReadTouchDataI2C(Link *dev, quint8 *out, int n, int reg, QString *note = nullptr);

private:
    TouchRead pollFrame(Link &dev, quint8 *out, int n, int reg);
    TouchRead interruptFrame(Link &dev, quint8 *out, int n, QString *note);
    DeviceSlots &m_slots;
};

} // namespace qvx::bridge
