/*
 * Checks plainFileName, which passes back any name that names no folder, including empty, '.' and
 * names with '..' inside, and throws StationError otherwise.
 */
#include "platform/datafile.h"
#include "platform/error.h"

#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;

TEST(PlainFileName, PathsAndParentAreRefused)
{
    for (const char *ok : {"fw.bin", "HV v1..2.bin", "", ".", "count range.cnt"})
        EXPECT_EQ(plainFileName(QString::fromUtf8(ok)), QString::fromUtf8(ok)) << ok;
    for (const char *bad :
         {"..", "../fw.bin", "sub/fw.bin", "/etc/passwd", "..\\fw.bin", "C:\\fw.bin"}) {
        EXPECT_FALSE(plainFileNameError(QString::fromUtf8(bad)).isEmpty()) << bad;
        EXPECT_THROW(plainFileName(QString::fromUtf8(bad)), StationError) << bad;
    }
    // plainFileNameError gives the refusal text, quoting the name and the reason.
    EXPECT_EQ(plainFileNameError(QStringLiteral("a/b")),
              "'a/b' is not a plain file name: it must not name a folder");
}
