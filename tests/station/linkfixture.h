#pragma once

#include "bridge/link.h"
#include "emulator/emulatedbridge.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "qvx_config.h"
#include "station/messagelog.h"
#include "station/registercommands.h"

#include <QList>
#include <memory>

// One emulated bridge behind a link, with the register commands, a manual
// clock and the memo.
struct LinkFixture {
    qvx::platform::ManualClock clock;
    qvx::platform::ScriptedPrompts prompts;
    qvx::station::MessageLog log{clock, prompts};
    qvx::profiles::PanelProfile profile;
    std::shared_ptr<qvx::emulator::EmulatedBridge> bridge =
        std::make_shared<qvx::emulator::EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    qvx::bridge::Link link{bridge, clock};
    qvx::station::RegisterCommands regs{log, clock, profile};

    LinkFixture() { bridge->keepLog(true); }

    // Report ID 0 in front of the given bytes.
    static qvx::emulator::Report9 rep(std::initializer_list<quint8> bytes)
    {
        qvx::emulator::Report9 r{};
        std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
        return r;
    }
    // What the station wrote since the last call.
    QList<qvx::emulator::Report9> sent()
    {
        QList<qvx::emulator::Report9> out;
        for (const auto &r : bridge->log())
            if (r.toBridge)
                out << r.bytes;
        bridge->clearLog();
        return out;
    }
    int received() const
    {
        int n = 0;
        for (const auto &r : bridge->log())
            n += r.toBridge ? 0 : 1;
        return n;
    }
};
