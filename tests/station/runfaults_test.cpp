// Faults injected anywhere in a run, driven through the station with no window.
#include "tests/support/stationrun.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

namespace {
// Reads the station makes of one bridge during a clean Panel Config. run.
int readsOfACleanRun()
{
    qvxtest::StationRun s;
    s.bridge(0).clearLog();
    const auto records = s.station.RunEverySlot(s.options(TestMode::PanelConfig), s.view);
    EXPECT_TRUE(records.value(0).passed());
    int reads = 0;
    for (const auto &r : s.bridge(0).log())
        reads += r.toBridge ? 0 : 1;
    return reads;
}
} // namespace

// A fault anywhere in a run ends that module's run with its verdict and
// harms nothing else: the other module still runs, the profiles stay as
// they were and no result image is left half-written.
TEST(RunFaults, AFaultAnywhereInARunIsContained)
{
    const int reads = readsOfACleanRun();
    ASSERT_GT(reads, 100);
    enum Kind { Unplug, Err, Silence };
    for (Kind kind : {Unplug, Err, Silence}) {
        for (double at : {0.01, 0.2, 0.5, 0.8, 0.99}) {
            const int k = std::max(1, int(at * reads));
            SCOPED_TRACE(testing::Message() << "fault " << kind << " at read " << k);
            qvxtest::StationRun s(2);
            QFile stored(s.station.paths.ProfilesPath);
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            const QByteArray profiles = stored.readAll();
            stored.close();

            auto faults = s.bridge(0).faults();
            (kind == Unplug ? faults.unplugAtRead
             : kind == Err  ? faults.errAtRead
                            : faults.silentFromRead) = k;
            s.bridge(0).setFaults(faults);
            const auto records = s.station.RunEverySlot(s.options(TestMode::PanelConfig), s.view);
            ASSERT_EQ(records.size(), 2);

            // An error pattern where the protocol polls again can still end well.
            if (kind != Err) {
                EXPECT_FALSE(records[0].passed()) << s.station.log.lines().join('\n').toStdString();
            }
            EXPECT_EQ(s.view.verdicts.at(0), records[0].passed());
            EXPECT_TRUE(records[1].passed());
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            EXPECT_EQ(stored.readAll(), profiles);
            const QDir sbj(s.station.paths.SbjDir);
            for (const QFileInfo &file : sbj.entryInfoList(QDir::Files | QDir::Hidden))
                EXPECT_EQ(file.size(), 16384) << file.fileName().toStdString();
        }
    }
}
