/*
 * Checks withFilterSuffix: a file name with no extension gets the first pattern's extension from
 * the save filter. An existing extension stays, even one the filter lacks. A dot in a folder name
 * does not count, and a '*' filter or an empty path adds nothing.
 */
#include "platform/prompts.h"

#include <gtest/gtest.h>

using qvx::platform::withFilterSuffix;

TEST(SaveSuffix, ANameWithoutExtensionGetsTheFiltersFirst)
{
    const struct {
        const char *path, *filter, *expected;
    } cases[] = {
        {"/d/report", "Text files (*.txt *.TXT)", "/d/report.txt"},
        {"/d/report.TXT", "Text files (*.txt *.TXT)", "/d/report.TXT"},
        {"/d/report.log", "Text files (*.txt *.TXT)", "/d/report.log"},
        {"/d/lot.v2/counts", "COUNT files (*.cnt *.CNT)", "/d/lot.v2/counts.cnt"},
        {"/d/book", "Excle files (*.xlsx *.XLSX)", "/d/book.xlsx"},
        {"/d/any", "All files (*)", "/d/any"},
        {"", "Text files (*.txt)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withFilterSuffix(c.path, c.filter), c.expected) << c.path;
}
