#pragma once

#include "emulator/bridge.h"
#include "emulator/modulememory.h"
#include "emulator/touchcontroller.h"
#include "platform/hid/hid.h"

#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <array>
#include <atomic>
#include <deque>
#include <memory>

namespace qvx::platform {
class Clock;
} // namespace qvx::platform

namespace qvx::emulator {

class TraceFile;

using Report9 = std::array<quint8, 9>;

// Ways a test makes the report layer misbehave. Writes and reads are
// counted from 1 anew each time the faults are set.
struct Faults {
    int strayBeforeAck = 0; // reports of another kind in front of every acknowledge
    int strayInsteadOfAnswer = 0; // reports of another kind in place of every answer
    bool errInsteadOfAck = false;
    int errAfterData = -1;  // the error pattern after this many data reports; -1 never
    bool secondAck = false; // the acknowledge once more after the first data report
    int failWriteAt = 0;    // the k-th write fails; 0 never
    int failReadAt = 0;     // the k-th read fails
    int unplugAtRead = 0;   // the bridge is pulled out at the k-th read
    bool silent = false;    // nothing arrives: every read waits its time-out
    bool openFails = false; // the station may not open it

    // Programming: reports of another kind after the acknowledge of a loader
    // status; the status bits every loader status report carries (-1: the
    // loader's own); the byte of every read-back block that arrives changed
    // (-1: none).
    int strayBeforeStatus = 0;
    int ispStatus = -1;
    int corruptReadback = -1;

    // Faults at one point of a long exchange: the k-th read that brings a
    // report gets the error pattern in place of it (a read that finds
    // nothing in its time is not counted, so that it fires on a stream of
    // touch reports too); from the k-th read on nothing arrives. 0: never.
    int errAtRead = 0;
    int silentFromRead = 0;
};

struct LoggedReport {
    bool toBridge; // '>' station to bridge, '<' bridge to station
    Report9 bytes;
};

// One emulated bridge with its module, seen by the station as a HID device.
// The module starts with a small application in flash (application mode);
// tests seed memory().flash and reset the module to boot something else.
// This is the report layer: it feeds output reports to the bridge, queues
// the answers as input reports, applies the faults and, when asked, logs
// every report.
class EmulatedBridge final : public platform::HidDevice {
public:
    EmulatedBridge(int number, quint16 vendorId, quint16 productId, platform::Clock &clock,
                   std::shared_ptr<TraceFile> trace = nullptr);

    bool write(const quint8 *data, int length) override;
    int read(quint8 *buf, int length, int timeoutMs) override;
    int outputReportLength() const override { return 9; }
    quint16 vendorId() const override { return m_vendorId; }
    quint16 productId() const override { return m_productId; }
    QString path() const override;

    int number() const { return m_number; }
    void setFaults(const Faults &faults);
    Faults faults() const;

    // A report the bridge sends by itself, behind those already waiting.
    void queueInput(const Report9 &report);
    int pendingInput() const;

    // Every report exchanged is kept for log() only while a test asks for it:
    // a program's bridges exchange reports without end. Off clears the log.
    void keepLog(bool on);
    QList<LoggedReport> log() const;
    void clearLog();

    // Time every report takes on the wire, in microseconds; 0 (the default)
    // answers at once. A full-speed bridge moves one report per millisecond.
    // Reports keep to running deadlines one period apart from the first
    // report on: a caller that fell behind (a sleep that overshot, a pause
    // of its own) gets the next reports at once until they are due again;
    // one more than IdleGapMs behind starts afresh from now.
    static constexpr int IdleGapMs = 50;
    void setReportDelayUs(int us);
    int reportDelayUs() const;

