/*
 * Checks the UART calibration in two ways. One is through its pure helpers: evaluateRecords,
 * withinTolerance and parseCalibrationParams, fed with hand-built records and a patched demo
 * image. The other is through whole runs of UartCalibration against an emulated bridge in a bench
 * fixture. Full runs check the prompts, the view events, the memo lines, the debug dumps, the
 * bridge's flash, the panel config and the ending returned. Fault injection on the bridge covers a
 * read that fails once and a module that stops answering.
 */
#include "benches/uartcalibration.h"
#include "data/demoimages.h"
#include "emulator/calibrationfirmware.h"
#include "station/brokentest.h"
#include "station/productionrun.h"
#include "tests/benches/benchfixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;

namespace {

// What the calibration shows on the window, in order.
struct RecordingView final : station::RunView {
    // Only progress, canvas clearing, control on/off and slot start are recorded as events. Device
    // errors are kept apart, and every other call is ignored.
    void setProgress(int, int) override {}
    void showProgress(int slot, bool shown) override
    {
        events << QStringLiteral("progress %1 %2").arg(slot).arg(shown);
    }
    void showVerdict(int, bool) override {}
    void showDeviceError(int slot, const QString &text) override
    {
        errors << QStringLiteral("%1: %2").arg(slot).arg(text);
    }
    void setFpcTestEnabled(bool) override {}
    void clearCanvas(int slot) override { events << QStringLiteral("clear %1").arg(slot); }
    void selectFirmwareFiles() override {}
    void runStarting() override { events << QStringLiteral("controls off"); }
    void runEnded() override { events << QStringLiteral("controls on"); }
    void slotStarting(int slot) override { events << QStringLiteral("hide results %1").arg(slot); }
    std::unique_ptr<station::BrokenTestView> brokenTestView(int) override { return nullptr; }
    void startDrawing(int) override {}

    QStringList events;
    QStringList errors;
};

// A read of the first attempt's records, after the image's eight blocks.
constexpr int FailedRecordRead = 8 * 65 + 3;

// Returns an empty array if no demo image has that name.
QByteArray demoImage(const QString &name)
{
    for (const auto &image : demo::demoImages())
        if (image.name == name)
            return image.bytes;
    return {};
}

struct CalibrationFixture : BenchFixture {
    // Every fixture starts with both demo images in Data/UART. Tests replace or delete them from
    // there.
    CalibrationFixture()
    {
        writeUart("uart_clk_cal.bin", demoImage("uart_clk_cal.bin"));
        writeUart("uart_i2c_bridge.bin", demoImage("uart_i2c_bridge.bin"));
    }
    void writeUart(const QString &name, const QByteArray &bytes)
    {
        dir.write(QStringLiteral("Data/UART/") + name, bytes);
    }
    // The demo calibration image with some parameter bytes changed.
    void patchCalibration(std::initializer_list<std::pair<int, quint8>> bytes)
    {
        // Indexes the image directly, so each patched offset must lie inside the demo image.
        QByteArray image = demoImage("uart_clk_cal.bin");
        for (const auto &[at, value] : bytes)
            image[at] = char(value);
        writeUart("uart_clk_cal.bin", image);
    }
    UartCalibration::Ending run()
    {
        // Each call uses a fresh calibration on device 0. The result is copied before that
        // calibration object is destroyed.
        UartCalibration calibration(station, view);
        auto dev = station.Devices.device(0);
        const auto ending = calibration.CalibrateUart(dev.get(), 0);
        result = calibration.result();
        return ending;
    }
    int flashWrites()
    {
        int n = 0;
        for (const auto &r : sent())
            n += r[1] == 'B' ? 1 : 0;
        return n;
    }
    RecordingView view;
    CalibrationResult result{};
};

CalibrationParams threeMeasured()
{
    CalibrationParams p;
    p.measured = 3;
    p.expected = {400, 400, 400};
    // 25 tenths of a percent, that is 2.5 %.
    p.toleranceTenths = 25;
    return p;
}

CalibrationRecord measuring(int value)
{
    // Puts the value big-endian into bytes 1 and 2, with every other byte zero. For example, 414
    // becomes 0x01, 0x9E.
    return {0, quint8(value >> 8), quint8(value), 0, 0, 0, 0, 0};
}

} // namespace

