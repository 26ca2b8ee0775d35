/*
 * Checks DataPaths and CreateDataFolders. setDataDir puts a Data/ folder under the given
 * directory, with or without a trailing slash. CreateDataFolders makes the ten working folders
 * beneath it and keeps folders that are already there, along with their contents. Every folder it
 * cannot make is listed in one StationError, and the path fields are set even when creation fails.
 */
#include "platform/error.h"
#include "station/datapaths.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::station;

namespace {
// Failures are expected in this order, one per line, so the error text follows this list's order.
const QStringList kFolders = {"SBJ",      "REC",   "ROBOT", "COUNT", "DEBUG",
                              "AUTOTUNE", "TOUCH", "ISP",   "UART",  "HV7650Q"};
}

TEST(DataFolders, PathsSitBesideTheExecutable)
{
    DataPaths p;
    p.setDataDir(QStringLiteral("/opt/qvx"));
    EXPECT_EQ(p.DataDir, "/opt/qvx/Data/");
    EXPECT_EQ(p.ProfilesPath, "/opt/qvx/Data/profiles.xml");
    p.setDataDir(QStringLiteral("/opt/qvx/"));
    EXPECT_EQ(p.DataDir, "/opt/qvx/Data/");
}

TEST(DataFolders, MissingOnesAreCreatedAndPresentOnesKept)
{
    qvxtest::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data/COUNT"));
    dir.write(QStringLiteral("Data/COUNT/keep.cnt"), "x");
    DataPaths p;
    p.setDataDir(dir.path());
    CreateDataFolders(p);
    for (const auto &f : kFolders)
        EXPECT_TRUE(QFileInfo(p.DataDir + f).isDir()) << f.toStdString();
    EXPECT_EQ(p.SbjDir, p.DataDir + "SBJ");
    EXPECT_EQ(p.BridgeChipDir, p.DataDir + "HV7650Q");
    EXPECT_EQ(dir.read(QStringLiteral("Data/COUNT/keep.cnt")), "x");
    // A second pass over complete folders changes nothing.
    EXPECT_NO_THROW(CreateDataFolders(p));
}

TEST(DataFolders, EveryFolderIsTriedAndEveryFailureTold)
{
    qvxtest::TempDir dir;
    DataPaths p;
    p.setDataDir(dir.path());
    QStringList expected;
    for (const auto &f : kFolders)
        expected << "Cannot create " + p.DataDir + f;
    try {
        // Data/ itself is absent and the folders are not made along with their parents, so all ten
        // fail and Data/ stays absent.
        CreateDataFolders(p);
        FAIL() << "no error raised";
    } catch (const StationError &e) {
        EXPECT_EQ(e.text(), expected.join('\n'));
    }
    EXPECT_FALSE(QFileInfo::exists(p.DataDir));
    // No path is left empty, so none can mean the working directory.
    EXPECT_EQ(p.RecDir, p.DataDir + "REC");
    EXPECT_EQ(p.missingFolders().size(), kFolders.size());

    // One folder that cannot be made (a file is in its way) is the only one told.
    QDir(dir.path()).mkdir(QStringLiteral("Data"));
    // A plain file named DEBUG blocks only that folder; the other nine are made.
    dir.write(QStringLiteral("Data/DEBUG"), "a file");
    try {
        CreateDataFolders(p);
        FAIL() << "no error raised";
    } catch (const StationError &e) {
        EXPECT_EQ(e.text(), "Cannot create " + p.DataDir + "DEBUG");
    }
    // missingFolders reports full paths, here only DebugDir.
    EXPECT_EQ(p.missingFolders(), QStringList{p.DebugDir});
}
