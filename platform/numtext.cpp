/*
 * Converts between the station's number texts and numbers. tryParseInt scans integers by hand;
 * tryParseReal screens the characters and leaves the rest to the C locale; formatReal builds a
 * general-format text from a 15-digit scientific rendering. parseInt and parseReal throw
 * StationError where the try versions give nothing.
 */
#include "platform/numtext.h"

#include "platform/error.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

namespace qvx::platform {

std::optional<int32_t> tryParseInt(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    // Only spaces are skipped, not tabs, and trailing spaces make the text invalid.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    // The prefix comes after the sign, so "-$10" gives -16.
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits, is refused.
    if (i >= n)
        return std::nullopt;

    if (hex) {
        uint32_t v = 0;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            int d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return std::nullopt;
            // Digits beyond eight shift the high ones out: "$123456789" gives 0x23456789.
            v = (v << 4) | uint32_t(d);
        }
        if (negative)
            v = 0u - v;
        return int32_t(v);
    }

    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // Allowing INT32_MAX + 1 lets "-2147483648" through; the range check below still refuses
        // it unsigned. Stopping here also keeps v from overflowing on a long run of digits.
        if (v > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return int32_t(v);
}

int32_t parseInt(const QString &text)
{
    if (auto v = tryParseInt(text))
        return *v;
    throw StationError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

std::optional<double> tryParseReal(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || u == u'.' || u == u'+' || u == u'-' ||
                        u == u'e' || u == u'E';
        if (!ok)
            return std::nullopt; // no "inf", "nan" or hexadecimal forms
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // A value beyond the double range, such as "1e999", is refused.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double parseReal(const QString &text)
{
    if (auto v = tryParseReal(text))
        return *v;
    throw StationError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

QString formatReal(double value)
{
    // Negative zero compares equal too and also gives "0".
    if (value == 0.0)
        return QStringLiteral("0");
    // Digits and exponent at 15 significant digits, "." whatever the C locale says.
    QString s = QString::number(value, 'e', 14);
    bool fits = false;
    // At 15 digits, the largest doubles round up past the double range, so the check fails for
    // them.
    QLocale::c().toDouble(s, &fits);
    if (!fits && std::isfinite(value)) {
        // Rounded up, the largest doubles would read back as infinite: their
        // digits are cut off instead.
        s = QString::number(value, 'e', 16);
        const int e = int(s.indexOf(QLatin1Char('e')));
        // Drops the last two of 17 digits, leaving 15 cut rather than rounded:
        // "1.7976931348623157e+308" becomes "1.79769313486231e+308".
        s.remove(e - 2, 2);
    }
    const int e = int(s.indexOf(QLatin1Char('e')));
    const int exponent = s.mid(e + 1).toInt();
    QString mantissa = s.left(e);
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative)
        mantissa.remove(0, 1);
    QString digits = mantissa;
    digits.remove(QLatin1Char('.'));
    // Trailing zeros go, so "8.50000000000000" leaves the digits "85".
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out;
    // 1e-6 has exponent -6 and digits "1", giving "1E-6"; 1.5e20 gives "1.5E20".
    if (exponent >= 15 || std::fabs(value) < 0.00001) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        // 0.0125 has exponent -2 and digits "125", giving "0.0125".
        out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else {
        const int intDigits = exponent + 1;
        // 1200 has digits "12" and four integer digits, giving "1200"; 8.5 has one integer digit,
        // giving "8.5".
        if (digits.size() <= intDigits) {
            out = digits + QString(intDigits - int(digits.size()), QLatin1Char('0'));
        } else {
            out = digits.left(intDigits) + QLatin1Char('.') + digits.mid(intDigits);
        }
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace qvx::platform
