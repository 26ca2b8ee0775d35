// Start-up with a large "profiles.xml" until both windows are built: the main
// window reads, lists and checks every profile and loads the first, then the
// profile editor is built on what it read. Neither window is shown or
// painted; the time is that of building them.
#include "bench/stationwindows.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "profiles/profilekeys.h"
#include "station/station.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace qvx;

namespace {

// One complete profile as the station writes it: indented, CR LF, every key
// and all 32 channels (about 6.7 KB).
QByteArray storedProfile(int n)
{
    QByteArray out = "  <Profile Name=\"Panel " + QByteArray::number(n) +
                     "\">\r\n    <NormalizationFactor>\r\n";
    for (const auto &key : profiles::profileKeys()) {
        const QByteArray k(key.name);
        QByteArray v = "0";
        if (key.kind == profiles::KeyKind::Text)
            v = k == "FwVersion" ? "0.0" : "";
        else if (k == "XCh")
            v = "20";
        else if (k == "YCh")
            v = "12";
        else if (k == "Range1" || k == "Range2")
            v = "8";
        out += "      <" + k + ">" + v + "</" + k + ">\r\n";
    }
    for (int i = 0; i < 32; ++i)
        out += "      <Channel ID=\"" + QByteArray::number(i) + "\">" + QByteArray::number(i) +
               "</Channel>\r\n";
    return out + "    </NormalizationFactor>\r\n  </Profile>\r\n";
}

// Builds both windows on Data/profiles.xml of `dir` as the start-up does,
// again and again; every profile must be listed.
void startUp(benchmark::State &state, const QTemporaryDir &dir, int count)
{
    platform::ManualClock clock;
    platform::ScriptedPrompts prompts;
    for (auto _ : state) {
        auto windows = std::make_unique<StationWindows>(clock, prompts, dir.path());
        benchmark::DoNotOptimize(windows->form2->ui.ProfileCB->count());
        const bool listed = windows->form1->ui.ProfileCB->count() == count &&
                            windows->form2->ui.ProfileCB->count() == count &&
                            prompts.messages.isEmpty();
        // Closing the windows is not part of the start-up: it is left out.
        state.PauseTiming();
        windows.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!listed) {
            state.SkipWithError("the profiles were not all listed");
            break;
        }
    }
    state.counters["file_MB"] =
        double(QFileInfo(dir.filePath(QStringLiteral("Data/profiles.xml"))).size()) / 1e6;
}

void StartUpUntilTheWindowsAreBuilt(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    QFile file(dir.filePath(QStringLiteral("Data/profiles.xml")));
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write profiles.xml");
        return;
    }
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TouchProfiles>\r\n");
    for (int n = 0; n < count; ++n)
        file.write(storedProfile(n));
    file.write("</TouchProfiles>\r\n");
    file.close();
    startUp(state, dir, count);
}
BENCHMARK(StartUpUntilTheWindowsAreBuilt)
    ->Arg(6000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The same on the demo profiles a build places beside the program, the
// start-up a large file is weighed against.
void StartUpOnTheDemoProfiles(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    if (!QFile::copy(QStringLiteral(QVX_DEMO_PROFILES),
                     dir.filePath(QStringLiteral("Data/profiles.xml")))) {
        state.SkipWithError("cannot copy the demo profiles");
        return;
    }
    startUp(state, dir, 3);
}
BENCHMARK(StartUpOnTheDemoProfiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
