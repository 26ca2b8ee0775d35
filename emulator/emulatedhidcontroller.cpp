/*
 * Builds and serves emulated HID devices: a controller owns EmulatedBridge objects that share one
 * clock and an optional trace file, plus one silent foreign device. fromEnvironment() reads the
 * QUORVEX_EMULATE variables, stops at the first invalid one with a one-line message, and sets up
 * each bridge's scenario and touches. enumerate() takes a snapshot that checkOut() indexes. plug()
 * and unplug() change the bridge list and post deviceChange. Settings applied through the
 * controller are remembered, so a bridge plugged later gets the same ones.
 */
#include "emulator/emulatedhidcontroller.h"

#include "emulator/scenarios.h"
#include "emulator/touchscript.h"
#include "emulator/tracefile.h"
#include "platform/clock.h"
#include "qvx_config.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <algorithm>
using namespace qvx::platform;

namespace qvx::emulator {

namespace {

constexpr quint16 MakerVendorId = QVX_VENDOR_ID;
constexpr quint16 MakerProductId = QVX_PRODUCT_ID;

// A HID device of another maker: present, but it says nothing.
class ForeignDevice final : public HidDevice {
public:
    ForeignDevice(quint16 vendorId, quint16 productId, Clock &clock)
        : m_vendorId(vendorId), m_productId(productId), m_clock(clock)
    {
    }
    bool write(const quint8 *, int) override { return true; }
    int read(quint8 *, int, int timeoutMs) override
    {
        // Sleeping on the shared clock makes each read take its whole time-out, then find nothing.
        m_clock.sleepMs(timeoutMs);
        return 0;
    }
    int outputReportLength() const override { return 9; }
    quint16 vendorId() const override { return m_vendorId; }
    quint16 productId() const override { return m_productId; }
    QString path() const override { return QStringLiteral("emulated:foreign"); }

private:
    quint16 m_vendorId;
    quint16 m_productId;
    Clock &m_clock;
};

} // namespace

// Bridges are numbered 0 to bridges-1 and share the trace. An empty tracePath leaves m_trace null,
// so no trace is written.
EmulatedHidController::EmulatedHidController(Clock &clock, int bridges, const QString &tracePath,
                                             QObject *parent)
    : HidController(parent), m_clock(clock)
{
    if (!tracePath.isEmpty())
        m_trace = std::make_shared<TraceFile>(tracePath);
    for (int i = 0; i < bridges; ++i)
        m_bridges << std::make_shared<EmulatedBridge>(i, MakerVendorId, MakerProductId, m_clock,
                                                      m_trace);
}

EmulatedHidController::~EmulatedHidController() = default;

namespace {

// Reads the emulator's variables; the first that holds what it cannot take
// leaves one line in refused, naming the variable and its valid values.
class EnvironmentReader {
public:
    explicit EnvironmentReader(QString *refused) : m_refused(refused) {}
    bool ok() const { return m_ok; }

