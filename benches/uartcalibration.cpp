/*
 * Runs the UART clock calibration of the module in one slot. RunUartCalibration claims the
 * station's busy scope and the device, then CalibrateUart repeats RunUartClockCalibration once per
 * attempt and finally flashes the bridge image carrying the best setting found. Each attempt reads
 * the calibration image, parses its parameter block, patches in that attempt's voltage and the
 * profile's I2C address, flashes it, triggers the module's writes, reads back its records and
 * scores them with evaluateRecords. The attempt counter, the attempt limit, the best error and the
 * result bytes persist between attempts. CalibrateUart resets them before the first attempt, so
 * RunUartClockCalibration relies on being driven from there.
 */
#include "benches/uartcalibration.h"

#include "benches/deviceuse.h"
#include "bridge/link.h"
#include "platform/clock.h"
#include "platform/datafile.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/station.h"

#include <QFile>
#include <cstdlib>

namespace qvx::benches {

using bridge::Link;
using bridge::Report;

namespace {
const QString CalibrationFile = QStringLiteral("uart_clk_cal.bin");
const QString BridgeFile = QStringLiteral("uart_i2c_bridge.bin");
constexpr int Equals = 29;
constexpr quint8 WriteValue = 0x88;
// The repeated register write names no register the calibration gives.
constexpr quint8 WriteRegister = 0x00;

// Offsets at or past the end read as 0, so a short image parses exactly as if it were zero-filled.
quint8 at(QByteArrayView image, int offset)
{
    return offset < image.size() ? quint8(image[offset]) : 0;
}
} // namespace

// Every field is read first and only then checked. For example, tolerance bytes 2 and 5 give
// toleranceTenths 25, which is 2.5 %.
std::optional<CalibrationParams> parseCalibrationParams(QByteArrayView image, QString *why)
{
    using P = CalibrationParams;
    P p;
    for (int a = 0; a < int(p.voltage.size()); ++a)
        p.voltage[size_t(a)] = at(image, P::VoltageAt + a);
    for (int i = 0; i < P::MaxMeasured; ++i) {
        // The expected values are big-endian pairs: bytes 0x01 0xF4 give 500.
        p.expected[size_t(i)] =
            quint16(at(image, P::ExpectedAt + 2 * i) << 8 | at(image, P::ExpectedAt + 2 * i + 1));
        p.setting[size_t(i)] = {at(image, P::SettingAt + 2 * i),
                                at(image, P::SettingAt + 2 * i + 1)};
    }
    p.measured = at(image, P::MeasuredAt);
    p.further = at(image, P::FurtherAt);
    p.writeCount = at(image, P::WriteCountAt);
    p.attempts = at(image, P::AttemptsAt);
    p.toleranceTenths = 10 * at(image, P::TolerancePercentAt) + at(image, P::ToleranceTenthsAt);
    p.major = char(at(image, P::MajorAt));
    p.minor = char(at(image, P::MinorAt));

    QString problem;
    // The measured count is checked before the loop below, so that loop never indexes past the
    // eight-entry expected table.
    if (p.measured > P::MaxMeasured)
        problem =
            QStringLiteral("%1 measured records, at most %2").arg(p.measured).arg(P::MaxMeasured);
    else if (p.attempts > P::MaxAttempts)
        problem = QStringLiteral("%1 attempts, at most %2").arg(p.attempts).arg(P::MaxAttempts);
    // Only the first `measured` expected values must be nonzero, because evaluateRecords divides
    // by just those.
    for (int i = 0; problem.isEmpty() && i < p.measured; ++i) {
        if (p.expected[size_t(i)] == 0)
            problem = QStringLiteral("expected value %1 is 0").arg(i);
    }
    if (problem.isEmpty())
        return p;
    if (why)
        *why = QStringLiteral("Calibration parameters out of range: ") + problem;
    return std::nullopt;
}

// Each record's bytes 1 and 2 are a big-endian measurement. Records beyond `measured` are not
// scored, and unscored entries keep the default 100/1. `minimum` also starts at 100/1, so an error
// of 100 % or more never becomes best and `best` stays -1.
AttemptErrors evaluateRecords(const CalibrationParams &params,
                              const QList<CalibrationRecord> &records)
{
    AttemptErrors out;
    for (int i = 0; i < params.measured && i < records.size(); ++i) {
        const auto &r = records[i];
        const int measured = r[1] << 8 | r[2];
        const int expected = params.expected[size_t(i)];
        CalibrationError &e = out.errors[size_t(i)];
        // The error is kept as a fraction, not divided: measured 510 against expected 500 gives
        // 1000/500, which is 2 %.
        e = {qint64(std::abs(measured - expected)) * 100, expected};
        // Only a strictly smaller error replaces the one found first.
        if (e < out.minimum) {
            out.minimum = e;
            out.best = i;
        }
    }
    return out;
}

// With toleranceTenths 25, an error of 1000/500 gives 10000 < 12500, so it is within tolerance. An
// error of exactly 2.5 % is not.
bool withinTolerance(const CalibrationError &error, const CalibrationParams &params)
{
    // error < tenths / 10, without rounding.
    return error.num * 10 < qint64(params.toleranceTenths) * error.den;
}

void applyCalibrationResult(const CalibrationResult &result, QByteArray &bridgeImage,
                            profiles::PanelCfg &cfg)
{
    // The image is grown with zeros so that the eight-byte copy at BridgeResultAt stays inside it.
    if (bridgeImage.size() < BridgeResultAt + int(result.size()))
        bridgeImage.resize(BridgeResultAt + int(result.size()), '\0');
    std::copy(result.begin(), result.end(), bridgeImage.begin() + BridgeResultAt);
    using profiles::CfgAt::UartCal;
    cfg.setByte(UartCal, result[0]);
    cfg.setByte(UartCal + 1, result[1]);
    cfg.setByte(UartCal + 2, result[2]);
    // Result bytes 3 and 4 go in as a big-endian value: 0x12 and 0x34 give 0x1234.
    cfg.setU16(profiles::CfgAt::UartCal16, quint16(result[3] * 256 + result[4]));
}

// Writes one line per record read. Only the first `measured` lines also carry the expected pair
// and the error in percent; the further records show raw bytes only.
QByteArray attemptDump(quint8 voltage, const CalibrationParams &params,
                       const QList<CalibrationRecord> &records, const AttemptErrors &errors)
{
    QString out = QString::asprintf("voltage: %02x\n", voltage);
    for (int i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        if (i < params.measured) {
            const quint16 e = params.expected[size_t(i)];
            out += QString::asprintf("%02X %02X %02X, %02X %02X, Err: %.04f\n", r[0], r[1], r[2],
                                     e >> 8, e & 0xFF, double(errors.errors[size_t(i)].value()));
        } else {
            out += QString::asprintf("%02X %02X %02X\n", r[0], r[1], r[2]);
        }
    }
    return out.toLatin1();
}

void UartCalibration::say(const QString &text)
{
    m_station.log.addAndLog(text);
}

void UartCalibration::sayInBox(int slot, const QString &text)
{
    m_view.showDeviceError(slot, text);
    m_station.log.WriteLog(text);
}

std::optional<QByteArray> UartCalibration::readImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit tells an oversized file.
    return file.read(CalibrationParams::ImageLimit + 1);
}

