/*
 * Runs a panel's open/short test over a bridge link. ProcessBrokenTest reads BaselineFrames raw
 * frames, averages the last AveragedFrames of them per channel, and subtracts the mode's threshold
 * to give each channel's touch level in m_level. runStage then waits for a touch on the stage's
 * channels, averages AveragedFrames frames, and marks as broken every channel whose average stays
 * above its level. readFrame sets up the raw output registers and collects one 64-byte frame while
 * holding the link's exchange. Any device failure ends the test with Error.
 */
#include "station/brokentest.h"

#include "bridge/link.h"
#include "platform/clock.h"
#include "profiles/panelprofile.h"
#include "station/messagelog.h"
#include "station/registercommands.h"

#include <algorithm>
#include <mutex>
using namespace qvx::platform;
using namespace qvx::profiles;

Q_LOGGING_CATEGORY(lcBrokenTest, "qvx.station.brokentest", QtWarningMsg)

namespace qvx::station {

using namespace bridge;

namespace {

// Writes the label followed by each report byte as two hex digits, for the trace.
QString reportText(const char *what, const Report &r)
{
    QString text = QLatin1String(what);
    for (quint8 b : r)
        text += QString::asprintf(" %02x", b);
    return text;
}

} // namespace

// ModuleTest and PanelConfig share the MT thresholds; the sensor test takes its X threshold from
// HVN.
BrokenThresholds BrokenTestThresholds(const DeviceCfg &cfg, TestMode mode)
{
    switch (mode) {
    case TestMode::ModuleTest:
    case TestMode::PanelConfig:
        return {cfg.MTX, cfg.MTY, cfg.MTK};
    case TestMode::SensorTest:
        return {cfg.HVN, cfg.STY, cfg.STK};
    case TestMode::BondingTest:
        return {cfg.BTX, cfg.BTY, cfg.BTK};
    default:
        // FPC Test never runs the test.
        return {};
    }
}

BrokenTest::BrokenTest(RegisterCommands &registers, MessageLog &log, Clock &clock,
                       const PanelProfile &profile, const PanelGeometry &geometry)
    : m_registers(registers), m_log(log), m_clock(clock), m_profile(profile), m_geometry(geometry)
{
}

bool BrokenTest::readFrame(Link *dev, Values &values, BrokenTestView &view)
{
    const auto fail = [&](const char *text) {
        view.setLabel(QStringLiteral("Error..."));
        m_log.add(QLatin1String(text));
        return false;
    };
    // The lock is held from the register setup through the whole answer, so another thread's
    // reports cannot slip in between; each return releases it.
    std::unique_lock<std::recursive_mutex> exchange;
    if (dev)
        exchange = dev->exchange();
    if (!m_registers.SetReportPage(dev, 0))
        return fail("Set Page Register fail");
    if (!m_registers.SetDataOutput(dev, 1, 1))
        return fail("Enable Raw out fail");
    m_registers.SetI2CReadAddress(dev, RawRegister);
    dev->drain();
    if (!dev->write(makeReport(Cmd::ReadRegs, {FrameBytes, RawRegister})))
        return fail("Write read command fail");

    // Every report that brings nothing counts, the error pattern too, so a
    // chattering or silent bridge cannot hold the test.
    WaitLimits limits{FrameStrays, FrameStrays};
    limits.errorEnds = false;
    // The deadline allows one report timeout for every stray report permitted and one for every
    // data byte.
    limits.timeoutMs = (FrameStrays + FrameBytes) * Link::ReportTimeoutMs;
    limits.seen = [](const Report &r, bool ack) {
        qCDebug(lcBrokenTest).noquote() << reportText(ack ? "Check" : "Valid", r);
    };
    std::array<quint8, FrameBytes> frame{};
    switch (ReadAnswer(*dev, frame.data(), FrameBytes, limits)) {
    case AnswerStatus::Ok:
        break;
    case AnswerStatus::ReadFailed:
        return fail("Read Data fail");
    default:
        return fail("Read Data time out");
    }
    // Each channel is a big-endian 16-bit pair: bytes 0x01, 0x2C give the value 300.
    for (int c = 0; c < MaxChannels; ++c)
        values[size_t(c)] = (frame[size_t(2 * c)] << 8) | frame[size_t(2 * c + 1)];
    return true;
}

BrokenTest::StageEnd BrokenTest::runStage(Link *dev, const Stage &stage, BrokenTestView &view,
                                          bool &broken, QString &result)
{
    Values values{};
    Values sums{};
    bool touched = false;
    int counted = 0;
    // idle counts only frames read before a touch; once touched, the loop runs until
    // AveragedFrames frames are summed and then returns.
    for (int idle = 0; idle < IdleFrames;) {
        if (!readFrame(dev, values, view))
            return StageEnd::Error;
        if (!touched) {
            ++idle;
            view.showError(QStringLiteral("Time Out: ") + QString::number(IdleFrames - idle));
            for (int i = stage.touchFirst; i < stage.end; ++i) {
                // A channel counts as touched when its raw value falls to its level or below, that
                // is, by at least its threshold from the baseline.
                const bool down = values[size_t(i)] <= m_level[size_t(i)];
                qCDebug(lcBrokenTest, "%d %c %s Read:%d TouchToVerify:%d", i, stage.name,
                        down ? "Touch" : "NoTouch", values[size_t(i)], m_level[size_t(i)]);
                touched = touched || down;
            }
            // After the first touch the panel gets TouchSettleMs to settle; the frame that showed
            // the touch is still summed below.
            if (touched)
                m_clock.sleepMs(TouchSettleMs);
        }
        view.frameRead();
        if (touched && counted < AveragedFrames) {
            for (int i = stage.first; i < stage.end; ++i) {
                sums[size_t(i)] += values[size_t(i)];
                qCDebug(lcBrokenTest, "%c[%d]Baseline:%d, RawData:%d", stage.name, i,
                        sums[size_t(i)], values[size_t(i)]);
            }
            ++counted;
        }
        if (touched && counted == AveragedFrames) {
            bool any = false;
            for (int i = stage.first; i < stage.end; ++i) {
                const int32_t average = sums[size_t(i)] / AveragedFrames;
                qCDebug(lcBrokenTest, "%c[%d]Avg Baseline:%d, TouchToVerify:%d", stage.name, i,
                        average, m_level[size_t(i)]);
                // A channel whose touched average stays above its level did not drop by its
                // threshold and is listed as broken: for example, level 900 with average 950.
                if (average > m_level[size_t(i)]) {
                    any = true;
                    result += channelName(i, m_xch, m_ych) + QLatin1Char(',');
                }
            }
            view.setLabel(any ? stage.ng : stage.pass,
                          any ? BrokenColour::Red : BrokenColour::Green);
            broken = broken || any;
            return StageEnd::Done;
        }
    }
    view.setLabel(QStringLiteral("Verify Time Out..."));
    return StageEnd::TimeOut;
}

BrokenResult BrokenTest::ProcessBrokenTest(Link *dev, TestMode mode, BrokenTestView &view)
{
    const DeviceCfg &cfg = m_profile.DeviceCfg;
    const int sensor = cfg.BrokenTestSensor;
    view.start(sensor == 1 ? QStringLiteral("Start Y Broken Test...")
                           : QStringLiteral("Start X Broken Test..."));

    // The value block holds 32 channels; a profile asking for more is cut there.
    m_xch = std::clamp<int>(m_geometry.XCh, 0, MaxChannels);
    m_ych = std::clamp<int>(m_geometry.YCh, 0, MaxChannels - m_xch);
    const int kch = std::clamp<int>(m_geometry.KCh, 0, MaxChannels - m_xch - m_ych);
    // Channels sit in the frame as X, then Y, then keys; keys on the FPC are left out of n.
    const int n = m_xch + m_ych + (cfg.KeyOnFPC == 1 ? 0 : kch);
    const BrokenThresholds thr = BrokenTestThresholds(cfg, mode);

    Values values{};
    Values sums{};
    for (int f = 0; f < BaselineFrames; ++f) {
        if (!readFrame(dev, values, view))
            return BrokenResult::Error;
        view.frameRead();
        // Only frames 16 to 31 are summed; the first 16 are read and counted down on the view but
        // not kept.
        if (f < BaselineFrames - AveragedFrames)
            continue;
        for (int i = 0; i < n; ++i) {
            sums[size_t(i)] += values[size_t(i)];
            qCDebug(lcBrokenTest, "[%d]Baseline:%d RawData:%d", i, sums[size_t(i)],
                    values[size_t(i)]);
        }
    }
    m_level.fill(0);
    for (int i = 0; i < n; ++i) {
        const int32_t average = sums[size_t(i)] / AveragedFrames;
        qCDebug(lcBrokenTest, "[%d]Avg Baseline:%d", i, average);
        // Channels below m_xch take x, the next m_ych take y, and the rest take k; average 1000
        // with threshold 200 gives level 800.
        const int32_t t = i < m_xch ? thr.x : i < m_xch + m_ych ? thr.y : thr.k;
        // Raw values are 16 bits: any threshold a profile holds gives a level
        // that compares the same once held to 32 bits, with no overflow.
        m_level[size_t(i)] =
            int32_t(std::clamp<int64_t>(int64_t(average) - t, INT32_MIN, INT32_MAX));
        qCDebug(lcBrokenTest, "[%d]Avg Baseline:%d TouchVerify:%d", i, average, m_level[size_t(i)]);
    }

    QString result = QStringLiteral("Broken: ");
    bool broken = false;
    const auto finish = [](StageEnd end) {
        return end == StageEnd::Error ? BrokenResult::Error : BrokenResult::TimeOut;
    };
    // sensor 0 runs only X and sensor 1 only Y,K; any other value runs both, and the X texts then
    // announce the Y,K stage.
    if (sensor != 1) {
        const QString more = sensor == 0 ? QString() : QStringLiteral(", Test Y,K..");
        const Stage x{
            'X', 0, m_xch, 0, QStringLiteral("X NG") + more, QStringLiteral("X PASS") + more};
        // A timed-out or failed stage ends the test at once, before any verdict is shown; finish
        // is never reached with Done.
        if (const StageEnd end = runStage(dev, x, view, broken, result); end != StageEnd::Done)
            return finish(end);
    }
    if (sensor != 0) {
        // The first two Y channels never start the measurement.
        const Stage yk{
            'Y', m_xch, n, m_xch + 2, QStringLiteral("Y,K NG"), QStringLiteral("Y,K PASS")};
        if (const StageEnd end = runStage(dev, yk, view, broken, result); end != StageEnd::Done)
            return finish(end);
    }
    // broken gathers both stages, and result lists every broken channel from either stage, each
    // followed by a comma.
    if (!broken) {
        view.setLabel(QStringLiteral("Broken Test PASS"), BrokenColour::Green);
        return BrokenResult::Pass;
    }
    view.showError(result);
    view.setLabel(QStringLiteral("Broken Test NG"), BrokenColour::Red);
    return BrokenResult::NG;
}

} // namespace qvx::station
