#pragma once

#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/station.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QList>
#include <memory>

// A station without a window on emulated bridges in its slots, its data
// folders in a scratch folder, the profile's I2C address 0x55.
struct BenchFixture {
    explicit BenchFixture(int bridges = 1)
    {
        hid = std::make_unique<qvx::emulator::EmulatedHidController>(clock, bridges);
        hid->keepLogs(true);
        QDir(dir.path()).mkdir(QStringLiteral("Data"));
        station.paths.setDataDir(dir.path());
        qvx::station::CreateDataFolders(station.paths);
        station.log.setDebugDir(station.paths.DebugDir);
        station.profile.PanelCfg.setByte(qvx::profiles::CfgAt::I2CAddr, 0x55);
        const auto found = hid->enumerate();
        for (int i = 0; i < found.size(); ++i) {
            QString error;
            station.Devices.take(*hid, found[i], i, &error);
        }
    }

    qvx::emulator::EmulatedBridge &bridge(int i = 0) { return *hid->bridges()[i]; }
    // What the station wrote to a bridge since the last call.
    QList<qvx::emulator::Report9> sent(int i = 0)
    {
        QList<qvx::emulator::Report9> out;
        for (const auto &r : bridge(i).log())
            if (r.toBridge)
                out << r.bytes;
        bridge(i).clearLog();
        return out;
    }
    bool memoHas(const QString &line) const { return station.log.lines().contains(line); }

    qvxtest::TempDir dir;
    qvx::platform::ManualClock clock;
    qvx::platform::ScriptedPrompts prompts;
    std::unique_ptr<qvx::emulator::EmulatedHidController> hid;
    qvx::station::Station station{clock, prompts, nullptr, false};
};

// Report ID 0 in front of the given bytes.
inline qvx::emulator::Report9 report(std::initializer_list<quint8> bytes)
{
    qvx::emulator::Report9 r{};
    std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
    return r;
}
