// The editor's saves on a large "profiles.xml": the first save after the file
// was read and a later one, each timed alone. The first once built a tree of
// every profile and held the window several times longer than the rest.
// Then the editor driven through its buttons as the operator drives it:
// "Save", then "Delete" (answered Yes), then leaving the editor and opening
// it again through the main window's "Edit", each timed alone, with the
// windows built as the program builds them.
#include "bench/stationwindows.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "profiles/profilestore.h"
#include "station/station.h"
#include "tests/support/profilexml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace qvx;

namespace {

// Seconds elapsed since from, measured on the steady clock, which changes to the wall clock cannot
// move.
double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Only the two saves are timed; the open and the load of each iteration stay outside the manual
// iteration time.
void SaveProfileFirstAndLater(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("profiles.xml")));
    QList<QByteArray> stored;
    // Every profile is named "Panel n" with the same three fields, so with 6000 of them Panel 17
    // and Panel 18 both exist.
    for (int n = 0; n < count; ++n)
        stored << qvxtest::profileXml(QStringLiteral("Panel %1").arg(n),
                                      {{"XCh", "20"}, {"YCh", "12"}, {"FwVersion", "0.0"}});
    // A negative write count means failure; the benchmark skips before anything is timed.
    if (!file.open(QIODevice::WriteOnly) || file.write(qvxtest::profilesXml(stored)) < 0) {
        state.SkipWithError("cannot write profiles.xml");
        return;
    }
    file.close();

    profiles::PanelProfile live;
    platform::ScriptedPrompts prompts;
    // The store writes to the temporary file through ProfilesPath and fills an in-memory list for
    // the main target.
    profiles::ProfileStore store(live, prompts);
    store.ProfilesPath = file.fileName();
    profiles::MemoryProfileList list;
    store.setList(profiles::ProfileTarget::Main, &list);
    double first = 0, later = 0;
    for (auto _ : state) {
        profiles::ProfileDocument doc;
        // A fresh document is opened and loaded in every iteration, so each iteration's first save
        // is the first one after a read.
        store.OpenProfiles(doc, profiles::ProfileTarget::Main, false);
        store.LoadProfile(doc, QStringLiteral("Panel 17"));
        const auto start = std::chrono::steady_clock::now();
        const bool saved = store.SaveProfile(doc, QStringLiteral("Panel 17"),
                                             profiles::ProfileTarget::Main);
        const double firstSave = secondsSince(start);
        const auto again = std::chrono::steady_clock::now();
        // The later save goes under another name, taken from the same document.
        const bool savedAgain = store.SaveProfile(doc, QStringLiteral("Panel 18"),
                                                  profiles::ProfileTarget::Main);
        const double laterSave = secondsSince(again);
        // A run counts as failed if either save returns false or the prompts collected any
        // message.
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
    // With no later time, the ratio is reported as 0 rather than dividing by zero.
    state.counters["first_per_later"] = later > 0 ? first / later : 0;
}
// Three iterations on 6000 profiles, reported in milliseconds of manual time.
BENCHMARK(SaveProfileFirstAndLater)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void EditorSaveDeleteAndExit(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    // The windows get dir as their folder, and the profile file lives in its Data subfolder.
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    QList<QByteArray> stored;
    for (int n = 0; n < count; ++n)
        stored << qvxtest::profileXml(QStringLiteral("Panel %1").arg(n),
                                      {{"XCh", "20"}, {"YCh", "12"}, {"FwVersion", "0.0"}});
    const QByteArray xml = qvxtest::profilesXml(stored);
    const QString path = dir.filePath(QStringLiteral("Data/profiles.xml"));

    platform::ManualClock clock;
    platform::ScriptedPrompts prompts;
    double save = 0, erase = 0, exit = 0;
    for (auto _ : state) {
        QFile file(path);
        // The file is rewritten at the start of each iteration, so every Delete starts again from
        // the full set; a short write also counts as failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
            state.SkipWithError("cannot write profiles.xml");
            break;
        }
        file.close();
        // The windows are built fresh in each iteration, sharing the manual clock and the scripted
        // prompts across all of them.
        auto windows = std::make_unique<StationWindows>(clock, prompts, dir.path());
        TForm1 *form1 = windows->form1.get();
        TForm2 *form2 = windows->form2.get();
        form2->OpenOn(QStringLiteral("Panel 17"));

        auto start = std::chrono::steady_clock::now();
        form2->ui.BtnSavePfile->click();
        const double saved = secondsSince(start);

        // The scripted queue holds one Yes, which the delete's confirmation takes.
        prompts.answers = {platform::Prompts::Answer::Yes};
        start = std::chrono::steady_clock::now();
        form2->ui.DeleteProfile->click();
        const double deleted = secondsSince(start);

        // "Edit" shows the editor modally; it is left at once.
        QTimer::singleShot(0, form2, [&] { form2->ui.BtnExitSetting->click(); });
        start = std::chrono::steady_clock::now();
        form1->ui.Button1->click();
        const double exited = secondsSince(start);

        // Success needs no messages and both combo boxes one entry short of count, which is 5999
        // for 6000.
        const bool ok = prompts.messages.isEmpty() &&
                        form1->ui.ProfileCB->count() == count - 1 &&
                        form2->ui.ProfileCB->count() == count - 1;
        // The windows are destroyed and pending events handled before a possible skip, so nothing
        // they queued reaches the next iteration.
        windows.reset();
        QCoreApplication::processEvents();
        if (!ok) {
            // The error text joins every collected message with " / ".
            state.SkipWithError(
                qPrintable(QStringLiteral("unexpected: ") + prompts.messages.join(QStringLiteral(" / "))));
            break;
        }
        save += saved;
        erase += deleted;
        exit += exited;
        state.SetIterationTime(saved + deleted + exited);
    }
    const double runs = double(state.iterations());
    state.counters["save_s"] = save / runs;
    state.counters["delete_s"] = erase / runs;
    state.counters["edit_exit_s"] = exit / runs;
    // Delete time relative to save time, or 0 when no save time was measured.
    state.counters["delete_per_save"] = save > 0 ? erase / save : 0;
}
BENCHMARK(EditorSaveDeleteAndExit)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace
