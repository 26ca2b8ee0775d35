/*
 * Judges a module's tune data in block A against the loaded profile and appends one line per check
 * to a tune log. CheckTuneData first requires block A's channel split to match the profile's. It
 * then picks the count limits, from a range file chosen by mode or else fixed ones, and runs
 * Checker's groups in order: counts, offsets, baselines, and for PanelT25 the mutual baselines.
 * Each bad channel gets its own line. CountFiles loads each range file once per path and remembers
 * a failed load as failed.
 */
#include "station/tunecheck.h"

#include "moduledata/countrange.h"
#include "moduledata/tuneblock.h"
#include "platform/clock.h"
#include "platform/datafile.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/messagelog.h"

#include <QDir>
#include <QFile>
using namespace qvx::platform;
using namespace qvx::profiles;

namespace qvx::station {

using namespace moduledata;

namespace {

// "X[3]", "Y[0]", "K[1]" by the profile's split of the channels.
QString channelLabel(int c, int xch, int ych)
{
    // With xch 10 and ych 6, channel 12 is Y[2] and channel 17 is K[1].
    if (c < xch)
        return QStringLiteral("X[%1]").arg(c);
    if (c < xch + ych)
        return QStringLiteral("Y[%1]").arg(c - xch);
    return QStringLiteral("K[%1]").arg(c - xch - ych);
}

QString invalidLine(const QString &label, const char *field, const QString &value)
{
    // For example, label X[3], field p1 and value 0x0a give "invalid X[3]_p1 = 0x0a".
    return QStringLiteral("invalid ") + label + QLatin1Char('_') + QLatin1String(field) +
           QStringLiteral(" = ") + value;
}

QString hex2(int v)
{
    return QString::asprintf("0x%02x", v);
}

// Ties a test mode to the DeviceCfg flag that enables its range file and to the field that names
// that file. The label goes into the open-failure message.
struct CountRule {
    TestMode mode;
    int32_t DeviceCfg::*verify;
    QString DeviceCfg::*fileName;
    const char *label;
};

constexpr CountRule kCountRules[] = {
    {TestMode::PanelConfig, &DeviceCfg::CountVerify, &DeviceCfg::CountFileName, "Setting"},
    {TestMode::SensorTest, &DeviceCfg::STCountVerify, &DeviceCfg::STCountFileName, "Sensor"},
    {TestMode::FpcTest, &DeviceCfg::FTCountVerify, &DeviceCfg::FTCountFileName, "FPC"},
    {TestMode::BondingTest, &DeviceCfg::BTCountVerify, &DeviceCfg::BTCountFileName, "Bonding"},
    {TestMode::ModuleTest, &DeviceCfg::MTCountVerify, &DeviceCfg::MTCountFileName, "Module"},
};

const CountRule *countRule(TestMode mode, const DeviceCfg &dev)
{
    for (const auto &rule : kCountRules) {
        // Only a verify flag of exactly 1 selects a rule, and each mode has one rule.
        if (rule.mode == mode && dev.*rule.verify == 1)
            return &rule;
    }
    return nullptr;
}

// One check over channels 0..n-1 of block A.
class Checker {
public:
    Checker(const TuneBlockA &a, const PanelProfile &profile, MessageLog &log)
        : m_a(a), m_xch(profile.PanelCfg.XCh()), m_ych(profile.PanelCfg.YCh()), m_log(log)
    {
    }

    // Limits come from the range file for each channel, picked by whether the channel is M2.
    // Without a file, keys use 6..30 and other channels use 11..28, both inclusive.
    bool counts(int n, const CountRange *range)
    {
        bool ok = true;
        for (int c = 0; c < n; ++c) {
            const int p1 = m_a.p1(c);
            int lo, hi;
            if (range) {
                const bool m2 = m_a.kind(c) == ChannelKind::M2;
                lo = (m2 ? range->m2_min : range->m1_min)[size_t(c)];
                hi = (m2 ? range->m2_max : range->m1_max)[size_t(c)];
                if (lo == 0 && hi == 0)
                    hi = -1; // (0, 0) admits no count
            } else if (isKey(c)) {
                lo = 6;
                hi = 30;
            } else {
                lo = 11;
                hi = 28;
            }
            if (p1 < lo || p1 > hi) {
                // The K line carries a trailing blank.
                m_log.addAndLog(invalidLine(label(c), "p1", hex2(p1)) +
                                (isKey(c) ? QStringLiteral(" ") : QString()));
                ok = false;
            }
        }
        return ok;
    }

