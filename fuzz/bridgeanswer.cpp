// The station's reading of a bridge's answer: a fake device hands over the
// input as a run of 9-byte reports on a manual clock, so no read ever waits.
// The first bytes choose the read: how much it wants and its wait limits.

#include "bridge/link.h"
#include "fuzz/fuzzing.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <algorithm>
#include <vector>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::bridge;

namespace {

constexpr int SetupBytes = 8;
constexpr int MaxAnswer = 1024;
constexpr uint8_t Guard = 0xA5;

struct Setup {
    int n = 0;
    WaitLimits limits{WaitLimits::NotCounted};
    int failAt = 0;   // the read that fails, counted from 1; 0: none
    int reportMs = 0; // how long each report takes to arrive
};

Setup setupFrom(const uint8_t *d)
{
    Setup s;
    s.n = (d[0] << 8 | d[1]) % (MaxAnswer + 1);
    s.limits.beforeAck = int(d[2]) - 1; // 0 is NotCounted
    s.limits.afterAck = int(d[3]) - 1;
    s.limits.timeoutMs = d[4] << 8 | d[5];
    s.limits.errorEnds = d[6] & 1;
    s.limits.readAttempts = 1 + (d[6] >> 1 & 3);
    s.failAt = d[6] >> 3;
    s.reportMs = d[7];
    return s;
}

// Hands out the reports in order; once they run out, every read waits its
// whole time and gets nothing.
class ReplayDevice final : public HidDevice {
public:
    ReplayDevice(QByteArray reports, const Setup &setup, ManualClock &clock)
        : m_reports(std::move(reports)), m_setup(setup), m_clock(clock)
    {
    }
    bool write(const quint8 *, int) override { return true; }
    int read(quint8 *buf, int length, int timeoutMs) override
    {
        if (++m_reads == m_setup.failAt)
            return -1;
        if (m_at >= m_reports.size()) {
            m_clock.advanceMs(timeoutMs);
            return 0;
        }
        const int n = int(std::min<qsizetype>({ReportLength, length, m_reports.size() - m_at}));
        std::copy_n(m_reports.constData() + m_at, n, buf);
        m_at += n;
        m_clock.advanceMs(m_setup.reportMs);
        return n;
    }
    int outputReportLength() const override { return ReportLength; }
    quint16 vendorId() const override { return 0; }
    quint16 productId() const override { return 0; }
    QString path() const override { return {}; }

private:
    QByteArray m_reports;
    Setup m_setup;
    ManualClock &m_clock;
    qsizetype m_at = 0;
    int m_reads = 0;
};

// The data an answer carries: bytes 2 to 8 of the data reports after the
// first acknowledge, as many as were asked for.
QByteArray answerData(const QByteArray &reports, int n)
{
    QByteArray data;
    bool acked = false;
    for (qsizetype at = 0; at < reports.size() && data.size() < n; at += ReportLength) {
        Report r{};
        const QByteArray piece = reports.mid(at, ReportLength);
        std::copy(piece.begin(), piece.end(), r.begin());
        const int marker = CheckReportMarker(r);
        if (marker == MarkerAck)
            acked = true;
        else if (acked && marker == MarkerOther && r[1] == ReplyKind::Data)
            data.append(reinterpret_cast<const char *>(r.data() + 2), 7);
    }
    return data.left(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SetupBytes)
        return 0;
    const Setup setup = setupFrom(data);
    const QByteArray reports = qvxfuzz::bytes(data + SetupBytes, size - SetupBytes);

    ManualClock clock;
    Link link(std::make_shared<ReplayDevice>(reports, setup, clock), clock);
    // Guard bytes past the n asked for show any write beyond them.
    std::vector<quint8> out(size_t(setup.n) + 16, Guard);
    const AnswerStatus status = ReadAnswer(link, out.data(), setup.n, setup.limits);

    FUZZ_CHECK(std::all_of(out.begin() + setup.n, out.end(), [](quint8 b) { return b == Guard; }));
    // Bounded in time: no read starts once the whole answer's time is up.
    FUZZ_CHECK(clock.monotonicMs() <= setup.limits.timeoutMs + setup.reportMs);
    FUZZ_CHECK(clock.sleptMs() == 0);
    if (status == AnswerStatus::Ok) {
        const QByteArray expected = answerData(reports, setup.n);
        FUZZ_CHECK(expected.size() == setup.n);
        FUZZ_CHECK(std::equal(expected.begin(), expected.end(), out.begin(),
                              [](char e, quint8 o) { return uint8_t(e) == o; }));
    }
    return 0;
}
