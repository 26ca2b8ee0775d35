#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace qvx::platform {

// Numbers as the station reads and writes them in profiles, edits, INI files
// and version texts.
//
// Integers: leading spaces, an optional sign, then decimal digits or
// hexadecimal digits behind "$", "x" or "0x" (any case). Nothing may follow.
// Hexadecimal wraps at 32 bits ("$FFFFFFFF" is -1); a decimal value outside
// the 32-bit range is an error.
std::optional<int32_t> tryParseInt(const QString &text);
// As tryParseInt; throws StationError "'<text>' is not a valid integer value".
int32_t parseInt(const QString &text);

// Reals: "." or "," as the decimal point, an optional exponent, surrounding
// blanks allowed. Infinities and NaN are errors.
std::optional<double> tryParseReal(const QString &text);
// Throws StationError "'<text>' is not a valid floating point value".
double parseReal(const QString &text);

// General format with at most 15 significant digits and "." as the decimal
// point: 8.5 -> "8.5", 8 -> "8", 8.3f -> "8.30000019073486", 1e-6 -> "1E-6".
QString formatReal(double value);

} // namespace qvx::platform