    // The number a variable holds, from low to high; fallback when unset
    // or empty; else refused.
    int number(const char *name, int low, int high, int fallback, const QString &valid)
    {
        // Unset and empty both give the fallback. The value is trimmed, so " 3 " reads as 3.
        if (qEnvironmentVariableIsEmpty(name))
            return fallback;
        bool isNumber = false;
        const int n = qEnvironmentVariable(name).trimmed().toInt(&isNumber);
        // A non-number or out-of-range value is refused but still returns the fallback, so callers
        // go on and check ok() later.
        if (isNumber && n >= low && n <= high)
            return n;
        refuse(name, valid);
        return fallback;
    }
    void refuse(const char *name, const QString &valid)
    {
        // Only the first refusal is kept; later ones leave the message as it is.
        if (!m_ok)
            return;
        m_ok = false;
        if (m_refused)
            *m_refused = QStringLiteral("%1=\"%2\" is not valid; valid: %3")
                             .arg(QLatin1String(name), qEnvironmentVariable(name), valid);
    }
    void refuse(const QString &line)
    {
        if (!m_ok)
            return;
        m_ok = false;
        if (m_refused)
            *m_refused = line;
    }

private:
    QString *m_refused;
    bool m_ok = true;
};

} // namespace

std::unique_ptr<EmulatedHidController>
EmulatedHidController::fromEnvironment(Clock &clock, QString *refused, QString *ignored)
{
    EnvironmentReader env(refused);
    // 0 asks for the real devices in so many words.
    const int n = env.number("QUORVEX_EMULATE", 0, MaxFromEnvironment, 0,
                             QStringLiteral("0 (the real devices) or 1 to %1 emulated bridges")
                                 .arg(MaxFromEnvironment));
    // Returns when QUORVEX_EMULATE is 0, unset or invalid. Only the valid real-devices case lists
    // other variables as ignored.
    if (n <= 0 || !env.ok()) {
        if (env.ok() && ignored)
            *ignored = ignoredVariables();
        return nullptr;
    }
    // Refusals from here on do not return at once: ok() is checked after the scenario and touch
    // steps, and the message names the first bad variable.
    const int reportUs = env.number(
        "QUORVEX_EMULATE_REPORT_US", 0, MaxReportDelayUs, 0,
        QStringLiteral("0 (no pacing) to %1 microseconds per report").arg(MaxReportDelayUs));
    const int frameUs = env.number(
        "QUORVEX_EMULATE_FRAME_US", MinFramePeriodUs, MaxFramePeriodUs,
        TouchReporter::DefaultPeriodUs,
        QStringLiteral("%1 to %2 microseconds from one touch frame to the next")
            .arg(MinFramePeriodUs)
            .arg(MaxFramePeriodUs));
    int halfUs = EmulatedBridge::OneReportTimeApart;
    // The gap's bound follows the frame period just read: with frameUs 10000 the valid range is 0
    // to 9999. "even" is matched before the number check.
    const QString halves = QStringLiteral(
        "\"even\" (the frame period shared out) or 0 to %1 microseconds (below the frame period)")
                               .arg(frameUs - 1);
    if (qEnvironmentVariable("QUORVEX_EMULATE_HALF_US").trimmed() == QLatin1String("even"))
        halfUs = EmulatedBridge::EvenlySpaced;
    else
        halfUs = env.number("QUORVEX_EMULATE_HALF_US", 0, frameUs - 1, halfUs, halves);
    // Parsed for n modules; scenarios.modules is indexed by bridge number below.
    const ScenarioChoice scenarios =
        parseScenarios(qEnvironmentVariable("QUORVEX_EMULATE_SCENARIO"), n);
    if (!scenarios.error.isEmpty())
        env.refuse(QStringLiteral("QUORVEX_EMULATE_SCENARIO: ") + scenarios.error);
    std::optional<TouchScript> touch;
    // The script file is skipped once something is refused, since only the first refusal is
    // reported.
    if (env.ok() && qEnvironmentVariableIsSet("QUORVEX_EMULATE_TOUCH")) {
        QString error;
        touch = touchScriptFromFile(qEnvironmentVariable("QUORVEX_EMULATE_TOUCH"), &error);
        if (!touch)
            env.refuse(QStringLiteral("QUORVEX_EMULATE_TOUCH: ") + error);
    }
    if (!env.ok())
        return nullptr;
    const QString tracePath = qEnvironmentVariable("QUORVEX_EMULATE_TRACE");
    auto hid = std::make_unique<EmulatedHidController>(clock, n, tracePath);
    // A trace asked for and not written would leave its reader with nothing.
    if (hid->m_trace && !hid->m_trace->error().isEmpty()) {
        env.refuse(QStringLiteral("QUORVEX_EMULATE_TRACE=\"%1\" cannot be written (%2); valid: "
                                  "a file the program may create or append to")
                       .arg(tracePath, hid->m_trace->error()));
        return nullptr;
    }
    // Each bridge gets its scenario, then either the script's module at its own index or the demo.
    for (int i = 0; i < n; ++i) {
        scenarios.modules[i].setUp(*hid->m_bridges[i]);
        if (touch)
            hid->m_bridges[i]->setTouchScript(touch->modules[size_t(i)], touch->repeatMs);
        else
            hid->m_bridges[i]->setTouchDemo();
    }
    // Set through the controller so that plug() copies them to bridges added later.
    hid->setReportDelayUs(reportUs);
    hid->setTouchPeriodUs(frameUs);
    hid->setFrameReportGapUs(halfUs);
    return hid;
}

QString EmulatedHidController::ignoredVariables()
{
    QStringList names;
    // QUORVEX_EMULATE itself lacks the trailing underscore, so it never lists itself.
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        // The robot is not an emulated module: it stands on its own.
        if (name.startsWith(QLatin1String("QUORVEX_EMULATE_")) &&
            name != QLatin1String("QUORVEX_EMULATE_ROBOT"))
            names << name;
    }
    if (names.isEmpty())
        return {};
    names.sort();
    // Names are sorted and joined: two of them read "A, B are ignored", one reads "A is ignored".
    return QStringLiteral("QUORVEX_EMULATE is not set (or 0), so %1 %2 ignored: the real "
                          "devices are used")
        .arg(names.join(QStringLiteral(", ")),
             names.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

std::optional<TouchScript> EmulatedHidController::touchScriptFromFile(const QString &path,
                                                                      QString *error)
{
    // error must be non-null; every failure writes to it.
    QFile file(path);
    // A script is a few thousand lines at the most; anything far beyond is no script.
    constexpr qint64 MaxScriptBytes = 16 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Checked before readAll, so an oversized file is never loaded.
    if (file.size() > MaxScriptBytes) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MaxScriptBytes);
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    TouchScriptParse parsed = parseTouchScript(text);
    if (!parsed.error.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(path, parsed.error);
        return std::nullopt;
    }
    return parsed.script;
}

void EmulatedHidController::setReportDelayUs(int us)
{
    // Remembered for plug(); the same holds for the setters that follow.
    m_reportDelayUs = us;
    for (const auto &b : m_bridges)
        b->setReportDelayUs(us);
}

void EmulatedHidController::setTouchPeriodUs(int us)
{
    m_touchPeriodUs = us;
    for (const auto &b : m_bridges)
        b->setTouchPeriodUs(us);
}

void EmulatedHidController::setFrameReportGapUs(int us)
{
    m_frameReportGapUs = us;
    for (const auto &b : m_bridges)
        b->setFrameReportGapUs(us);
}

void EmulatedHidController::keepLogs(bool on)
{
    m_keepLogs = on;
    for (const auto &b : m_bridges)
        b->keepLog(on);
}

void EmulatedHidController::setUnconfiguredPanel(const QByteArray &configBlock)
{
    m_unconfiguredPanel = configBlock;
    for (const auto &b : m_bridges)
        b->setUnconfiguredPanel(configBlock);
}

quint16 EmulatedHidController::foreignVendorId() const
{
    // Any vendor but the maker's.
    return MakerVendorId == 0x16C0 ? 0x16C1 : 0x16C0;
}

void EmulatedHidController::start()
{
    raiseChange();
}

void EmulatedHidController::raiseChange()
{
    // At most one deviceChange is pending: calls before the event loop runs fold into it, and the
    // signal fires from the event loop, never inside plug() or unplug().
    if (m_changeQueued)
        return;
    m_changeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_changeQueued = false;
        emit deviceChange();
    });
}