void UartCalibration::RunUartCalibration(int slot)
{
    // If another run holds the station, this returns at once with no message.
    const auto scope = m_station.busy.enter();
    if (!scope)
        return;
    auto &log = m_station.log;
    log.WriteLog(QStringLiteral("Begin UART Calibration"));
    const auto dev = m_station.Devices.device(slot);
    // The slot is marked as starting before the device is checked, so even a missing device gets
    // that call.
    m_view.slotStarting(slot);
    if (!dev) {
        const QString text = QStringLiteral("Device %1 not exist").arg(slot + 1);
        m_station.prompts.message(text);
        log.WriteLog(text);
        return;
    }
    const DeviceUse use(dev, slot, QStringLiteral("the UART calibration"), log);
    if (!use)
        return;
    m_station.registers.SetI2CAddress(use.get());
    m_view.runStarting();
    // The window's controls come back on every way out.
    const std::unique_ptr<UartCalibration, void (*)(UartCalibration *)> restore(
        this, [](UartCalibration *c) { c->m_view.runEnded(); });
    m_view.clearCanvas(slot);
    m_view.showProgress(slot, true);
    const Ending ending = CalibrateUart(use.get(), slot);
    QString text;
    switch (ending) {
    case Ending::Complete:
        text = QStringLiteral("Device %1 UART Calibration complete");
        break;
    case Ending::NG:
        text = QStringLiteral("Device %1 UART Calibration NG");
        break;
    case Ending::Failed:
        text = QStringLiteral("Device %1 UART Calibration fail, device may not connected");
        break;
    }
    // Every text above has a %1, which this fills with the 1-based slot number.
    text = text.arg(slot + 1);
    m_station.prompts.messageTitled(QStringLiteral("Inform"), text);
    log.WriteLog(text);
    // Every path that showed the progress at the earlier call reaches this line, so the progress
    // is always turned off again.
    m_view.showProgress(slot, false);
}

