// The UART calibration's reading of its image's parameter block and of the
// module's records: the first 80 bytes are the block (image bytes 944 to
// 1023), the rest the records, eight bytes each.

#include "benches/uartcalibration.h"

#include "fuzz/fuzzing.h"

#include <cstdlib>

using namespace qvx;
using namespace qvx::benches;

namespace {
// The 80 input bytes go into a zeroed buffer of BufferSize starting at this offset, so a shorter
// input leaves the rest of the block zero.
constexpr int BlockAt = CalibrationParams::VoltageAt;
constexpr int BlockSize = 80;
constexpr int RecordSize = 8;
// At most 64 records are read however long the input is; bytes past them, and a trailing part
// shorter than 8 bytes, are ignored.
constexpr int MaxRecords = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = qvxfuzz::bytes(data, size);
    QByteArray image(CalibrationParams::BufferSize, '\0');
    const QByteArray block = input.left(BlockSize);
    image.replace(BlockAt, block.size(), block);
    QString why;
    const auto params = parseCalibrationParams(image, &why);
    const auto byte = [&](int at) { return uint8_t(image[at]); };
    // The outcome the parser must reach, worked out apart from it: the measured count and the
    // attempts within their maxima, and each of the first measured expected values (two bytes
    // each) not zero.
    bool usable = byte(CalibrationParams::MeasuredAt) <= CalibrationParams::MaxMeasured &&
                  byte(CalibrationParams::AttemptsAt) <= CalibrationParams::MaxAttempts;
    for (int i = 0; usable && i < byte(CalibrationParams::MeasuredAt); ++i)
        usable = (byte(CalibrationParams::ExpectedAt + 2 * i) |
                  byte(CalibrationParams::ExpectedAt + 2 * i + 1)) != 0;
    FUZZ_CHECK(params.has_value() == usable);
    FUZZ_CHECK(params || !why.isEmpty());
    if (!params)
        return 0;

    QList<CalibrationRecord> records;
    for (int at = BlockSize; at + RecordSize <= input.size() && records.size() < MaxRecords;
         at += RecordSize) {
        CalibrationRecord r{};
        std::copy_n(input.constData() + at, RecordSize, r.begin());
        records << r;
    }
    const AttemptErrors errors = evaluateRecords(*params, records);
    // Only records that exist are compared: with 5 measured and 3 records, 3 errors are checked.
    const int measured = std::min<int>(params->measured, int(records.size()));
    // best is -1 when no attempt was picked, otherwise an index below the compared count, so with
    // no records it must be -1.
    FUZZ_CHECK(errors.best >= -1 && errors.best < std::max(measured, 0));
    FUZZ_CHECK((errors.best >= 0) == (errors.minimum < CalibrationError{}));
    for (int i = 0; i < measured; ++i) {
        const auto &e = errors.errors[size_t(i)];
        // The record's value is its bytes 1 and 2, big-endian; the error is kept as the exact
        // fraction |value - expected| * 100 / expected, e.g. value 1010 against 1000 gives
        // 1000/1000, that is 1 percent.
        const int value = records[i][1] << 8 | records[i][2];
        const int expected = params->expected[size_t(i)];
        FUZZ_CHECK(e.den == expected && e.num == qint64(std::abs(value - expected)) * 100);
        if (errors.best >= 0) {
            FUZZ_CHECK(!(e < errors.minimum));
            // The first of equal errors wins.
            if (i < errors.best)
                FUZZ_CHECK(errors.minimum < e);
        }
    }
    // The exact decision agrees with the real numbers away from the border.
    const double error = double(errors.minimum.num) / double(errors.minimum.den);
    const double tolerance = params->toleranceTenths / 10.0;
    // Within 1e-6 of the tolerance the double may round to the other side, so only clear cases are
    // compared.
    if (std::abs(error - tolerance) > 1e-6)
        FUZZ_CHECK(withinTolerance(errors.minimum, *params) == (error < tolerance));

    const QByteArray dump = attemptDump(0x20, *params, records, errors);
    // The dump has one line of its own plus one per record read.
    FUZZ_CHECK(dump.count('\n') == 1 + records.size());
    return 0;
}
