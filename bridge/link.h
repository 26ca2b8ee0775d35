#pragma once

#include "bridge/outcome.h"
#include "bridge/report.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace qvx::platform {
class Clock;
class HidDevice;
} // namespace qvx::platform

namespace qvx::bridge {

class IntFrames;
enum class ReadStatus { Ok, TimedOut, Failed };

// The station's end of one bridge. Whole exchanges (a request and its
// answer, or a read-modify-write) hold exchange() so that a reading thread
// and the window thread never take each other's reports. The link keeps its
// device open for as long as anybody holds the link.
class Link {
public:
    // Longest wait for one report.
    static constexpr int ReportTimeoutMs = 1000;

    Link(std::shared_ptr<platform::HidDevice> device, platform::Clock &clock);
    ~Link();

    platform::HidDevice &device() const { return *m_device; }
    platform::Clock &clock() const { return m_clock; }
    std::unique_lock<std::recursive_mutex> exchange() { return std::unique_lock(m_exchange); }

    // Writes exactly the 9 report bytes.
    bool write(const Report &report);
    // Writes the report zero-filled to the device's output report length.
    bool writeFull(const Report &report);
    // Reads one input report; bytes beyond what arrived are 0. A failed read
    // is tried again up to attempts times in all; a late report is not.
    ReadStatus read(Report &report, int timeoutMs = ReportTimeoutMs, int attempts = 1,
                    int *bytes = nullptr);
    // Discards the reports already waiting, without waiting for more, so the
    // answer to the next request is that request's own; returns how many.
    int drain();

    // Reports one drain discards at the most: a chattering bridge cannot hold it.
    static constexpr int MaxDrain = 64;

    // Who reads the device outside single exchanges (a touch reader, the raw
    // display, a stress test, a run): one at a time, so no two of them take
    // each other's answers. Empty when claimed; else the holder's name, and
    // the claim is not taken.
    QString claim(const QString &who);
    // Lets go of a claim held by who; another holder's claim stays.
    void unclaim(const QString &who);
    QString claimedBy() const;

    // Reports taken from the device so far (reads and drains), so that a
    // reader can tell whether somebody else took some since its own last read.
    quint64 reportsTaken() const { return m_taken; }
    // A number no other link of this process has, so that what is kept about
    // a link is never taken for another's.
    quint64 serial() const { return m_serial; }
    // Where the link's interrupt frames stand; it goes with the link. Used
    // under exchange().
    IntFrames &intFrames();

private:
    std::shared_ptr<platform::HidDevice> m_device;
    platform::Clock &m_clock;
    std::recursive_mutex m_exchange;
    const quint64 m_serial;
    std::atomic<quint64> m_taken{0};
    mutable std::mutex m_claimMutex;
    QString m_claimedBy;
    std::unique_ptr<IntFrames> m_intFrames;
};

// What an answer is made of.
enum class AnswerKind {
    Data,      // the acknowledge, then data reports (kind 0x03) of 7 bytes each
    Raw,       // the acknowledge, then every report as 8 bytes (bytes 1 to 8)
    Status,    // the acknowledge, then the loader's status report (kind 0x8F), all 9 bytes
};

// Wait limits of one answer. The counts are of unexpected reports; the read
// ends when the counter goes above a limit.
struct WaitLimits {
    static constexpr int NotCounted = -1;
    static constexpr int DefaultTimeoutMs = 3000;

    // Reports other than the two patterns before the acknowledge.
    int beforeAck;
    // Reports that bring nothing after it; a repeated acknowledge never
    // counts (except while waiting for a status, where everything else does).
    int afterAck = NotCounted;
    // For the whole answer, so that a silent bridge cannot hang the station.
    int timeoutMs = DefaultTimeoutMs;
    // The error pattern ends the read; else it counts as unexpected. A
    // status wait ends on it only before the acknowledge.
    bool errorEnds = true;
    // Tries of one failed report read.
    int readAttempts = 1;
    // When set, a failed report read does not end the answer: it is told
    // here and the next report is read, up to beforeAck failed reads in all
    // and within timeoutMs.
    std::function<void()> readFailed;
    AnswerKind kind = AnswerKind::Data;
    // The count after the acknowledge starts again from 0.
    bool countsApart = false;
    // Longest wait for one report.
    int reportTimeoutMs = Link::ReportTimeoutMs;
    // Every acknowledge (ack true) and every report that gave bytes, for traces.
    std::function<void(const Report &, bool ack)> seen;
    // Every report that brought nothing: the error pattern and reports of
    // other kinds, for telling what came instead of an answer.
    std::function<void(const Report &)> skipped;
};

enum class AnswerStatus {
    Ok,
    ReadFailed,
    Error,    // the error pattern
    TimedOut, // no report in time, or too many unexpected ones
};

// Reads the answer to a request already written into out[0..n-1] (a status:
// the 9 report bytes). The caller holds the link's exchange.
AnswerStatus ReadAnswer(Link &link, quint8 *out, int n, const WaitLimits &limits);

// How an answer ended, as the line the station shows in the memo and the run
// log: readFail for a failed read, error for the error pattern, timeOut for
// the rest.
Outcome answered(AnswerStatus status, const QString &readFail, const QString &error,
                 const QString &timeOut);

} // namespace qvx::bridge
