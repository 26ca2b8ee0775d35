#pragma once

#include "station/bridgereport.h"

#include <memory>
#include <mutex>

namespace qvx {

class Clock;
class HidDevice;

enum class ReadStatus { Ok, TimedOut, Failed };

// The station's end of one bridge. Whole exchanges (a request and its
// answer, or a read-modify-write) hold exchange() so that a reading thread
// and the window thread never take each other's reports. The link keeps its
// device open for as long as anybody holds the link.
class BridgeLink {
public:
    // Longest wait for one report.
    static constexpr int ReportTimeoutMs = 1000;

    BridgeLink(std::shared_ptr<HidDevice> device, Clock &clock);

    HidDevice &device() const { return *m_device; }
    Clock &clock() const { return m_clock; }
    std::unique_lock<std::recursive_mutex> exchange() { return std::unique_lock(m_exchange); }

    // Writes exactly the 9 report bytes.
    bool write(const Report &report);
    // Writes the report zero-filled to the device's output report length.
    bool writeFull(const Report &report);
    // Reads one input report; bytes beyond what arrived are 0. A failed read
    // is tried again up to attempts times in all; a late report is not.
    ReadStatus read(Report &report, int timeoutMs = ReportTimeoutMs, int attempts = 1);

private:
    std::shared_ptr<HidDevice> m_device;
    Clock &m_clock;
    std::recursive_mutex m_exchange;
};

// Wait limits of one request-and-answer read. The counts are of unexpected
// reports; the read fails when the counter goes above a limit. One counter
// serves the whole read.
struct WaitLimits {
    static constexpr int NotCounted = -1;
    static constexpr int DefaultTimeoutMs = 3000;

    // Reports other than the two patterns before the acknowledge.
    int beforeAck;
    // Non-data reports after it; a repeated acknowledge never counts.
    int afterAck = NotCounted;
    // For the whole answer, so that a silent bridge cannot hang the station.
    int timeoutMs = DefaultTimeoutMs;
    // The error pattern ends the read; else it is passed over.
    bool errorEnds = true;
    // Tries of one failed report read.
    int readAttempts = 1;
};

enum class AnswerStatus { Ok, ReadFailed, Error, TimedOut };

// Reads the answer to a read command already written: the acknowledge, then
// ceil(n / 7) data reports whose bytes fill out[0..n-1]. The caller holds the
// link's exchange.
AnswerStatus ReadAnswer(BridgeLink &link, quint8 *out, int n, const WaitLimits &limits);

} // namespace qvx
