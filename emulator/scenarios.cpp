#include "emulator/scenarios.h"

#include "emulator/emulatedbridge.h"
#include "emulator/imagesignatures.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace qvx::emulator {

namespace {

struct Kind {
    const char *name;
    bool atReport; // written "name@K"
    void (*setUp)(EmulatedBridge &bridge, int k);
};

void setFault(EmulatedBridge &bridge, int Faults::*knob, int k)
{
    Faults faults = bridge.faults();
    faults.*knob = k;
    bridge.setFaults(faults);
}

// The loader in its region and a 20 x 12 configuration tuned in place, as a
// "Panel Config." run leaves them.
void configure(EmulatedBridge &bridge)
{
    QByteArray loader(ModuleMemory::FlashSize - ModuleMemory::LoaderRegion, '\0');
    std::memcpy(loader.data(), LoaderImageMark, std::strlen(LoaderImageMark));
    loader[LoaderI2CAddressAt] = char(TouchController::DefaultAddress);
    bridge.seedFlash(ModuleMemory::LoaderRegion, loader);

    QByteArray page(TuneModel::HeaderSize, '\0');
    page[TuneModel::XChAt] = 20;
    page[TuneModel::YChAt] = 12;
    for (int c = 0; c < TuneModel::Channels; ++c)
        page[TuneModel::ChannelBytesAt + c] = char(c);
    bridge.seedFlash(ModuleMemory::ConfigBlock, page);
    bridge.controller().tuneModel().finish(bridge.memory());
}

// A module as Marquill's makers ship it: another I2C address, another output.
void canvasModule(EmulatedBridge &bridge, TouchOutput output)
{
    constexpr quint8 CanvasAddress = 0x38;
    TouchController &c = bridge.controller();
    c.setAddress(CanvasAddress);
    bridge.setTouchOutput(output);
    // The information block's resolution is the sensor the frames cover.
    const SensorSize size = c.touch().sensorSize();
    c.setReg(4, quint8((size.width >> 8) << 4 | (size.height >> 8 & 0x0F)));
    c.setReg(5, quint8(size.width & 0xFF));
    c.setReg(6, quint8(size.height & 0xFF));
}

// Sensor values that look like a real panel's: a baseline of its own per
// channel, noise, and a finger that comes and goes.
void rawTouch(EmulatedBridge &bridge)
{
    constexpr int Period = 200; // frames from one touch to the next
    constexpr int Held = 60;
    constexpr int Touches = 500;
    RawFrameScript script;
    for (int c = 0; c < RawFrameScript::Channels; ++c)
        script.idle[size_t(c)] = quint16(480 + (c * 7) % 40);
    script.noise = 4;
    script.noiseSeed = quint32(bridge.number() + 1);
    // Under the finger: X channels 3 to 5 and Y channels 22 and 23 of a 20 x 12 panel.
    const quint32 finger = (0x7u << 3) | (0x3u << 22);
    for (int i = 0; i < Touches; ++i)
        script.touches << RawFrameScript::Touch{Period * i + Period / 2, Held, 150, finger};
    bridge.controller().rawFrames().setScript(script);
}

// What the operator sees after F9 in "Panel Config." on the first demo profile
// unless a mode is named; K counts the station's reads from the bridge, from 1.
const Kind kinds[] = {
    // PASS; only "Module Test" ends in NG: it finds no loader to write its firmware through.
    {"pass", false, [](EmulatedBridge &, int) {}},
    // PASS, in "Module Test" too: the loader and a tuned configuration are in flash.
    {"configured", false, [](EmulatedBridge &b, int) { configure(b); }},
    // NG with "invalid X[0]_p1 = 0x03", "invalid X[1]_p1 = 0x1f", "Some counts are invalid".
    {"counts-out-of-range", false,
     [](EmulatedBridge &b, int) {
         b.controller().tuneModel().channel(0).p1 = 3;
         b.controller().tuneModel().channel(1).p1 = 31;
     }},
    // NG after the box "Device do not support Mutual-Sensing, please check firmware version".
    {"no-mutual", false,
     [](EmulatedBridge &b, int) {
         b.controller().tuneModel().setNoMutual(true);
         // Ready at once after a reset, so the status read after the firmware write sees it.
         b.controller().setBusyPolls(0);
     }},
    // NG after about ten seconds of polls: "Get I2C ready status Time Out" in the error box.
    {"never-ready", false,
     [](EmulatedBridge &b, int) { b.controller().scriptStatus(TouchController::Busy); }},
    // NG, "Data Error, FW not correct"; the panel tests rewrite (3-1 to 3-4), then PASS.
    {"header-mismatch-once", false,
     [](EmulatedBridge &b, int) { b.controller().tuneModel().setWrongHeaderTunes(1); }},
    // NG: from the K-th read on every read and write fails, e.g. "USB Read fail".
    {"unplug", true, [](EmulatedBridge &b, int k) { setFault(b, &Faults::unplugAtRead, k); }},
    // NG where the K-th read brings the error pattern, unless that step asks again.
    {"err", true, [](EmulatedBridge &b, int k) { setFault(b, &Faults::errAtRead, k); }},
    // NG: from the K-th read on nothing arrives, e.g. "USB Read Time out".
    {"silent", true, [](EmulatedBridge &b, int k) { setFault(b, &Faults::silentFromRead, k); }},
    // Marquill's modules: the controller at 0x38 reports in one protocol of
    // "Cmd Protocol:"; the station finds no controller at a profile's address.
    {"canvas-hvn", false, [](EmulatedBridge &b, int) { canvasModule(b, TouchOutput::CanvasHvn); }},
    {"canvas-zt", false, [](EmulatedBridge &b, int) { canvasModule(b, TouchOutput::Zt); }},
    {"canvas-mtk-cy", false, [](EmulatedBridge &b, int) { canvasModule(b, TouchOutput::MtkCy); }},
    {"canvas-innolux-cy", false,
     [](EmulatedBridge &b, int) { canvasModule(b, TouchOutput::InnoluxCy); }},
    // PASS; "Display Raw Data" shows noisy values and a finger every 200 frames on X 3-5, Y 22-23.
    {"raw-touch", false, [](EmulatedBridge &b, int) { rawTouch(b); }},
};

QString nameOf(const Kind &kind)
{
    return QLatin1String(kind.name) + (kind.atReport ? QStringLiteral("@K") : QString());
}

} // namespace