    bool offsets(int n)
    {
        bool ok = true;
        for (int c = 0; c < n; ++c) {
            const int p2 = m_a.p2(c);
            // An offset must lie in 0x20..0xE0 inclusive.
            if (p2 < 0x20 || p2 > 0xE0) {
                m_log.addAndLog(invalidLine(label(c), "p2", hex2(p2)));
                ok = false;
            }
        }
        return ok;
    }

    bool baselines(int n, qint64 reference)
    {
        bool ok = true;
        for (int c = 0; c < n; ++c) {
            const int p3 = m_a.p3(c);
            // A baseline passes within 100 of the reference either way: a reference of 500 admits
            // 400 to 600.
            if (p3 < reference - 100 || p3 > reference + 100) {
                m_log.addAndLog(invalidLine(label(c), "p3", QString::asprintf("%03d", p3)));
                ok = false;
            }
        }
        return ok;
    }

    bool mutualBaselines()
    {
        bool ok = true;
        const int crossings = m_a.XCh() * m_a.YCh();
        for (int i = 0; i < crossings; ++i) {
            // Each m3 value is multiplied by 4 before its 350..950 test, so a raw 88 (352) passes
            // and a raw 87 (348) fails.
            const int m = 4 * m_a.m3(i);
            if (m < 350 || m > 950) {
                m_log.addAndLog(QString::asprintf("invalid m3[%d] = %d", i, m));
                ok = false;
            }
        }
        return ok;
    }

private:
    bool isKey(int c) const { return c >= m_xch + m_ych; }
    QString label(int c) const { return channelLabel(c, m_xch, m_ych); }

    const TuneBlockA &m_a;
    int m_xch;
    int m_ych;
    MessageLog &m_log;
};

QString modeTag(TestMode mode)
{
    switch (mode) {
    case TestMode::FpcTest:
        return QStringLiteral("[FPCTest]");
    case TestMode::SensorTest:
        return QStringLiteral("[SensorTest]");
    case TestMode::BondingTest:
        return QStringLiteral("[BondingTest]");
    case TestMode::ModuleTest:
        return QStringLiteral("[ModuleTest]");
    case TestMode::PanelConfig:
        return QStringLiteral("[Setting]");
    default:
        return QString();
    }
}

} // namespace

bool CheckTuneData(const TuneBlockA &blockA, const TuneBlockB &, const TuneCheckEnv &env)
{
    const PanelCfg &cfg = env.profile.PanelCfg;
    const DeviceCfg &dev = env.profile.DeviceCfg;
    // A block whose channel split differs from the profile's is refused before any channel is
    // read, since every label and limit below assumes the profile's split.
    if (blockA.XCh() != cfg.XCh() || blockA.YCh() != cfg.YCh() || blockA.KCh() != cfg.KCh()) {
        env.log.addAndLog(QStringLiteral("Data Error, FW not correct"));
        return false;
    }
    int n = cfg.XCh() + cfg.YCh() + cfg.KCh();
    // In the sensor test with keys on the FPC, the key channels are left out of every group.
    if (env.mode == TestMode::SensorTest && dev.KeyOnFPC == 1)
        n = cfg.XCh() + cfg.YCh();

    const CountRange *range = nullptr;
    if (const CountRule *rule = countRule(env.mode, dev)) {
        const QString path = findDataFile(env.countDir, dev.*rule->fileName);
        // An empty path and a file that fails to load both end the check with a prompt, and no
        // tune log line is appended.
        range = path.isEmpty() ? nullptr : env.countFiles.load(path);
        if (!range) {
            const QString text = QStringLiteral("Open ") + QLatin1String(rule->label) +
                                 QStringLiteral(" count range file fail");
            env.prompts.message(text);
            env.log.WriteLog(text);
            return false;
        }
    }

    Checker check(blockA, env.profile, env.log);
    bool pass = true;
    // Ends a group; true when the check stops there.
    const auto failed = [&](bool ok, const char *summary) {
        if (ok)
            return false;
        env.log.addAndLog(QLatin1String(summary));
        pass = false;
        return env.operatorVariant;
    };
    const auto groups = [&] {
        if (failed(check.counts(n, range), "Some counts are invalid"))
            return;
        // The FPC test judges counts only.
        if (env.mode == TestMode::FpcTest)
            return;
        if (failed(check.offsets(n), "Some offset are invalid"))
            return;
        // With SelfDefineBaseline 1, the reference is the profile's OffsetThreshold setting;
        // otherwise it is DeviceCfg's Baseline.
        const qint64 reference =
            dev.SelfDefineBaseline == 1 ? cfg.u16(CfgAt::OffsetThreshold) : dev.Baseline;
        if (failed(check.baselines(n, reference), "Some baseline are invalid"))
            return;
        if (dev.Type == ProductType::PanelT25)
            failed(check.mutualBaselines(), "Some mutual baseline are invalid");
    };
    groups();
    // The tune log line is appended whether or not the check passed, with pass as found by the
    // groups that ran.
    AppendTuneLog(pass, blockA, env);
    return pass;
}

const CountRange *CountFiles::load(const QString &path)
{
    // try_emplace adds an empty entry on the first call for a path. A failed load leaves it empty,
    // so later calls return nullptr without trying again.
    auto [at, added] = m_files.try_emplace(path);
    if (added) {
        CountRange range;
        if (LoadCountRange(path, range))
            at->second = range;
    }
    return at->second ? &*at->second : nullptr;
}

bool CheckCloseTestCounts(const TuneBlockA &blockA, const PanelProfile &profile, MessageLog &log)
{
    const PanelCfg &cfg = profile.PanelCfg;
    // Unlike CheckTuneData, key channels count here in every mode unless keys are on the FPC.
    int n = cfg.XCh() + cfg.YCh();
    if (profile.DeviceCfg.KeyOnFPC != 1)
        n += cfg.KCh();
    bool ok = true;
    for (int c = 0; c < n; ++c) {
        const int p1 = blockA.p1(c);
        // Every counted channel must read exactly 5. The lines go to the memo only, and the two
        // summary lines follow after all channels.
        if (p1 != 5) {
            log.add(invalidLine(channelLabel(c, cfg.XCh(), cfg.YCh()), "p1", hex2(p1)));
            ok = false;
        }
    }
    if (!ok) {
        log.add(QStringLiteral("Tune data is not valid"));
        log.add(QStringLiteral("Some counts are invalid"));
    }
    return ok;
}

void AppendTuneLog(bool pass, const TuneBlockA &blockA, const TuneCheckEnv &env)
{
    // Only WriteTuneLog equal to 1 writes anything. A failed open or write adds a memo line and
    // leaves the check's result as it is.
    if (env.profile.DeviceCfg.WriteTuneLog != 1)
        return;
    const PanelCfg &cfg = env.profile.PanelCfg;
    const QDateTime now = env.clock.now();
    QFile file(TuneLogPath(env.debugDir, env.profileName, now, env.lotNumber));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        env.log.add(QStringLiteral("Open tune log fail: ") + file.fileName());
        return;
    }
    // The line carries every channel, keys included, even when the check left them out.
    const int channels = cfg.XCh() + cfg.YCh() + cfg.KCh();
    const QByteArray line = TuneLogLine(env.mode, now, pass, blockA, channels).toLocal8Bit();
    // The check's result stands; a line the log could not take is told.
    if (file.write(line) != line.size() || !file.flush())
        env.log.add(
            QStringLiteral("Write tune log fail: %1: %2").arg(file.fileName(), file.errorString()));
}

