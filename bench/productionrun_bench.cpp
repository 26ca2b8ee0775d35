#include "data/demoimages.h"
#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/modulememory.h"
#include "platform/clock.h"
#include "platform/hotkeys.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/tunecheck.h"
#include "station/ui/slotcontrols.h"
#include "station/ui/tform1.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

// A main window over a scratch folder with the demo profiles and images, on
// one emulated module whose reports take no time, waits on a manual clock. The
// module is fresh but for its loader, which the modes short of Panel Config.
// expect in place.
struct Station {
    Station()
    {
        const QString data = dir.filePath(QStringLiteral("Data"));
        QDir().mkpath(data);
        QFile::copy(QStringLiteral(QVX_DEMO_PROFILES), data + QStringLiteral("/profiles.xml"));
        for (const auto &image : qvx::demo::demoImages()) {
            QDir().mkpath(data + QLatin1Char('/') + image.folder);
            QFile f(QStringLiteral("%1/%2/%3").arg(data, image.folder, image.name));
            if (f.open(QIODevice::WriteOnly))
                f.write(image.bytes);
        }
        hid = std::make_unique<qvx::emu::EmulatedHidController>(clock, 1);
        bridge().seedFlash(qvx::emu::ModuleMemory::LoaderRegion, qvx::demo::loaderImage());
        ctx = std::make_unique<qvx::StationContext>(
            qvx::StationContext{profile, geometry, clock, prompts,
                                [](QWidget *) { return std::make_unique<qvx::ManualHotKeys>(); },
                                dir.path(), false, hid.get()});
        form = std::make_unique<TForm1>(*ctx);
        form->FormCreate();
        form->HidCtlDeviceChange();
    }

    void selectMode(int mode)
    {
        form->ui.CbQVXMode->setCurrentIndex(mode);
        form->CbQVXModeSelect(mode);
        // The open/short test waits for a finger on the panel.
        form->ui.ChkVerifyBroken->setChecked(false);
    }

    bool passed() const { return !form->SlotControls[0].Pass->isHidden(); }
    qvx::emu::EmulatedBridge &bridge() { return *hid->bridges()[0]; }

    QTemporaryDir dir;
    qvx::PanelProfile profile;
    qvx::PanelGeometry geometry;
    qvx::ManualClock clock;
    qvx::ScriptedPrompts prompts;
    std::unique_ptr<qvx::emu::EmulatedHidController> hid;
    std::unique_ptr<qvx::StationContext> ctx;
    std::unique_ptr<TForm1> form;
};

// One F9 run in a mode on a fresh module per iteration; only the run is timed.
// Counters: the reports exchanged both ways, the station's time per report,
// and the waits the run asks of the clock (which a real run spends as well).
void runMode(benchmark::State &state, int mode)
{
    qint64 reports = 0;
    qint64 waitsMs = 0;
    double seconds = 0;
    for (auto _ : state) {
        Station s;
        s.selectMode(mode);
        s.form->ui.ChkEnableISP->setChecked(true); // Panel Config. by software ISP
        s.bridge().clearLog();
        const qint64 slept = s.clock.sleptMs();
        const auto start = std::chrono::steady_clock::now();
        s.form->WriteFWClick();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (!s.passed()) {
            const QString memo = s.form->log.lines().join(QLatin1Char('\n'));
            state.SkipWithError(("the run did not end in PASS:\n" + memo).toStdString().c_str());
            return;
        }
        seconds += took.count();
        reports += s.bridge().log().size();
        waitsMs += s.clock.sleptMs() - slept;
    }
    const auto runs = double(state.iterations());
    state.counters["reports"] = double(reports) / runs;
    state.counters["us_per_report"] = reports ? seconds * 1e6 / double(reports) : 0;
    state.counters["waits_ms"] = double(waitsMs) / runs;
}

void PanelConfigRunSoftwareIsp(benchmark::State &state)
{
    runMode(state, qvx::TestMode::PanelConfig);
}
void ModuleTestRun(benchmark::State &state)
{
    runMode(state, qvx::TestMode::ModuleTest);
}

} // namespace

BENCHMARK(PanelConfigRunSoftwareIsp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleTestRun)->UseManualTime()->Unit(benchmark::kMillisecond);
