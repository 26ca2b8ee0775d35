#pragma once

#include "app/context/executablecontext.h"
#include "app/ui/tmainpage.h"
#include "data/demoimages.h"
#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/imagesignatures.h"
#include "emulator/modulememory.h"
#include "tests/station/fixture.h"
#include "tests/support/waitfor.h"
#include "touchview/touchview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// The demo profiles and images in a scratch executable folder's Data.
inline void writeDemoData(const qvxtest::TempDir &dir)
{
    QFile demo(QStringLiteral(QVX_DEMO_PROFILES));
    if (demo.open(QIODevice::ReadOnly))
        dir.write(QStringLiteral("Data/profiles.xml"), demo.readAll());
    for (const auto &image : qvx::demo::demoImages())
        dir.write(QStringLiteral("Data/%1/%2").arg(image.folder, image.name), image.bytes);
}

// A main window on emulated modules with the demo profiles and images, a
// module in each bridge that already carries its loader, and the runs'
// waits on the manual clock.
struct RunFixture : StationFixture {
    explicit RunFixture(int bridges = 1, bool operatorVariant = false)
        : StationFixture(operatorVariant)
    {
        writeDemoData(dir);
        hid = std::make_unique<qvx::emulator::EmulatedHidController>(clock, bridges);
        hid->keepLogs(true);
        for (const auto &bridge : hid->bridges())
            bridge->seedFlash(qvx::emulator::ModuleMemory::LoaderRegion, qvx::demo::loaderImage());
        station.hid = hid.get();
    }

    TForm1 &start(qvx::station::TestMode mode)
    {
        TForm1 &w = create();
        w.HidCtlDeviceChange();
        selectMode(mode);
        return w;
    }

    // start, on the context the executables give the window.
    TForm1 &startAsExecutable(qvx::station::TestMode mode)
    {
        TForm1 &w = create(qvx::app::executableContext(station, hid.get(), dir.path()));
        w.HidCtlDeviceChange();
        selectMode(mode);
        return w;
    }

    void selectMode(qvx::station::TestMode mode)
    {
        form->ui.CbQVXMode->setCurrentIndex(int(mode));
        form->CbQVXModeSelect(int(mode));
        // The open/short test waits for a finger; runs here test without it.
        form->ui.ChkVerifyBroken->setChecked(false);
    }

    qvx::emulator::EmulatedBridge &bridge(int i) { return *hid->bridges()[i]; }
    bool shows(int slot, bool pass) const
    {
        const auto &s = form->SlotControls[size_t(slot)];
        return !s.Pass->isHidden() == pass && !s.NG->isHidden() == !pass;
    }
    bool blank(int slot) const
    {
        const auto &s = form->SlotControls[size_t(slot)];
        return s.Pass->isHidden() && s.NG->isHidden();
    }
    QStringList sbjFiles() const
    {
        return QDir(form->paths.SbjDir).entryList({QStringLiteral("*.sbj")}, QDir::Files);
    }
    bool memoHas(const QString &line) const { return form->log.lines().contains(line); }

    // Moves the station's clock on by stepMs each time the readers have read
    // two more frames, so that a slow reader misses no part of a script,
    // until cond holds or the clock has moved forMs (-1: no bound); false
    // when the frames stopped coming.
    template <typename Cond> bool stepUntil(Cond cond, int stepMs = 20, qint64 forMs = -1)
    {
        const qint64 from = clock.monotonicMs();
        quint32 seen = form->touch->FrameCount.load();
        return qvxtest::waitFor(
            [&] {
                if ((forMs >= 0 && clock.monotonicMs() - from >= forMs) || cond())
                    return true;
                if (form->touch->FrameCount.load() >= seen + 2) {
                    seen = form->touch->FrameCount.load();
                    clock.advanceMs(stepMs);
                }
                return false;
            },
            120000);
    }

    std::unique_ptr<qvx::emulator::EmulatedHidController> hid;
};