TEST(UartCalibrationErrors, TheFirstOfEqualSmallestErrorsWins)
{
    // 3.5 %, 1.25 %, 1.25 %.
    const auto errors =
        evaluateRecords(threeMeasured(), {measuring(414), measuring(405), measuring(395)});
    // 414, 405 and 395 against 400 are off by 14/400, 5/400 and 5/400. The two 1.25 % ties go to
    // the earlier record, index 1.
    EXPECT_EQ(errors.best, 1);
    EXPECT_FLOAT_EQ(errors.errors[0].value(), 3.5f);
    EXPECT_FLOAT_EQ(errors.minimum.value(), 1.25f);
}

TEST(UartCalibrationErrors, ToleranceIsDecidedExactly)
{
    CalibrationParams p = threeMeasured();
    p.toleranceTenths = 25; // bytes 996 = 2, 997 = 5
    const struct {
        int measured;
        int expected;
        bool within;
    } cases[] = {
        {1025, 1000, false},                   // exactly 2.5 %
        {975, 1000, false},                    // 2.5 % below
        {10249, 10000, true},                  // 2.49 %
        {9751, 10000, true},  {41, 40, false}, // 2.5 % of a small value
        {1000, 1000, true},
    };
    // With measured set to 1, only expected[0] and the first record count. Exactly 2.5 % is
    // outside, so the limit is strict: 25/1000 and 1/40 fail, while 249/10000 passes.
    for (const auto &c : cases) {
        p.expected[0] = quint16(c.expected);
        p.measured = 1;
        const auto errors = evaluateRecords(p, {measuring(c.measured)});
        EXPECT_EQ(withinTolerance(errors.minimum, p), c.within) << c.measured << "/" << c.expected;
    }
}

TEST(UartCalibrationParams, OutOfRangeBlocksAreRefused)
{
    const QByteArray demo = demoImage("uart_clk_cal.bin");
    QString why;
    const auto params = parseCalibrationParams(demo, &why);
    ASSERT_TRUE(params) << why.toStdString();
    // The demo image declares 8 measured values, 4 attempts, 2.5 % tolerance, 1250 as the second
    // expected value and version '1'.'0'.
    EXPECT_EQ(params->measured, 8);
    EXPECT_EQ(params->attempts, 4);
    EXPECT_EQ(params->toleranceTenths, 25);
    EXPECT_EQ(params->expected[1], 1250);
    EXPECT_EQ(params->major, '1');
    EXPECT_EQ(params->minor, '0');

    const struct {
        int at;
        quint8 value;
    } cases[] = {{992, 9}, {960 + 2 * 7, 0}, {995, 17}};
    for (const auto &c : cases) {
        QByteArray image = demo;
        image[c.at] = char(c.value);
        // For offset 974 the next byte is zeroed too, so both bytes of expected[7] at 960 + 2*7
        // are zero. Other cases write the same byte twice.
        image[c.at == 974 ? 975 : c.at] = char(c.value);
        EXPECT_FALSE(parseCalibrationParams(image, &why)) << c.at;
        EXPECT_TRUE(why.startsWith("Calibration parameters out of range")) << c.at;
    }
    // A zero past the measured ones is never divided by; a short image reads as zeros.
    QByteArray image = demo;
    // With only 7 measured, expected[7] is never used, so its zero is accepted.
    image[992] = 7;
    image[974] = image[975] = 0;
    EXPECT_TRUE(parseCalibrationParams(image, &why));
    EXPECT_TRUE(parseCalibrationParams(QByteArray(10, '\x01'), &why));
}

