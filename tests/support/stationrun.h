/*
 * StationRun builds a whole station for a test, with no window. Its constructor puts a profiles
 * file and the demo images into a Data folder under a scratch directory, and points the station's
 * paths at that directory. It then loads the chosen profile through a short-lived ProfileStore
 * into both the station and a MemoryProfileList, and plugs in emulated modules. RecordingRunView
 * stands in for the window and keeps each slot's verdict and device error, plus a count of runs.
 * Members are built in declaration order, so the clock and prompts exist before the station that
 * takes them. They are destroyed in reverse, so the station goes before the controller it points
 * to.
 */
#pragma once

// A station over a scratch folder with the demo profiles and images, on
// emulated modules that already carry their loader, waits on a manual
// clock, and no window: runs are driven through the station and read from
// their records.
#include "data/demoimages.h"
#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/modulememory.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "profiles/profilestore.h"
#include "station/brokentest.h"
#include "station/station.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace qvxtest {

// A window that shows nothing and remembers the verdicts.
class RecordingRunView final : public qvx::station::RunView {
public:
    void setProgress(int, int) override {}
    void showProgress(int, bool) override {}
    // A second verdict for the same slot replaces the first.
    void showVerdict(int slot, bool pass) override { verdicts[slot] = pass; }
    void showDeviceError(int slot, const QString &text) override { errors[slot] = text; }
    void setFpcTestEnabled(bool) override {}
    void clearCanvas(int) override {}
    // StationRun's constructor sets station, so this forwards only once that constructor has run.
    void selectFirmwareFiles() override { station->SelectFirmwareFiles(); }
    void runStarting() override { ++runs; }
    void runEnded() override {}
    void slotStarting(int) override {}
    // Each call gives a new view that drops everything it is told.
    std::unique_ptr<qvx::station::BrokenTestView> brokenTestView(int) override
    {
        struct Silent final : qvx::station::BrokenTestView {
            void start(const QString &) override {}
            void setLabel(const QString &) override {}
            void setLabel(const QString &, qvx::station::BrokenColour) override {}
            void showError(const QString &) override {}
            void frameRead() override {}
        };
        return std::make_unique<Silent>();
    }
    void startDrawing(int) override {}

    qvx::station::Station *station = nullptr;
    std::map<int, bool> verdicts;
    std::map<int, QString> errors;
    int runs = 0;
};

struct StationRun {
    // clock: the one the station and the modules keep time by; none, the
    // manual clock below.
    explicit StationRun(int bridges = 1,
                        const QString &profilesXml = QStringLiteral(QVX_DEMO_PROFILES),
                        qvx::platform::Clock *clock_ = nullptr)
        : time(clock_ ? *clock_ : clock), station(time, prompts, nullptr, false)
    {
        const QString data = dir.filePath(QStringLiteral("Data"));
        QDir().mkpath(data);
        // The scratch folder is new, so nothing already sits at the target that QFile::copy would
        // refuse to replace.
        QFile::copy(profilesXml, data + QStringLiteral("/profiles.xml"));
        for (const auto &image : qvx::demo::demoImages()) {
            QDir().mkpath(data + QLatin1Char('/') + image.folder);
            // Each image lands at Data/<folder>/<name>. An image whose file does not open is
            // skipped.
            QFile f(QStringLiteral("%1/%2/%3").arg(data, image.folder, image.name));
            if (f.open(QIODevice::WriteOnly))
                f.write(image.bytes);
        }
        view.station = &station;

        // The paths are set to the scratch folder before the data folders are created and before
        // DebugDir is read from them.
        auto &paths = station.paths;
        paths.setDataDir(dir.path());
        qvx::station::CreateDataFolders(paths);
        station.log.setDebugDir(paths.DebugDir);
        qvx::profiles::ProfileStore store(station.profile, prompts);
        // The list and ProfilesPath go to the store before OpenProfiles reads from them. The list
        // is a member, so it outlives the local store.
        store.setList(qvx::profiles::ProfileTarget::Main, &profiles);
        store.ProfilesPath = paths.ProfilesPath;
        qvx::profiles::ProfileDocument doc;
        store.OpenProfiles(doc, qvx::profiles::ProfileTarget::Main, false);
        // The profile loaded is the one named by the list's current text, which options() later
        // reuses as the run's profile name.
        store.LoadProfile(doc, profiles.text());
        // The geometry is refreshed only after the profile has been loaded into station.profile.
        station.geometry.refresh(station.profile);
        plugInFreshModules(bridges);
    }

    // Modules as they come, each with its loader, in place of those plugged in.
    void plugInFreshModules(int bridges)
    {
        // Devices are released before the reset below destroys the controller they came from.
        station.Devices.releaseAll();
        hid = std::make_unique<qvx::emulator::EmulatedHidController>(time, bridges);
        hid->keepLogs(true);
        for (const auto &bridge : hid->bridges())
            bridge->seedFlash(qvx::emulator::ModuleMemory::LoaderRegion, qvx::demo::loaderImage());
        station.hid = hid.get();
        const auto found = hid->enumerate();
        for (int i = 0; i < found.size(); ++i)
            station.Devices.take(*hid, found[i], i, nullptr);
    }

    qvx::station::RunOptions options(qvx::station::TestMode mode) const
    {
        qvx::station::RunOptions o;
        o.mode = mode;
        o.profileName = profiles.text();
        return o;
    }
    // The i-th bridge of the current controller. A later plugInFreshModules gives different
    // bridges.
    qvx::emulator::EmulatedBridge &bridge(int i) { return *hid->bridges()[i]; }

    // Declared first, so it is destroyed last and its files stay in place while the station lives.
    QTemporaryDir dir;
    qvx::platform::ManualClock clock;
    qvx::platform::Clock &time;
    qvx::platform::ScriptedPrompts prompts;
    std::unique_ptr<qvx::emulator::EmulatedHidController> hid;
    qvx::station::Station station;
    qvx::profiles::MemoryProfileList profiles;
    RecordingRunView view;
};

} // namespace qvxtest
