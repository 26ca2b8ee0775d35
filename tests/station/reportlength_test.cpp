// The report lengths the station writes and reads, on a device whose output
// reports are longer than the 9 bytes a command needs.
#include "bridge/link.h"
#include "bridge/registers.h"
#include "bridge/slots.h"
#include "bridge/transport.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <QList>
#include <deque>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::bridge;

namespace {

// Takes every write as it comes and hands out queued input reports of any length.
class RecordingDevice final : public HidDevice {
public:
    // This length is what the device reports as its output report length. One test uses 65 to see
    // which commands pad up to it; the other uses 9.
    explicit RecordingDevice(int outputLength) : m_outputLength(outputLength) {}
    bool write(const quint8 *data, int length) override
    {
        writes.append(QByteArray(reinterpret_cast<const char *>(data), length));
        return true;
    }
    // The timeout argument is ignored. An empty queue answers 0 at once, and a queued report
    // longer than the buffer is cut to the buffer's length.
    int read(quint8 *buf, int length, int) override
    {
        if (input.empty())
            return 0;
        const QByteArray r = input.front();
        input.pop_front();
        const int n = std::min<int>(length, int(r.size()));
        std::copy_n(r.begin(), n, buf);
        return n;
    }
    int outputReportLength() const override { return m_outputLength; }
    quint16 vendorId() const override { return 1; }
    quint16 productId() const override { return 2; }
    QString path() const override { return QStringLiteral("recording"); }

    QList<QByteArray> writes;
    std::deque<QByteArray> input;

private:
    int m_outputLength;
};

} // namespace

TEST(ReportLength, CommandsThatMustBePaddedFillTheOutputReport)
{
    ManualClock clock;
    // Reset, report page and the page-2 address write must fill the whole 65-byte output report.
    // The target address, tune command and ISP reset stay at 9 bytes on the same device.
    const struct {
        const char *name;
        std::function<void(Registers &, Link &)> send;
        int length; // of the command's report
    } rows[] = {
        {"reset", [](Registers &r, Link &l) { r.ResetDevice(&l); }, 65},
        {"report page", [](Registers &r, Link &l) { r.SetReportPage(&l, 2); }, 65},
        {"page-2 address",
         [](Registers &r, Link &l) {
             quint8 block[16];
             r.ReadDataBlock(&l, block, 0x100, 16);
         },
         65},
        {"target address", [](Registers &r, Link &l) { r.SetI2CAddress(&l, 0x20); }, 9},
        {"tune command", [](Registers &r, Link &l) { r.WriteBeginTuneCommand(&l, 1); }, 9},
        {"ISP reset", [](Registers &r, Link &l) { r.SendIspReset(&l); }, 9},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto device = std::make_shared<RecordingDevice>(65);
        Link link(device, clock);
        Registers registers(clock);
        row.send(registers, link);
        ASSERT_FALSE(device->writes.isEmpty());
        // Only the first write is checked; for the block read that is the address report.
        const QByteArray first = device->writes.first();
        EXPECT_EQ(first.size(), row.length);
        // Padding is zeros behind the command's own bytes.
        EXPECT_EQ(first.mid(9), QByteArray(row.length - 9, '\0'));
    }
}

TEST(ReportLength, ReadReportGivesTheCountTheReadGave)
{
    ManualClock clock;
    auto device = std::make_shared<RecordingDevice>(9);
    DeviceSlots slots_(clock, 1, 2);
    Transport transport(slots_);
    Link link(device, clock);
    device->input.push_back(QByteArray::fromHex("000102030405"));
    device->input.push_back(QByteArray::fromHex("000102030405060708"));
    // The 0xEE marks show which bytes ReadReport overwrites.
    quint8 out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // ReadReport returns the device's own count, 6 here. It drops the first byte and zero-fills
    // the rest of out, so 00 01 02 03 04 05 becomes 01 02 03 04 05 00 00 00.
    EXPECT_EQ(transport.ReadReport(&link, out, 8), 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 8),
              QByteArray::fromHex("0102030405000000"));
    // A full 9-byte report still returns 9, although out holds only 8 bytes.
    EXPECT_EQ(transport.ReadReport(&link, out, 8), 9);
    EXPECT_EQ(transport.ReadReport(&link, out, 8), 0); // nothing came in time
}
