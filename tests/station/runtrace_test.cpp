// Whole runs on one emulated module, driven through the station with no
// window, compared with what they sent and said when these files were made:
// every report both ways, every memo line, the run log and the result image.
// QVX_WRITE_GOLDEN=1 writes the files afresh instead of comparing.
#include "emulator/tracefile.h"
#include "moduledata/sbjimage.h"
#include "tests/support/stationrun.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::station;

namespace {

QString goldenPath(const QString &name)
{
    return QStringLiteral(QVX_GOLDEN_DIR "/") + name;
}

// The trace is kept as its length and digest; the memo as it stands.
QByteArray summary(qvxtest::StationRun &s)
{
    const auto log = s.bridge(0).log();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const auto &r : log)
        digest.addData(emulator::traceLine(0, r.toBridge, r.bytes.data()).toLatin1() + '\n');
    QByteArray out =
        "reports " + QByteArray::number(log.size()) + "\ntrace " + digest.result().toHex() + "\n";
    for (const QString &line : s.station.log.lines())
        out += "memo " + line.toUtf8() + "\n";
    // Result images by digest, the run log as it stands.
    const QDir sbj(s.station.paths.SbjDir);
    for (const QString &name : sbj.entryList({QStringLiteral("*.sbj")}, QDir::Files)) {
        QFile image(sbj.filePath(name));
        if (image.open(QIODevice::ReadOnly))
            out += "sbj " +
                   QCryptographicHash::hash(image.readAll(), QCryptographicHash::Sha256).toHex() +
                   "\n";
    }
    QFile runLog(s.station.paths.DebugDir + QStringLiteral("/log.txt"));
    if (runLog.open(QIODevice::ReadOnly))
        for (const QByteArray &line : runLog.readAll().split('\n'))
            out += "log " + line.trimmed() + "\n";
    return out;
}

// The window lists every device it enumerates; the station alone does not.
QString withoutDeviceList(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("memo VID=")); });
    return lines.join(QLatin1Char('\n'));
}

void compare(const QString &name, const QByteArray &actual)
{
    QFile file(goldenPath(name));
    if (qEnvironmentVariableIntValue("QVX_WRITE_GOLDEN") == 1) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(actual);
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(withoutDeviceList(file.readAll()).toStdString(),
              withoutDeviceList(actual).toStdString())
        << name.toStdString();
}

} // namespace

TEST(RunTrace, EveryModeSendsAndSaysWhatItDid)
{
    const struct {
        const char *name;
        TestMode mode;
        bool isp;
        bool oneModule; // F1 with its run log, else F9
    } cases[] = {
        {"fpc-test", TestMode::FpcTest, true, false},
        {"sensor-test", TestMode::SensorTest, true, false},
        {"bonding-test", TestMode::BondingTest, true, false},
        {"module-test", TestMode::ModuleTest, true, false},
        {"panel-config", TestMode::PanelConfig, true, false},
        {"panel-config-bridge", TestMode::PanelConfig, false, false},
        {"panel-config-f1", TestMode::PanelConfig, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::StationRun s;
        RunOptions options = s.options(c.mode);
        options.enableIsp = c.isp;
        s.bridge(0).clearLog();
        s.station.log.add(QStringLiteral("-- run --"));
        QList<RunRecord> records;
        if (c.oneModule)
            records << *s.station.RunOneSlot(0, options, s.view);
        else
            records = s.station.RunEverySlot(options, s.view);
        compare(QLatin1String(c.name) + QLatin1String(".txt"), summary(s));

        ASSERT_EQ(records.size(), 1);
        const RunRecord &r = records[0];
        EXPECT_EQ(r.slot, 0);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_TRUE(r.passed());
        EXPECT_EQ(s.view.verdicts.at(0), true);
        EXPECT_EQ(r.tuneCheck, std::optional<bool>(true));
        // The blocks the module tuned into its flash, as read back.
        EXPECT_EQ(r.blockA.XCh(), s.station.profile.PanelCfg.XCh());
        EXPECT_EQ(r.blockA.toByteArray(), s.bridge(0).flash(0x3E00, 512));
        EXPECT_FALSE(r.steps.isEmpty());
        EXPECT_TRUE(r.messages.contains(r.steps.last()));
        EXPECT_LE(r.start, r.end);
        if (c.mode == TestMode::PanelConfig) {
            // The result image holds what the record holds.
            QFile image(r.resultImage);
            ASSERT_TRUE(image.open(QIODevice::ReadOnly));
            const auto read = moduledata::ReadSbjImage(image.readAll());
            ASSERT_TRUE(read);
            EXPECT_EQ(read->blockA.toByteArray(), r.blockA.toByteArray());
            EXPECT_EQ(read->blockB.toByteArray(), r.blockB.toByteArray());
        }
    }
}

TEST(RunTrace, CloseTestAfterAnOpenTest)
{
    qvxtest::StationRun s;
    const RunOptions options = s.options(TestMode::FpcTest);
    s.station.RunEverySlot(options, s.view);
    EXPECT_EQ(s.station.TestOpenDone, 1);
    s.bridge(0).clearLog();
    s.station.log.add(QStringLiteral("-- close --"));
    const auto records = s.station.RunCloseTestEverySlot(options, s.view);
    compare(QStringLiteral("fpc-close-test.txt"), summary(s));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].closeCheck, std::optional<bool>(true));
    EXPECT_TRUE(records[0].passed());
}
