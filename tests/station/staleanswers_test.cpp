// One failed read anywhere in a run never lets a later request take an
// earlier request's answer: the module ends as a clean run leaves it, or NG.
#include "tests/support/stationrun.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

namespace {

struct Outcome {
    bool pass = false;
    QByteArray flash;
    int received = 0;
};

Outcome sensorTest(int failReadAt)
{
    qvxtest::StationRun s;
    auto &bridge = s.bridge(0);
    emulator::Faults faults;
    faults.failReadAt = failReadAt;
    bridge.setFaults(faults);
    bridge.clearLog();
    const auto records = s.station.RunEverySlot(s.options(TestMode::SensorTest), s.view);
    Outcome o;
    o.pass = !records.isEmpty() && records[0].passed();
    o.flash = bridge.flash(0, emulator::ModuleMemory::FlashSize);
    for (const auto &r : bridge.log())
        o.received += r.toBridge ? 0 : 1;
    return o;
}

} // namespace

TEST(StaleAnswers, OneFailedReadAtAnyReportOfASensorTest)
{
    const Outcome clean = sensorTest(0);
    ASSERT_TRUE(clean.pass);
    int passed = 0;
    for (int k = 1; k <= clean.received + 1; ++k) {
        SCOPED_TRACE(k);
        const Outcome faulted = sensorTest(k);
        if (faulted.pass) {
            ++passed;
            EXPECT_EQ(faulted.flash, clean.flash);
        }
    }
    // Reads the run may lose (a ready poll) still end in a clean module.
    EXPECT_GT(passed, 0);
}