int32_t TuneLogLotNumber(int32_t profileLotNumber, bool setLotNumber, const QString &lotNumberText)
{
    // With setLotNumber, the typed text is parsed; otherwise the profile's lot number stands.
    return setLotNumber ? parseInt(lotNumberText) : profileLotNumber;
}

QString TuneLogPath(const QString &debugDir, const QString &profileName, const QDateTime &time,
                    int32_t lotNumber)
{
    // Quotes are dropped, and control characters and those in forbidden become '_', so a profile
    // "A/B" with lot 12 gives A_B_MMDD_12.log.
    static const QString forbidden = QStringLiteral("\\/:*?<>|");
    QString name;
    for (QChar ch : profileName) {
        if (ch == QLatin1Char('"'))
            continue;
        name += (ch.unicode() < 0x20 || forbidden.contains(ch)) ? QLatin1Char('_') : ch;
    }
    const QDate d = time.date();
    return QDir(debugDir).filePath(
        name + QString::asprintf("_%02d%02d_%d.log", d.month(), d.day(), lotNumber));
}

QString TuneLogLine(TestMode mode, const QDateTime &time, bool pass, const TuneBlockA &blockA,
                    int channels)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // A line holds the mode tag, month/day and time, [OK] or [NG], then each channel's p1 as two
    // hex digits plus a space, ending in CRLF. A mode without a tag gives an empty tag.
    QString line = modeTag(mode) +
                   QString::asprintf("%02d/%02d %02d:%02d:%02d ", d.month(), d.day(), t.hour(),
                                     t.minute(), t.second()) +
                   (pass ? QStringLiteral("[OK] ") : QStringLiteral("[NG] "));
    for (int c = 0; c < channels; ++c)
        line += QString::asprintf("%02x ", blockA.p1(c));
    return line + QStringLiteral("\r\n");
}

} // namespace qvx::station