QList<HidDeviceInfo> EmulatedHidController::enumerate()
{
    // A fresh foreign device goes at index 0, and the bridges follow in list order. The snapshot
    // keeps checkOut's indexes valid until the next enumerate.
    m_enumerated.clear();
    m_enumerated << std::make_shared<ForeignDevice>(foreignVendorId(), ForeignProductId, m_clock);
    for (const auto &b : m_bridges)
        m_enumerated << b;
    QList<HidDeviceInfo> list;
    for (const auto &d : m_enumerated)
        list.append({d->vendorId(), d->productId(), d->path()});
    return list;
}

std::shared_ptr<HidDevice> EmulatedHidController::checkOut(int index, QString *error)
{
    if (index < 0 || index >= m_enumerated.size()) {
        if (error)
            *error = QStringLiteral("no such device");
        return nullptr;
    }
    auto device = m_enumerated[index];
    auto *bridge = dynamic_cast<EmulatedBridge *>(device.get());
    // Only emulated bridges can be refused here. openFails and a pulled bridge both give
    // "Permission denied".
    if (bridge && (bridge->faults().openFails || !bridge->plugged())) {
        if (error)
            *error = QStringLiteral("Permission denied");
        return nullptr;
    }
    return device;
}

std::shared_ptr<EmulatedBridge> EmulatedHidController::plug()
{
    // Takes the lowest number no current bridge holds: with 0, 1 and 3 in use the new one is 2, so
    // numbers freed by unplug are reused.
    int number = 0;
    auto taken = [this](int n) {
        return std::any_of(m_bridges.begin(), m_bridges.end(),
                           [n](const auto &b) { return b->number() == n; });
    };
    while (taken(number))
        ++number;
    auto bridge =
        std::make_shared<EmulatedBridge>(number, MakerVendorId, MakerProductId, m_clock, m_trace);
    bridge->setReportDelayUs(m_reportDelayUs);
    bridge->setTouchPeriodUs(m_touchPeriodUs);
    bridge->setFrameReportGapUs(m_frameReportGapUs);
    bridge->keepLog(m_keepLogs);
    bridge->setUnconfiguredPanel(m_unconfiguredPanel);
    m_bridges << bridge;
    raiseChange();
    return bridge;
}

void EmulatedHidController::unplug(const std::shared_ptr<EmulatedBridge> &bridge)
{
    // Unplugged first, so anyone holding it gets failures from now on; m_enumerated still holds it
    // until the next enumerate.
    bridge->unplug();
    m_bridges.removeAll(bridge);
    raiseChange();
}

} // namespace qvx::emulator