TEST(UartCalibration, RetriesUntilWithinToleranceAndWritesTheBestSetting)
{
    CalibrationFixture f;
    UartCalibration(f.station, f.view).RunUartCalibration(0);
    EXPECT_EQ(f.prompts.messages, QStringList{"Device 1 UART Calibration complete"});
    EXPECT_EQ(f.prompts.captions, QStringList{"Inform"});
    EXPECT_TRUE(f.view.errors.isEmpty()) << f.view.errors.join('\n').toStdString();
    // The view is cleared and shown progress once, between controls off and controls on.
    EXPECT_EQ(f.view.events, (QStringList{"hide results 0", "controls off", "clear 0",
                                          "progress 0 1", "progress 0 0", "controls on"}));
    // The first attempt's best error of 3.00 % is outside 2.5 %, so the run retries at voltage
    // 0x21.
    EXPECT_TRUE(f.memoHas("minError: 3.00, redo 21 Calibration"));
    EXPECT_TRUE(f.memoHas("Write uart_i2c_bridge.bin Success!"));

    // Voltage 0x21 (the second attempt), record 0's setting 0x80 and pair 40 00, address 0x55.
    const QByteArray result("\x21\x21\x80\x40\x00\x00\x00\x55", 8);
    QByteArray bridge = demoImage("uart_i2c_bridge.bin");
    // The eight result bytes overwrite offset 1000 of the bridge image, and the whole image is
    // expected in flash.
    bridge.replace(1000, 8, result);
    EXPECT_EQ(f.bridge().flash(0, int(bridge.size())), bridge);
    const auto &cfg = f.station.profile.PanelCfg;
    EXPECT_EQ(cfg.byte(49), 0x21);
    EXPECT_EQ(cfg.byte(50), 0x21);
    EXPECT_EQ(cfg.byte(51), 0x80);
    EXPECT_EQ(cfg.u16(52), 0x4000);

    const QString debug = f.station.paths.DebugDir;
    const QByteArray first =
        f.dir.read(QDir(f.dir.path()).relativeFilePath(debug) + "/UARTbuf_0.dbg");
    // Each line is the measured value, the expected value and the error. For example, 0x0406 =
    // 1030 against 0x03E8 = 1000 is 3.0 %, and 0x050D = 1293 against 0x04E2 = 1250 is 43/1250 =
    // 3.44 %.
    EXPECT_TRUE(first.startsWith("voltage: 20\n80 04 06, 03 E8, Err: 3.0000\n"
                                 "81 05 0D, 04 E2, Err: 3.4400\n"))
        << first.toStdString();
    // Eight measured records, then eight further ones.
    EXPECT_EQ(first.count('\n'), 1 + 16);
    EXPECT_TRUE(first.endsWith("0F 20 00\n"));
    const QByteArray second =
        f.dir.read(QDir(f.dir.path()).relativeFilePath(debug) + "/UARTbuf_1.dbg");
    EXPECT_TRUE(second.startsWith("voltage: 21\n80 03 E8, 03 E8, Err: 0.0000\n"));
}

TEST(UartCalibration, AttemptsRunningOutEndNGWithTheBestSettingWritten)
{
    CalibrationFixture f;
    // Voltages 0x22 (3 % off) and 0x24 (9 % off), two attempts, no tolerance.
    f.patchCalibration({{944, 0x22}, {945, 0x24}, {995, 2}, {996, 0}, {997, 0}});
    EXPECT_EQ(f.run(), UartCalibration::Ending::NG);
    EXPECT_EQ(f.view.errors, QStringList{"0: Calibration NG"});
    // The second attempt was worse: the first one's voltage stays.
    EXPECT_EQ(f.result, (CalibrationResult{0x22, 0x22, 0x80, 0x40, 0x00, 0, 0, 0x55}));
    // Only the first attempt's voltage reaches flash, since the second one was worse.
    EXPECT_EQ(quint8(f.bridge().flash(1000, 1)[0]), 0x22);

    f.prompts.messages.clear();
    // The same NG ending becomes the prompt when the run goes through RunUartCalibration.
    UartCalibration(f.station, f.view).RunUartCalibration(0);
    EXPECT_EQ(f.prompts.messages, QStringList{"Device 1 UART Calibration NG"});
}

