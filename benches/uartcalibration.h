#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace qvx::bridge {
class Link;
}
namespace qvx::profiles {
class PanelCfg;
}
namespace qvx::station {
class Station;
class RunView;
} // namespace qvx::station

namespace qvx::benches {

// The parameter block of the clock calibration image (bytes 944 to 1023).
struct CalibrationParams {
    static constexpr int ImageLimit = 15872; // either image, 15.5 KB
    static constexpr int BufferSize = 16384; // what an image is read into, zero-filled
    static constexpr int MaxMeasured = 8;    // the size of the two tables
    static constexpr int MaxAttempts = 16;   // the size of the voltage table
    static constexpr int VoltageAt = 944;
    static constexpr int ExpectedAt = 960;
    static constexpr int SettingAt = 976;
    static constexpr int MeasuredAt = 992;
    static constexpr int FurtherAt = 993;
    static constexpr int WriteCountAt = 994;
    static constexpr int AttemptsAt = 995;
    static constexpr int TolerancePercentAt = 996;
    static constexpr int ToleranceTenthsAt = 997;
    static constexpr int AttemptVoltageAt = 1000; // and 1001
    static constexpr int I2CAddrAt = 1007;
    static constexpr int MajorAt = 1021;
    static constexpr int MinorAt = 1023;

    std::array<quint8, 16> voltage{};
    std::array<quint16, MaxMeasured> expected{};
    std::array<std::array<quint8, 2>, MaxMeasured> setting{};
    int measured = 0; // N1
    int further = 0;  // N2: further records per measured one
    quint8 writeCount = 0;
    int attempts = 0;
    int toleranceTenths = 0; // of a percent
    char major = 0;
    char minor = 0;
};

// The block of an image (shorter images read as zero-filled). nullopt and
// *why when the block cannot be used: more measured records than its
// tables hold, an expected value of zero, more attempts than voltages.
std::optional<CalibrationParams> parseCalibrationParams(QByteArrayView image, QString *why);

// One measurement's error, |measured - expected| x 100 / expected, kept as
// the exact fraction so that comparisons are exact.
struct CalibrationError {
    qint64 num = 100;
    qint64 den = 1;
    float value() const { return float(double(num) / double(den)); }
    bool operator<(const CalibrationError &o) const { return num * o.den < o.num * den; }
};

using CalibrationRecord = std::array<quint8, 8>;

// What one attempt's measured records give.
struct AttemptErrors {
    std::array<CalibrationError, CalibrationParams::MaxMeasured> errors{};
    int best = -1; // the first index of the smallest error below 100 %; -1 none
    CalibrationError minimum;
};
AttemptErrors evaluateRecords(const CalibrationParams &params,
                              const QList<CalibrationRecord> &records);
bool withinTolerance(const CalibrationError &error, const CalibrationParams &params);

// The eight result bytes: voltage twice, the record's setting byte, the
// setting pair, two zeros, the I2C address.
using CalibrationResult = std::array<quint8, 8>;
constexpr int BridgeResultAt = 1000;
// Into the bridge image at 1000..1007, and into the panel configuration.
void applyCalibrationResult(const CalibrationResult &result, QByteArray &bridgeImage,
                            profiles::PanelCfg &cfg);

// The dump of one attempt ("UARTbuf_%d.dbg").
QByteArray attemptDump(quint8 voltage, const CalibrationParams &params,
                       const QList<CalibrationRecord> &records, const AttemptErrors &errors);

// The UART clock calibration of a module: the calibration image with one
// voltage setting after another until the module's measurements are within
// tolerance, then the UART-to-I2C bridge image with the best setting.
class UartCalibration {
public:
    static constexpr int RecordStrays = 1000;

    enum class Ending { Failed, NG, Complete };
    // What RunUartClockCalibration returns besides a + 2.
    static constexpr int Stop = 0;
    static constexpr int Success = 1;

    UartCalibration(station::Station &station, station::RunView &view)
        : m_station(station), m_view(view)
    {
    }

    // The whole calibration of the module in slot, with the window's part.
    void RunUartCalibration(int slot);
    // The attempts, then the bridge image.
    Ending CalibrateUart(bridge::Link *dev, int slot);
    // One attempt: Stop, Success, or attempt + 2 when out of tolerance.
    int RunUartClockCalibration(bridge::Link *dev, int slot);

    const CalibrationResult &result() const { return m_result; }

private:
    // Memo and run log.
    void say(const QString &text);
    // The slot's error box and the run log.
    void sayInBox(int slot, const QString &text);
    std::optional<QByteArray> readImage(const QString &path);
    bool readRecord(bridge::Link &dev, CalibrationRecord &record);

    station::Station &m_station;
    station::RunView &m_view;
    CalibrationResult m_result{};
    int m_attempt = 0;
    int m_attempts = 0; // the most, as the image's parameter block gives it
    CalibrationError m_best;
};

} // namespace qvx::benches
