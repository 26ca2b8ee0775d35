#include "platform/datafile.h"
#include "platform/scratchfile.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
using namespace qvx::platform;

namespace {

QStringList entries(const QString &folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(folder).relativeFilePath(it.next());
    all.sort();
    return all;
}

// Saves of a few files in `folder` from `threads` threads at once: each save
// that fails, with why.
QStringList saveMany(const QString &folder, int saves, int threads)
{
    std::vector<QStringList> failed(static_cast<size_t>(threads));
    std::vector<std::thread> savers;
    for (int t = 0; t < threads; ++t)
        savers.emplace_back([&, t] {
            for (int i = 0; i < saves / threads; ++i) {
                const QString why =
                    writeWholeFile(QDir(folder).filePath(QStringLiteral("file%1.bin").arg(t)),
                                   QByteArray::number(i));
                if (!why.isEmpty())
                    failed[size_t(t)] << why;
            }
        });
    for (auto &saver : savers)
        saver.join();
    QStringList all;
    for (const auto &f : failed)
        all << f;
    return all;
}

// Saves at once and in all: enough that a lock dropped before the scratch
// was removed lost several beside a clean-up loop (on a disk, where each
// save waits for its sync; on a memory file system almost none).
constexpr int Savers = 8;
constexpr int ManySaves = 2000;

QStringList savedFiles()
{
    QStringList names;
    for (int t = 0; t < Savers; ++t)
        names << QStringLiteral("file%1.bin").arg(t);
    return names;
}

} // namespace

// The lock is what tells a save still being written from a killed one.
TEST(ScratchFile, ASaveBeingWrittenKeepsItsScratchThroughACleanUp)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("f.bin"), "old");
    ScratchFile save(dir.file(QStringLiteral("f.bin")));
    ASSERT_TRUE(save.isOpen());
    ASSERT_EQ(::write(save.fd(), "new", 3), 3);
    ASSERT_FALSE(save.tempFolder().isEmpty());
    // A clean-up in another process, as a second station's start does.
    const pid_t child = fork();
    if (child == 0) {
        removeScratchLeftovers(dir.path());
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    removeScratchLeftovers(dir.path());
    EXPECT_EQ(entries(dir.path()).size(), 3);
    EXPECT_EQ(save.replace(dir.file(QStringLiteral("f.bin"))), QString());
    EXPECT_EQ(dir.read(QStringLiteral("f.bin")), "new");
}

// Only what a save names as its own goes; whatever else is there stays.
TEST(ScratchFile, ACleanUpRemovesOnlyTheNamesASaveGives)
{
    qvxtest::TempDir dir;
    const QStringList ours{
        ".f.bin-0a1b2c.qvx-saving",
        ".f.bin-0a1b2c.qvx-temp/tmp.x",
        ".f.bin-ffffff.qvx-temp/tmp.y", // its scratch already gone
        ".a b.xml-123456.qvx-saving",
    };
    const QStringList theirs{
        "f.bin",
        "f.bin.241213",
        "f.bin.qHbTzA",
        "tmp.Ab3dEf7hIj",
        "f.bin-0a1b2c.qvx-saving",  // not hidden
        ".f.bin-0A1B2C.qvx-saving", // capitals
        ".f.bin-0a1b2.qvx-saving",  // five digits
        ".f.bin-0a1b2c.qvx-saving.1",
        ".-0a1b2c.qvx-saving",
        ".k.bin-0a1b2c.qvx-temp",          // a file, not a folder
        ".g.bin-0a1b2c.qvx-saving/inside", // a folder, not a file
    };
    for (const QString &name : ours + theirs)
        dir.write(name, "x");
    // A link named as a scratch is not followed, and not removed.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("f.bin")),
                            dir.file(QStringLiteral(".h.bin-0a1b2c.qvx-saving"))));
    const QStringList before = entries(dir.path());
    removeScratchLeftovers(dir.path());
    QStringList kept = before;
    for (const QString &name :
         ours + QStringList{".f.bin-0a1b2c.qvx-temp", ".f.bin-ffffff.qvx-temp"})
        kept.removeOne(name);
    EXPECT_EQ(entries(dir.path()), kept);
    EXPECT_EQ(dir.read(QStringLiteral("f.bin")), "x");
}

// A scratch is removed only by a holder of its lock, while holding it: no
// save beside a clean-up loses its scratch, whether the clean-up runs in
// another thread or another process.
TEST(ScratchFile, NoSaveBesideACleanUpLoopFails)
{
    {
        SCOPED_TRACE("a thread");
        qvxtest::TempDir dir;
        std::atomic<bool> done{false};
        std::atomic<int> rounds{0};
        std::thread cleaner([&] {
            while (!done) {
                removeScratchLeftovers(dir.path());
                ++rounds;
            }
        });
        const QStringList failed = saveMany(dir.path(), ManySaves, Savers);
        done = true;
        cleaner.join();
        EXPECT_EQ(failed.size(), 0) << failed.value(0).toStdString();
        EXPECT_GT(rounds.load(), 0);
        EXPECT_EQ(entries(dir.path()), savedFiles());
    }
    {
        SCOPED_TRACE("another process");
        qvxtest::TempDir dir;
        // A killed save's leftover: once it is gone the clean-up loop runs.
        dir.write(QStringLiteral(".x-000000.qvx-saving"), "");
        const pid_t child = fork();
        if (child == 0) {
            for (;;)
                removeScratchLeftovers(dir.path());
        }
        ASSERT_GT(child, 0);
        bool running = false;
        for (int i = 0; i < 60000 && !running; ++i) {
            running = !QFile::exists(dir.file(QStringLiteral(".x-000000.qvx-saving")));
            if (!running)
                ::usleep(1000);
        }
        const QStringList failed =
            running ? saveMany(dir.path(), ManySaves, Savers) : QStringList();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(running) << "the clean-up loop never ran";
        EXPECT_EQ(failed.size(), 0) << failed.value(0).toStdString();
        removeScratchLeftovers(dir.path());
        EXPECT_EQ(entries(dir.path()), savedFiles());
    }
}