std::optional<ModuleScenario> ModuleScenario::fromName(QStringView name)
{
    // "module+fault": the module's set-up, then the fault's.
    if (const qsizetype plus = name.indexOf(u'+'); plus >= 0) {
        const auto module = fromName(name.left(plus));
        const auto fault = fromName(name.mid(plus + 1));
        if (!module || !fault || kinds[module->m_kind].atReport || !kinds[fault->m_kind].atReport)
            return std::nullopt;
        ModuleScenario both = *module;
        both.m_fault = fault->m_kind;
        both.m_faultReport = fault->m_report;
        return both;
    }
    const qsizetype at = name.indexOf(u'@');
    const QStringView base = at < 0 ? name : name.left(at);
    int report = 0;
    if (at >= 0) {
        const QStringView k = name.mid(at + 1);
        const bool digits =
            !k.isEmpty() && std::all_of(k.begin(), k.end(), [](QChar c) { return c.isDigit(); });
        bool ok = false;
        report = digits ? k.toInt(&ok) : 0;
        if (!ok || report < 1)
            return std::nullopt;
    }
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        if (base == QLatin1String(kinds[i].name) && kinds[i].atReport == (at >= 0))
            return ModuleScenario(i, report);
    }
    return std::nullopt;
}

QString ModuleScenario::name() const
{
    const auto named = [](int kind, int report) {
        const char *name = kinds[kind].name;
        return kinds[kind].atReport ? QStringLiteral("%1@%2").arg(QLatin1String(name)).arg(report)
                                    : QString(QLatin1String(name));
    };
    const QString module = named(m_kind, m_report);
    return m_fault < 0 ? module : module + u'+' + named(m_fault, m_faultReport);
}

void ModuleScenario::setUp(EmulatedBridge &bridge) const
{
    kinds[m_kind].setUp(bridge, m_report);
    if (m_fault >= 0)
        kinds[m_fault].setUp(bridge, m_faultReport);
}

ScenarioChoice parseScenarios(QStringView text, int modules)
{
    ScenarioChoice choice;
    if (!text.trimmed().isEmpty()) {
        for (QStringView name : text.split(u',')) {
            const auto scenario = ModuleScenario::fromName(name.trimmed());
            if (!scenario) {
                choice.error = QStringLiteral("\"%1\" is not a scenario; the scenarios are %2")
                                   .arg(name.trimmed(), scenarioNames());
                choice.modules.clear();
                return choice;
            }
            choice.modules << *scenario;
        }
    }
    if (choice.modules.size() > modules) {
        choice.error = QStringLiteral("%1 scenarios for %2 emulated modules; valid: at most %2 "
                                      "names, comma-separated, one per module in order "
                                      "(modules past them pass)")
                           .arg(choice.modules.size())
                           .arg(modules);
        choice.modules.clear();
        return choice;
    }
    while (choice.modules.size() < modules)
        choice.modules << ModuleScenario();
    return choice;
}

QString scenarioNames()
{
    QStringList names;
    for (const Kind &kind : kinds)
        names << nameOf(kind);
    return names.join(QStringLiteral(", ")) +
           QStringLiteral(" (K from 1), or one of those without @K and one with it joined by "
                          "'+' (e.g. canvas-hvn+err@K)");
}

} // namespace qvx::emulator
