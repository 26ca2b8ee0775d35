#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace qvx::emulator {

class EmulatedBridge;

// One emulated module that behaves in a known way, picked by name: "pass",
// "counts-out-of-range", or "err@40" for the faults that act at a report,
// where K counts the station's reads from that bridge, from 1. A module and
// a fault go together as "canvas-hvn+err@40".
class ModuleScenario {
public:
    // A module as it comes: it passes.
    ModuleScenario() = default;
    // nullopt for a name that is none of scenarioNames().
    static std::optional<ModuleScenario> fromName(QStringView name);

    QString name() const;
    // Puts the module's flash and knobs in place; before the station opens the bridge.
    void setUp(EmulatedBridge &bridge) const;

private:
    ModuleScenario(int kind, int report) : m_kind(kind), m_report(report) {}

    int m_kind = 0;   // in the table of scenarios
    int m_report = 0; // K of those that act at a report
    int m_fault = -1; // a fault beside a module that is not one; -1 none
    int m_faultReport = 0;
};

struct ScenarioChoice {
    QList<ModuleScenario> modules; // one per module
    QString error;                 // why the text is refused; then modules is empty
};

// One name per module, comma-separated; modules past the names pass. Refuses
// an unknown or malformed name, and more names than modules.
ScenarioChoice parseScenarios(QStringView text, int modules);

// Every name parseScenarios takes, "pass, configured, ..., silent@K", and how
// a module and a fault go together.
QString scenarioNames();

} // namespace qvx::emulator
