// The editor's saves on a large "profiles.xml": the first save after the file
// was read and a later one, each timed alone. The first once built a tree of
// every profile and held the window several times longer than the rest.
#include "platform/prompts.h"
#include "profiles/profilestore.h"
#include "tests/support/profilexml.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace qvx;

namespace {

void SaveProfileFirstAndLater(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("profiles.xml")));
    QList<QByteArray> stored;
    for (int n = 0; n < count; ++n)
        stored << qvxtest::profileXml(QStringLiteral("Panel %1").arg(n),
                                      {{"XCh", "20"}, {"YCh", "12"}, {"FwVersion", "0.0"}});
    if (!file.open(QIODevice::WriteOnly) || file.write(qvxtest::profilesXml(stored)) < 0) {
        state.SkipWithError("cannot write profiles.xml");
        return;
    }
    file.close();

    profiles::PanelProfile live;
    platform::ScriptedPrompts prompts;
    profiles::ProfileStore store(live, prompts);
    store.ProfilesPath = file.fileName();
    profiles::MemoryProfileList list;
    store.setList(profiles::ProfileTarget::Main, &list);
    const auto seconds = [](auto from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    double first = 0, later = 0;
    for (auto _ : state) {
        profiles::ProfileDocument doc;
        store.OpenProfiles(doc, profiles::ProfileTarget::Main, false);
        store.LoadProfile(doc, QStringLiteral("Panel 17"));
        const auto start = std::chrono::steady_clock::now();
        const bool saved = store.SaveProfile(doc, QStringLiteral("Panel 17"),
                                             profiles::ProfileTarget::Main);
        const double firstSave = seconds(start);
        const auto again = std::chrono::steady_clock::now();
        const bool savedAgain = store.SaveProfile(doc, QStringLiteral("Panel 18"),
                                                  profiles::ProfileTarget::Main);
        const double laterSave = seconds(again);
        if (!saved || !savedAgain || !prompts.messages.isEmpty()) {
            state.SkipWithError("a save failed");
            break;
        }
        first += firstSave;
        later += laterSave;
        state.SetIterationTime(firstSave + laterSave);
    }
    const double runs = double(state.iterations());
    state.counters["first_s"] = first / runs;
    state.counters["later_s"] = later / runs;
    state.counters["first_per_later"] = later > 0 ? first / later : 0;
}
BENCHMARK(SaveProfileFirstAndLater)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace
