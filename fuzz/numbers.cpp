// Numbers as profiles, edits and INI files hold them: the integer and real
// parses over any text, and every real the formatter writes reading back.

#include "fuzz/fuzzing.h"
#include "platform/numtext.h"

#include <cmath>
#include <cstring>
using namespace qvx::platform;

using namespace qvx;

namespace {

void checkInteger(const QString &text)
{
    const std::optional<int32_t> v = tryParseInt(text);
    if (!v)
        return;
    FUZZ_CHECK(tryParseInt(QString::number(*v)) == v);
    FUZZ_CHECK(tryParseInt(QStringLiteral("$") + QString::number(uint32_t(*v), 16)) == v);
}

// Fifteen significant digits: the text reads back within half a unit of the
// fifteenth digit, and formatting that value again gives the same text.
void checkFormat(double v)
{
    const QString text = formatReal(v);
    const std::optional<double> back = tryParseReal(text);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(std::fabs(*back - v) <= std::fabs(v) * 1e-14);
    FUZZ_CHECK(formatReal(*back) == text);
}

void checkReal(const QString &text)
{
    const std::optional<double> v = tryParseReal(text);
    if (!v)
        return;
    FUZZ_CHECK(std::isfinite(*v));
    checkFormat(*v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(qvxfuzz::bytes(data, size));
    checkInteger(text);
    checkReal(text);
    // The same bytes as a double of any value, and as the 32-bit real a profile holds.
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (std::isfinite(d))
            checkFormat(d);
        float f;
        std::memcpy(&f, data, sizeof f);
        if (std::isfinite(f))
            checkFormat(double(f));
    }
    return 0;
}