UartCalibration::Ending UartCalibration::CalibrateUart(Link *dev, int slot)
{
    m_view.selectFirmwareFiles();
    m_result = {};
    // The bridge image is looked up before any attempt, so a missing bridge image fails before
    // anything is flashed.
    const QString bridgePath = platform::findDataFile(m_station.paths.UartDir, BridgeFile);
    if (bridgePath.isEmpty()) {
        m_view.showDeviceError(slot, BridgeFile + QStringLiteral(" not found"));
        return Ending::Failed;
    }
    // Clears the state the attempts share; m_attempts is set again by each attempt from the image.
    m_attempt = 0;
    m_best = {};
    bool ng = false;
    // A step of attempt + 2 is at least 2, so it is neither Stop nor Success and counts as a
    // retry. With attempts 3, attempts 0, 1 and 2 run and then the result is NG.
    for (;;) {
        const int step = RunUartClockCalibration(dev, slot);
        if (step == Stop) {
            say(QStringLiteral("Calibration error, process stop"));
            return Ending::Failed;
        }
        if (step == Success) {
            m_station.log.WriteLog(QStringLiteral("Calibration success"));
            break;
        }
        if (++m_attempt >= m_attempts) {
            sayInBox(slot, QStringLiteral("Calibration NG"));
            ng = true;
            break;
        }
    }

    // The bridge image is read again here, after the attempts, and checked against the same size
    // limit.
    auto image = readImage(bridgePath);
    if (!image) {
        m_view.showDeviceError(slot, BridgeFile + QStringLiteral(" not found"));
        return Ending::Failed;
    }
    if (image->size() > CalibrationParams::ImageLimit) {
        say(BridgeFile + QStringLiteral(" is over 15.5K"));
        return Ending::Failed;
    }
    const auto length = int(image->size());
    // Padding to BufferSize makes the result offsets exist, while `length` keeps the file's own
    // size for the flash write.
    image->resize(CalibrationParams::BufferSize, '\0');
    auto &cfg = m_station.profile.PanelCfg;
    // Bytes 5 and 6 are still the zeros of the reset. If no attempt set a best, bytes 0 to 4 are
    // zeros too.
    m_result[7] = cfg.I2CAddr();
    applyCalibrationResult(m_result, *image, cfg);

    say(QStringLiteral("3: Write ") + BridgeFile);
    const bool written = m_station.flash.BridgeWriteFlash(dev, *image, slot, 0, length);
    say(QStringLiteral("Write ") + BridgeFile +
        (written ? QStringLiteral(" Success!") : QStringLiteral(" Fail!")));
    if (!written)
        return Ending::Failed;
    // The best setting found is written either way, but out of tolerance stays NG.
    return ng ? Ending::NG : Ending::Complete;
}

bool UartCalibration::readRecord(Link &dev, CalibrationRecord &record)
{
    // Stale reports are drained before the request, so none of them is taken as the answer.
    dev.drain();
    if (!dev.write(bridge::makeReport(bridge::Cmd::IspStatusI2C, {0x08, 0x00}))) {
        say(QStringLiteral("Write 0x31 read command fail"));
        return false;
    }
    bridge::WaitLimits limits{RecordStrays};
    limits.kind = bridge::AnswerKind::Raw;
    // The error pattern is just another report before the acknowledge.
    limits.errorEnds = false;
    // Up to RecordStrays stray reports may come before the record, so the timeout allows one
    // report time for each of them plus two.
    limits.timeoutMs = (RecordStrays + 2) * Link::ReportTimeoutMs;
    // A failed read is told and read again, within the same bounds.
    limits.readFailed = [this] { say(QStringLiteral("Read File fail")); };
    const auto status = bridge::ReadAnswer(dev, record.data(), int(record.size()), limits);
    return m_station.log.say(bridge::answered(status, QStringLiteral("Read File fail"),
                                              QStringLiteral("Read Time Out"),
                                              QStringLiteral("Read Time Out")));
}

