/*
 * Checks the HID report-descriptor parser, which works out the longest output report's length and
 * whether reports carry IDs. It also checks the layout check that refuses reports longer than a
 * full-speed device allows. Finally, it checks that the hidapi controller signals a device change
 * after starting and refuses an out-of-range checkout.
 */
#include "platform/hid/hidapihid.h"
#include "platform/hid/hidreportdescriptor.h"
#include "tests/support/waitfor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;

namespace {
// Builds bytes from ints, and the char cast keeps each one's low 8 bits.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}
} // namespace

TEST(HidReportDescriptor, OutputLengthAndNumbering)
{
    // Vendor page, 8-byte input and output reports, no report IDs.
    const QByteArray bridge =
        bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
               0x95, 0x08, 0x09, 0x01, 0x81, 0x02, 0x95, 0x08, 0x09, 0x01, 0x91, 0x02, 0xC0});
    // Each length is the longest output report's data bytes plus one report-ID byte, numbered or
    // not. The bridge's 8 outputs of 8 bits give 9. The numbered reports of 4 and 63 bytes give
    // 64. Bits of 5 + 3 + 1 = 9 round up to 2 bytes, giving 3.
    const struct {
        const char *name;
        QByteArray descriptor;
        qint64 length;
        bool numbered;
    } cases[] = {
        {"bridge", bridge, 9, false},
        {"two numbered outputs",
         bytes(
             {0x85, 0x01, 0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0x85, 0x02, 0x95, 0x3F, 0x91, 0x02}),
         64, true},
        {"bits round up",
         bytes({0x75, 0x01, 0x95, 0x05, 0x91, 0x02, 0x75, 0x03, 0x95, 0x01, 0x91, 0x01, 0x75, 0x01,
                0x95, 0x01, 0x91, 0x01}),
         3, false},
        // Push keeps the report size of 8, the pushed 1 is dropped again by pop.
        {"push and pop", bytes({0x75, 0x08, 0xA4, 0x75, 0x01, 0xB4, 0x95, 0x02, 0x91, 0x02}), 3,
         false},
        {"long item skipped",
         bytes({0xFE, 0x02, 0x10, 0x91, 0x91, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02}), 2, false},
        {"input only", bytes({0x75, 0x08, 0x95, 0x08, 0x81, 0x02}), 0, false},
        {"truncated", bridge.left(25), 0, false},
        // Lengths past 32 bits are counted, not wrapped.
        {"2^31 - 1 bytes", bytes({0x75, 0x08, 0x97, 0xFF, 0xFF, 0xFF, 0x7F, 0x91, 0x02}),
         2147483648, false},
        {"1 GiB", bytes({0x75, 0x08, 0x97, 0x00, 0x00, 0x00, 0x40, 0x91, 0x02}), 1073741825, false},
        {"sum stops at the top",
         bytes({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02, 0x91, 0x02,
                0x91, 0x02}),
         2305843009213693953, false},
    };
    // Truncating to 25 bytes drops the output item's data byte, leaving no output report. The long
    // item's data bytes are skipped, not read as an output. A count of 2^31 − 1 plus the ID byte
    // gives 2147483648. Three items of (2^32 − 1) squared bits each stop at 2^61 + 1 rather than
    // wrapping.
    for (const auto &c : cases) {
        const HidReportLayout l = parseReportDescriptor(c.descriptor);
        EXPECT_EQ(l.outputReportLength, c.length) << c.name;
        EXPECT_EQ(l.numbered, c.numbered) << c.name;
    }
}

TEST(HidReportDescriptor, ReportsLongerThanFullSpeedOnesAreRefused)
{
    // Zero marks a refused descriptor. An empty or input-only descriptor still gets the default of
    // 9 bytes.
    const struct {
        const char *name;
        QByteArray descriptor;
        qint64 length; // 0: refused
    } cases[] = {
        {"no output report", bytes({0x75, 0x08, 0x95, 0x08, 0x81, 0x02}), 9},
        {"no descriptor", QByteArray(), 9},
        {"64 data bytes", bytes({0x75, 0x08, 0x95, 0x40, 0x91, 0x02}), 65},
        {"65 data bytes", bytes({0x75, 0x08, 0x95, 0x41, 0x91, 0x02}), 0},
        {"1 GiB", bytes({0x75, 0x08, 0x97, 0x00, 0x00, 0x00, 0x40, 0x91, 0x02}), 0},
        {"wraps in 32 bits", bytes({0x75, 0x08, 0x97, 0xFF, 0xFF, 0xFF, 0x7F, 0x91, 0x02}), 0},
    };
    for (const auto &c : cases) {
        QString error;
        const auto layout = usableReportLayout(c.descriptor, &error);
        // A refusal gives no layout and an error with the fixed opening. An accepted layout leaves
        // the error empty.
        if (c.length == 0) {
            EXPECT_FALSE(layout) << c.name;
            EXPECT_TRUE(error.startsWith("its report descriptor gives output reports of "))
                << c.name;
        } else {
            ASSERT_TRUE(layout) << c.name;
            EXPECT_EQ(layout->outputReportLength, c.length) << c.name;
            EXPECT_TRUE(error.isEmpty()) << c.name;
        }
    }
    QString error;
    // The message gives the length (2^30 data bytes plus the ID byte) and the 65-byte limit, which
    // 64 data bytes plus the ID byte just meet.
    usableReportLayout(bytes({0x75, 0x08, 0x97, 0x00, 0x00, 0x00, 0x40, 0x91, 0x02}), &error);
    EXPECT_EQ(error, "its report descriptor gives output reports of 1073741825 bytes, more than "
                     "the 65 a full-speed device can have");
}

TEST(HidapiController, RaisesOneChangeAfterStartAndLists)
{
    HidapiController hid;
    QSignalSpy changes(&hid, &HidController::deviceChange);
    // After start() exactly one deviceChange must arrive within the give-up time, even on a
    // machine with no devices.
    hid.start();
    EXPECT_TRUE(changes.wait(qvxtest::GiveUpMs));
    EXPECT_EQ(changes.count(), 1);
    const auto list = hid.enumerate(); // whatever this machine has, possibly nothing
    QString error;
    // Index list.size() is one past the last device, so the checkout gives nullptr and fills the
    // error.
    EXPECT_EQ(hid.checkOut(int(list.size()), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}
