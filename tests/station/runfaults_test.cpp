// Faults injected anywhere in a run, driven through the station with no window.
#include "bridge/report.h"
#include "emulator/scenarios.h"
#include "tests/support/stationrun.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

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

namespace {

enum class Fault { Unplug, Err, Silent };

// A mode's run as F9 (or, for the close test, its button after an FPC Test)
// starts it, on a module of the given scenario.
struct SweepRow {
    const char *name;
    TestMode mode;
    bool closeTest;
    const char *scenario;
};

struct SweepRun {
    bool pass = false;
    QList<emulator::LoggedReport> reports;
};

// One station for a row's runs, each on a module of its own.
SweepRun sweepRun(qvxtest::StationRun &s, const SweepRow &row, std::optional<Fault> fault, int k)
{
    s.plugInFreshModules(1);
    emulator::ModuleScenario::fromName(QString::fromLatin1(row.scenario))->setUp(s.bridge(0));
    if (row.closeTest)
        s.station.RunEverySlot(s.options(TestMode::FpcTest), s.view);
    if (fault) {
        auto faults = s.bridge(0).faults();
        (*fault == Fault::Unplug ? faults.unplugAtRead
         : *fault == Fault::Err  ? faults.errAtRead
                                 : faults.silentFromRead) = k;
        s.bridge(0).setFaults(faults);
    }
    s.bridge(0).clearLog();
    const auto options = s.options(row.closeTest ? TestMode::FpcTest : row.mode);
    const auto records = row.closeTest ? s.station.RunCloseTestEverySlot(options, s.view)
                                       : s.station.RunEverySlot(options, s.view);
    EXPECT_EQ(records.size(), 1);
    return {records.value(0).passed(), s.bridge(0).log()};
}

// Where the k-th read from the bridge stands among the reports (-1: past the end).
qsizetype readAt(const QList<emulator::LoggedReport> &reports, int k)
{
    for (qsizetype i = 0; i < reports.size(); ++i) {
        if (!reports[i].toBridge && --k == 0)
            return i;
    }
    return -1;
}

// The K to fault, and one past the run's last read. Reads alike end alike:
// of each answer to a register read (a status, a block of tune data) and of
// each stretch of programming answers to one command (an image's transfer,
// a loader's status polls) the first two reads and the last two.
QList<int> readsToFault(const QList<emulator::LoggedReport> &reports)
{
    QList<int> ks;
    QList<int> stretch;
    auto endStretch = [&] {
        for (qsizetype i = 0; i < stretch.size(); ++i) {
            if (i < 2 || i >= stretch.size() - 2)
                ks << stretch[i];
        }
        stretch.clear();
    };
    quint8 request = 0;
    quint8 stretchRequest = 0;
    bool askedAgain = false;
    int k = 0;
    for (const auto &r : reports) {
        if (r.toBridge) {
            request = r.bytes[1];
            askedAgain = true;
            continue;
        }
        if (request != stretchRequest || (askedAgain && request == bridge::Cmd::ReadRegs))
            endStretch();
        stretchRequest = request;
        askedAgain = false;
        stretch << ++k;
    }
    endStretch();
    ks << k + 1;
    return ks;
}

} // namespace

// A PASS means every check of the run was read. A fault at any read of any
// mode's run is NG unless the station read that value again afterwards: a
// pulled cable or a bridge gone silent spoil every read from K on, so only
// a K past the run's last read may keep the clean run's verdict; a single
// error answer may, when the station asked the same question again.
TEST(RunFaults, NoPassUnlessEveryCheckWasRead)
{
    // A module without mutual sensing never reads as ready after Module
    // Test's firmware, so only Panel Config. reaches its status read.
    const SweepRow rows[] = {
        {"FPC Test", TestMode::FpcTest, false, "pass"},
        {"FPC close test", TestMode::FpcTest, true, "pass"},
        {"Sensor Test", TestMode::SensorTest, false, "pass"},
        {"Bonding Test", TestMode::BondingTest, false, "pass"},
        {"Module Test", TestMode::ModuleTest, false, "pass"},
        {"Panel Config.", TestMode::PanelConfig, false, "pass"},
        {"Panel Config.", TestMode::PanelConfig, false, "no-mutual"},
    };
    for (const SweepRow &row : rows) {
        qvxtest::StationRun s;
        const SweepRun clean = sweepRun(s, row, std::nullopt, 0);
        const int reads = int(std::count_if(clean.reports.begin(), clean.reports.end(),
                                            [](const auto &r) { return !r.toBridge; }));
        ASSERT_GT(reads, 0) << row.name;
        EXPECT_EQ(clean.pass, std::string_view(row.scenario) == "pass") << row.name;
        for (const Fault fault : {Fault::Unplug, Fault::Err, Fault::Silent}) {
            for (const int k : readsToFault(clean.reports)) {
                SCOPED_TRACE(testing::Message()
                             << row.name << " on " << row.scenario << ", fault " << int(fault)
                             << " at read " << k << " of " << reads);
                const SweepRun run = sweepRun(s, row, fault, k);
                if (k > reads) {
                    EXPECT_EQ(run.pass, clean.pass);
                    continue;
                }
                if (fault != Fault::Err) {
                    EXPECT_FALSE(run.pass);
                    continue;
                }
                if (!run.pass)
                    continue;
                // The error answer stands where the k-th read of the clean
                // run stood; the question before it was asked again after it.
                EXPECT_TRUE(clean.pass);
                const qsizetype at = readAt(run.reports, k);
                ASSERT_GE(at, 0);
                ASSERT_TRUE(std::equal(bridge::ErrorPattern.begin(), bridge::ErrorPattern.end(),
                                       run.reports[at].bytes.begin() + 1));
                qsizetype asked = at;
                while (asked >= 0 && !run.reports[asked].toBridge)
                    --asked;
                ASSERT_GE(asked, 0);
                const bool askedAgain =
                    std::any_of(run.reports.begin() + at, run.reports.end(), [&](const auto &r) {
                        return r.toBridge && r.bytes == run.reports[asked].bytes;
                    });
                EXPECT_TRUE(askedAgain);
            }
        }
    }
}

// Two modules, F9 in "Panel Config.": the status read after the firmware
// fails on both, each its own way; neither may show PASS.
TEST(RunFaults, AStatusReadAfterTheFirmwareThatFailsIsNG)
{
    for (const char *scenarios : {"silent@555,err@556", "unplug@554,unplug@556"}) {
        SCOPED_TRACE(scenarios);
        qvxtest::StationRun s(2);
        const auto choice = emulator::parseScenarios(QString::fromLatin1(scenarios), 2);
        ASSERT_TRUE(choice.error.isEmpty());
        for (int i = 0; i < 2; ++i) {
            // As the program makes them: no loader yet.
            s.bridge(i).seedFlash(emulator::ModuleMemory::LoaderRegion, QByteArray(512, '\xFF'));
            choice.modules[i].setUp(s.bridge(i));
        }
        const auto records = s.station.RunEverySlot(s.options(TestMode::PanelConfig), s.view);
        ASSERT_EQ(records.size(), 2);
        const QStringList reasons = scenarios[0] == 's'
                                        ? QStringList{"Read response time out", "76 Read 58 Error"}
                                        : QStringList{"Read file fail", "Read file fail"};
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(records[i].passed()) << i;
            EXPECT_FALSE(s.view.verdicts.at(i)) << i;
            EXPECT_TRUE(records[i].messages.contains(reasons[i])) << i;
            EXPECT_EQ(s.view.errors[i], QStringLiteral("Get Mutual-Sensing status fail")) << i;
        }
    }
}