int UartCalibration::RunUartClockCalibration(Link *dev, int slot)
{
    const QString uartDir = m_station.paths.UartDir;
    const QString calibrationPath = platform::findDataFile(uartDir, CalibrationFile);
    const QString bridgePath = platform::findDataFile(uartDir, BridgeFile);
    // Both images must exist on every attempt, even though only the calibration image is used
    // here.
    for (const auto &[path, name] :
         {std::pair{calibrationPath, CalibrationFile}, std::pair{bridgePath, BridgeFile}}) {
        if (path.isEmpty()) {
            sayInBox(slot, name + QStringLiteral(" not found"));
            return Stop;
        }
    }
    auto image = readImage(calibrationPath);
    if (!image) {
        sayInBox(slot, CalibrationFile + QStringLiteral(" not found"));
        return Stop;
    }
    if (image->size() > CalibrationParams::ImageLimit) {
        say(CalibrationFile + QStringLiteral(" size is over 15.5K"));
        return Stop;
    }
    const auto length = int(image->size());
    // Zero padding lets the patches at fixed offsets up to 1023 land even in a short file. The
    // flash write below still covers only `length` bytes.
    image->resize(CalibrationParams::BufferSize, '\0');
    QString why;
    const auto params = parseCalibrationParams(*image, &why);
    auto &log = m_station.log;
    if (params)
        log.WriteLog(QString::asprintf("%s ver %c.%c", qPrintable(CalibrationFile), params->major,
                                       params->minor));
    if (!params) {
        say(why);
        return Stop;
    }
    m_attempts = params->attempts;
    // m_attempt stays below m_attempts, which is at most MaxAttempts (16), so this index stays
    // inside the voltage table.
    const quint8 voltage = params->voltage[size_t(m_attempt)];
    (*image)[CalibrationParams::AttemptVoltageAt] = char(voltage);
    (*image)[CalibrationParams::AttemptVoltageAt + 1] = char(voltage);
    (*image)[CalibrationParams::I2CAddrAt] = char(m_station.profile.PanelCfg.I2CAddr());

    const QString rule(Equals, QLatin1Char('='));
    log.add(rule);
    log.add(QStringLiteral("Device[%1] UART Calibration").arg(slot + 1));
    log.add(rule);
    say(QStringLiteral("1: Write ") + CalibrationFile);
    if (!m_station.flash.BridgeWriteFlash(dev, *image, slot, 0, length)) {
        say(QStringLiteral("Write ") + CalibrationFile + QStringLiteral(" Fail!"));
        return Stop;
    }
    log.WriteLog(QStringLiteral("Write ") + CalibrationFile + QStringLiteral(" Success!"));
    say(QStringLiteral("2: Calibration"));
    if (!m_station.registers.ResetDevice(dev))
        return Stop;

    auto exchange = dev->exchange();
    if (!dev->write(bridge::makeReport(bridge::Cmd::SetTarget, {0x00}))) {
        say(QStringLiteral("Set I2C address command fail"));
        return Stop;
    }
    // Measured 4 and further 3 give 12 register writes here; the loop below then reads 4 + 12 = 16
    // records.
    const int further = params->measured * params->further;
    for (int i = 0; i < further; ++i) {
        if (!dev->write(bridge::makeReport(
                bridge::Cmd::WriteRegs, {params->writeCount, WriteRegister, WriteValue, 0x00}))) {
            say(QStringLiteral("Set I2C address 0x00 fail"));
            return Stop;
        }
        m_station.clock.sleepMs(1);
    }
    m_station.registers.SetI2CAddress(dev);

    QList<CalibrationRecord> records;
    for (int k = 0; k < params->measured + further; ++k) {
        CalibrationRecord record{};
        if (!readRecord(*dev, record))
            return Stop;
        records << record;
    }
    const AttemptErrors errors = evaluateRecords(*params, records);
    // Only a strictly smaller error than every earlier attempt replaces the result, and only when
    // some record scored below 100 %.
    if (errors.best >= 0 && errors.minimum < m_best) {
        const auto &setting = params->setting[size_t(errors.best)];
        m_result[0] = voltage;
        m_result[1] = voltage;
        // The setting byte comes from byte 0 of the best record itself; the setting pair comes
        // from the parameter table.
        m_result[2] = records[errors.best][0];
        m_result[3] = setting[0];
        m_result[4] = setting[1];
        m_best = errors.minimum;
    }
    // Each attempt has its own dump file, numbered by attempt. A failed write is only logged and
    // does not stop the calibration.
    const QString dumpPath =
        m_station.paths.DebugDir + QStringLiteral("/UARTbuf_%1.dbg").arg(m_attempt);
    if (const QString error =
            platform::writeWholeFile(dumpPath, attemptDump(voltage, *params, records, errors));
        !error.isEmpty())
        log.add(error);

    // The message names the next voltage in the image's table. The return value, m_attempt + 2 (2
    // for the first attempt), cannot equal Stop or Success.
    if (!withinTolerance(errors.minimum, *params)) {
        say(QString::asprintf("minError: %.02f, redo %02x Calibration",
                              double(errors.minimum.value()),
                              quint8((*image)[CalibrationParams::VoltageAt + m_attempt + 1])));
        return m_attempt + 2;
    }
    return Success;
}

} // namespace qvx::benches
