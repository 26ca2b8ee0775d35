#include "platform/hid/hidapihid.h"
#include "platform/hid/hidreportdescriptor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qvx;

namespace {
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
    const struct {
        const char *name;
        QByteArray descriptor;
        int length;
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
    };
    for (const auto &c : cases) {
        const HidReportLayout l = parseReportDescriptor(c.descriptor);
        EXPECT_EQ(l.outputReportLength, c.length) << c.name;
        EXPECT_EQ(l.numbered, c.numbered) << c.name;
    }
}

TEST(HidapiController, RaisesOneChangeAfterStartAndLists)
{
    HidapiController hid;
    QSignalSpy changes(&hid, &HidController::deviceChange);
    hid.start();
    EXPECT_TRUE(changes.wait(2000));
    EXPECT_EQ(changes.count(), 1);
    const auto list = hid.enumerate(); // whatever this machine has, possibly nothing
    QString error;
    EXPECT_EQ(hid.checkOut(int(list.size()), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}
