// Whole runs on one emulated module compared with what they sent and said
// when these files were made: every report both ways and every memo line.
// QVX_WRITE_GOLDEN=1 writes the files afresh instead of comparing.
#include "emulator/tracefile.h"
#include "station/tunecheck.h"
#include "tests/station/runfixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

using namespace qvx;

namespace {

QString goldenPath(const QString &name)
{
    return QStringLiteral(QVX_GOLDEN_DIR "/") + name;
}

// The trace is kept as its length and digest; the memo as it stands.
QByteArray summary(const RunFixture &f, const QList<emu::LoggedReport> &log)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const auto &r : log)
        digest.addData(emu::traceLine(0, r.toBridge, r.bytes.data()).toLatin1() + '\n');
    QByteArray out = "reports " + QByteArray::number(log.size()) + "\ntrace " +
                     digest.result().toHex() + "\n";
    for (const QString &line : f.form->log.lines())
        out += "memo " + line.toUtf8() + "\n";
    // Result images by digest, the run log as it stands.
    const QDir sbj(f.form->paths.SbjDir);
    for (const QString &name : f.sbjFiles()) {
        QFile image(sbj.filePath(name));
        if (image.open(QIODevice::ReadOnly))
            out += "sbj " + QCryptographicHash::hash(image.readAll(), QCryptographicHash::Sha256)
                                .toHex() + "\n";
    }
    QFile runLog(f.form->paths.DebugDir + QStringLiteral("/log.txt"));
    if (runLog.open(QIODevice::ReadOnly))
        for (const QByteArray &line : runLog.readAll().split('\n'))
            out += "log " + line.trimmed() + "\n";
    return out;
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
    EXPECT_EQ(QString::fromUtf8(file.readAll()).toStdString(), QString::fromUtf8(actual).toStdString())
        << name.toStdString();
}

} // namespace

TEST(RunTrace, EveryModeSendsAndSaysWhatItDid)
{
    const struct {
        const char *name;
        int mode;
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
        RunFixture f;
        TForm1 &w = f.start(c.mode);
        w.ui.ChkEnableISP->setChecked(c.isp);
        f.bridge(0).clearLog();
        w.log.add(QStringLiteral("-- run --"));
        if (c.oneModule)
            w.Button6Click();
        else
            w.WriteFWClick();
        compare(QLatin1String(c.name) + QLatin1String(".txt"), summary(f, f.bridge(0).log()));
    }
}

TEST(RunTrace, CloseTestAfterAnOpenTest)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::FpcTest);
    w.WriteFWClick();
    f.bridge(0).clearLog();
    w.log.add(QStringLiteral("-- close --"));
    w.BtnFPCTest2Click();
    compare(QStringLiteral("fpc-close-test.txt"), summary(f, f.bridge(0).log()));
}
