/*
 * Checks the text-to-number helpers. Integer parsing takes an optional sign, leading spaces and
 * several hex prefixes. Parse errors are thrown as StationError. Real parsing accepts a comma and
 * refuses non-finite values. Real formatting uses up to 15 significant digits, and its output
 * reads back to the same text.
 */
#include "platform/error.h"
#include "platform/numtext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
using namespace qvx::platform;

using namespace qvx;

TEST(NumText, IntegerSyntax)
{
    // Leading spaces are allowed but a tab or a trailing space is not. '$', 'x' and '0x', in
    // either case, mark hex after an optional sign.
    const struct {
        const char *text;
        // Hex keeps only the low 32 bits, so $FFFFFFFF reads -1 and $100000001 reads 1. Decimal
        // beyond INT32_MAX is refused.
        std::optional<int32_t> value;
    } cases[] = {
        {"12", 12},
        {"+12", 12},
        {"  12", 12},
        {"-1", -1},
        {"$1F", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"0X1F", 31},
        {"0x1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$100000001", 1},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", {}},
        {"", {}},
        {"$", {}},
        {"0x", {}},
        {"12 ", {}},
        {"1.0", {}},
        {" ", {}},
        {"\t12", {}},
        {"1e3", {}},
        {"--1", {}},
        {"$G", {}},
        {"0", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tryParseInt(QString::fromLatin1(c.text)), c.value) << c.text;
    // A byte field keeps the low bits.
    EXPECT_EQ(uint8_t(parseInt(QStringLiteral("-1"))), 255);
}

TEST(NumText, ErrorsCarryTheClassLibraryMessages)
{
    try {
        // parseInt throws instead of returning empty, so reaching FAIL means nothing was thrown.
        parseInt(QStringLiteral("12a"));
        FAIL();
    } catch (const StationError &e) {
        EXPECT_EQ(e.text(), "'12a' is not a valid integer value");
    }
    try {
        parseReal(QStringLiteral("nan"));
        FAIL();
    } catch (const StationError &e) {
        EXPECT_EQ(e.text(), "'nan' is not a valid floating point value");
    }
}

TEST(NumText, Reals)
{
    EXPECT_EQ(tryParseReal(QStringLiteral("8.5")), 8.5);
    // A comma is read as the decimal point, and spaces around the number are allowed.
    EXPECT_EQ(tryParseReal(QStringLiteral("8,5")), 8.5);
    EXPECT_EQ(tryParseReal(QStringLiteral(" 12 ")), 12.0);
    EXPECT_EQ(tryParseReal(QStringLiteral("1E-5")), 1e-5);
    // Non-finite text, trailing junk, an exponent past double's range and hex are all refused.
    for (const char *bad : {"nan", "inf", "-inf", "", "8.5x", "1e999", "0x10"})
        EXPECT_FALSE(tryParseReal(QString::fromLatin1(bad))) << bad;
}

TEST(NumText, RealsWrittenInGeneralFormat)
{
    const struct {
        // At most 15 significant digits, with trailing zeros dropped: 8.3f widens to
        // 8.3000001907348633, shown as 8.30000019073486. Exponent form uses E with no plus or
        // padding (1E-6, 1E15), while the 15-digit 123456789012345 stays plain.
        double value;
        const char *text;
    } cases[] = {
        {8.5, "8.5"},   {8.0, "8"},         {double(8.3f), "8.30000019073486"},
        {0.0, "0"},     {-12.25, "-12.25"}, {0.001, "0.001"},
        {1e-6, "1E-6"}, {1e15, "1E15"},     {123456789012345.0, "123456789012345"},
        {0.1, "0.1"},   {20.0, "20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatReal(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(NumText, RealsAtTheExtremesReadBackAsWritten)
{
    constexpr double max = std::numeric_limits<double>::max();
    // DBL_MIN's fifteenth digit is 0 and is dropped, which gives 2.2250738585072E-308.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        // Rounded to 15 digits these would pass the largest double.
        {max, "1.79769313486231E308"},
        {-max, "-1.79769313486231E308"},
        {std::nextafter(max, 0.0), "1.79769313486231E308"},
        {1.7976931348623e308, "1.7976931348623E308"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-324"},
        {double(std::numeric_limits<float>::max()), "3.40282346638529E38"},
        {double(-std::numeric_limits<float>::max()), "-3.40282346638529E38"},
    };
    for (const auto &c : cases) {
        const QString text = formatReal(c.value);
        EXPECT_EQ(text.toStdString(), c.text);
        const auto back = tryParseReal(text);
        ASSERT_TRUE(back) << c.text;
        // The value reads back within a relative 1e-14, and formats to the same text again, so a
        // saved extreme keeps its text through another save.
        EXPECT_LE(std::fabs(*back - c.value), std::fabs(c.value) * 1e-14) << c.text;
        EXPECT_EQ(formatReal(*back).toStdString(), text.toStdString());
    }
}