    // The reports the bridge sends by itself (touch frames) wait for the
    // station in a queue of this many, as the kernel's queue of a HID
    // device; when it is full the newer ones are dropped. Each arrives when
    // the module makes it, a frame's reports apart as setFrameReportGapUs
    // says, and takes no further time to read.
    static constexpr int InputQueueReports = 64;
    static constexpr int MaxFrameReportGapUs = 1000;
    // How far apart a frame's reports arrive: OneReportTimeApart (the
    // default: one report time, at most MaxFrameReportGapUs, as a
    // full-speed bridge sends them), EvenlySpaced (the period shared out
    // among them, as a bridge that sends one report per interrupt poll), or
    // that many microseconds, kept below the period.
    static constexpr int OneReportTimeApart = -1;
    static constexpr int EvenlySpaced = -2;
    void setFrameReportGapUs(int us);
    // The most touch reports that have waited in the queue at once; at
    // InputQueueReports a reader cannot know that none were lost.
    int touchQueuePeak() const { return m_touchQueuePeak.load(); }
    // How many touch reports had been read when the queue first held
    // InputQueueReports; -1 while it never did. Those before it were read
    // with nothing lost.
    int touchReportsReadBeforeFull() const { return m_touchReadBeforeFull.load(); }

    // From now on every read and write fails.
    void unplug();
    bool plugged() const;

    // What touches the module (see TouchReporter); safe while the station reads.
    void setTouchScript(const QList<TouchEvent> &events, qint64 repeatMs = 0);
    void setTouchDemo(qint64 startMs = DemoStartMs);
    void setTouchOutput(TouchOutput output);
    // Time between the frames the module reports by itself.
    void setTouchPeriodUs(int us);
    void setTouchPeriodMs(int ms) { setTouchPeriodUs(ms * 1000); }
    // The panel the module reports on until a configuration is in its flash.
    void setUnconfiguredPanel(const QByteArray &configBlock);

    ModuleMemory &memory() { return m_memory; }
    // The module's flash as tests see it: bytes put in place as they stand
    // (up to its end), and read out.
    void seedFlash(int address, QByteArrayView bytes);
    QByteArray flash(int address, int length) const;
    TouchController &controller() { return m_controller; }
    Bridge &bridge() { return m_bridge; }

private:
    void queueAnswer(const Answer &answer);
    void queueData(const QByteArray &data);
    // Eight bytes per report, with no kind byte in front.
    void queueRaw(const Answer &answer);
    // Logs one report and, when paced, sets when it is due.
    void record(bool toBridge, const Report9 &report, bool paced = true);
    // The whole milliseconds until the latest report is due.
    int msUntilDue() const;
    // Puts the touch reports made by now on their way, and those that
    // arrived by now into the input queue while it has room.
    void queueTouch();
    // How long a read with `left` ms to go waits for the next touch report.
    int touchWaitMs(int left) const;
    // Between the reports of one frame of `reports`.
    qint64 frameReportGapUs(qsizetype reports) const;

    const int m_number;
    const quint16 m_vendorId;
    const quint16 m_productId;
    platform::Clock &m_clock;
    std::shared_ptr<TraceFile> m_trace;

    mutable QMutex m_mutex;
    ModuleMemory m_memory = freshModule();
    TouchController m_controller{m_memory};
    Bridge m_bridge{m_controller, m_memory};
    Faults m_faults;
    struct Input {
        Report9 report;
        bool bySelf = false; // a touch report: arrived when made, not paced
    };
    std::deque<Input> m_input;
    struct OnTheWay {
        qint64 arrivesUs; // on the clock's monotonic count
        Report9 report;
    };
    std::deque<OnTheWay> m_onTheWay; // touch reports made, not yet arrived
    std::atomic<int> m_touchQueuePeak{0};
    int m_touchReportsRead = 0;
    std::atomic<int> m_touchReadBeforeFull{-1};
    QList<LoggedReport> m_log;
    bool m_keepLog = false;
    int m_writes = 0;
    int m_reads = 0;
    int m_reportsRead = 0; // reads that brought a report
    bool m_plugged = true;
    int m_reportDelayUs = 0;
    int m_frameReportGapUs = OneReportTimeApart;
    qint64 m_dueUs = -1; // on the clock's monotonic count; -1 before the first report
};

} // namespace qvx::emulator