TEST(UartCalibration, StopsOnRefusedParametersAndMissingFiles)
{
    const struct {
        const char *name;
        std::initializer_list<std::pair<int, quint8>> patch;
    } refused[] = {
        {"nine measured", {{992, 9}}},
        {"zero expected", {{960, 0}, {961, 0}}},
        {"seventeen attempts", {{995, 17}}},
    };
    // Each refused parameter set stops the run before anything is written to flash.
    for (const auto &c : refused) {
        CalibrationFixture f;
        f.patchCalibration(c.patch);
        EXPECT_EQ(f.run(), UartCalibration::Ending::Failed) << c.name;
        EXPECT_TRUE(f.memoHas("Calibration error, process stop")) << c.name;
        EXPECT_EQ(f.flashWrites(), 0) << c.name;
    }

    CalibrationFixture missing;
    QFile::remove(missing.dir.file("Data/UART/uart_i2c_bridge.bin"));
    UartCalibration(missing.station, missing.view).RunUartCalibration(0);
    EXPECT_EQ(missing.view.errors, QStringList{"0: uart_i2c_bridge.bin not found"});
    EXPECT_EQ(missing.prompts.messages,
              QStringList{"Device 1 UART Calibration fail, device may not connected"});

    CalibrationFixture big;
    // 15.5K is 15.5 * 1024 = 15872 bytes, so one byte more is refused.
    big.writeUart("uart_clk_cal.bin", QByteArray(15873, '\0'));
    EXPECT_EQ(big.run(), UartCalibration::Ending::Failed);
    EXPECT_TRUE(big.memoHas("uart_clk_cal.bin size is over 15.5K"));
}

TEST(UartCalibration, AModuleThatNeverAnswersEndsTheAttempt)
{
    CalibrationFixture f;
    // Silent from the first record on: the image's eight blocks read 65 reports each.
    emulator::Faults faults;
    // 8 blocks of 65 reports make 520 reads, so the module goes silent at the first read of the
    // records.
    faults.silentFromRead = 8 * 65 + 1;
    f.bridge().setFaults(faults);
    EXPECT_EQ(f.run(), UartCalibration::Ending::Failed);
    EXPECT_TRUE(f.memoHas("2: Calibration"));
    EXPECT_TRUE(f.memoHas("Read Time Out"));
    EXPECT_TRUE(f.memoHas("Calibration error, process stop"));
    EXPECT_TRUE(f.memoHas("2: Calibration")) << f.station.log.lines().join('\n').toStdString();
}

TEST(UartCalibration, WithoutTheDeviceNothingIsSent)
{
    CalibrationFixture f;
    f.station.Devices.releaseAll();
    RecordingView view;
    // A separate view is used, and the missing device is caught before any frame is sent.
    UartCalibration(f.station, view).RunUartCalibration(0);
    EXPECT_EQ(f.prompts.messages, QStringList{"Device 1 not exist"});
    EXPECT_TRUE(f.sent().isEmpty());
}

TEST(UartCalibration, AFailedRecordReadIsToldAndReadAgain)
{
    CalibrationFixture f;
    // One read of the records fails.
    emulator::Faults faults;
    // Fails one read of the first attempt's records. The run still completes, and only one failure
    // is logged.
    faults.failReadAt = FailedRecordRead;
    f.bridge().setFaults(faults);
    EXPECT_EQ(f.run(), UartCalibration::Ending::Complete);
    EXPECT_EQ(f.station.log.lines().filter(QStringLiteral("Read File fail")).size(), 1);
    EXPECT_FALSE(f.memoHas("Calibration error, process stop"));
}
