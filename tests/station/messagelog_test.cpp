/*
 * Tests for MessageLog, which keeps memo lines in memory and copies them, with a time stamp, to
 * log.txt in the debug folder only while a run log is open. Each open starts the file again with a
 * header of start time and version. A log that cannot be created is reported as a prompt, and a
 * failed write as a single memo line. Lines added from a worker thread reach the memo and the
 * lineAdded signal on the test's own thread.
 */
#include "platform/clock.h"
#include "platform/prompts.h"
#include "qvx_config.h"
#include "station/messagelog.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::station;

TEST(MessageLog, RunLogHoldsOnlyTheLastRunUnderItsHeader)
{
    qvxtest::TempDir dir;
    ManualClock clock(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1)));
    ScriptedPrompts prompts;
    MessageLog log(clock, prompts);
    log.setDebugDir(dir.path());

    ASSERT_TRUE(log.OpenLogFile());
    log.addAndLog(QStringLiteral("first run"));
    log.CloseLogFile();
    // 09:05:01 plus 61 s gives 09:06:02: the header shows the minute 09:06 and the second run's
    // line is stamped [09:06:02].
    clock.advanceMs(61000);
    ASSERT_TRUE(log.OpenLogFile());
    // Format signs in the text are stored as they are, not expanded.
    log.addAndLog(QStringLiteral("second %d run %s"));
    log.CloseLogFile();
    // After close, neither the file nor the memo gets this line, so the memo still holds two
    // lines.
    log.WriteLog(QStringLiteral("after close"));

    const QByteArray expected =
        "Start at 03/07 09:06\r\n" + QByteArray("QVX Ver. ") +
        QByteArray::number(QVX_VERSION_MAJOR) + "." + QByteArray::number(QVX_VERSION_MINOR) + "." +
        QByteArray::number(QVX_VERSION_PATCH) + "." + QByteArray::number(QVX_VERSION_TWEAK) +
        "\r\n[09:06:02] second %d run %s\r\n";
    EXPECT_EQ(dir.read(QStringLiteral("log.txt")), expected);
    EXPECT_EQ(log.lines(), (QStringList{"first run", "second %d run %s"}));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST(MessageLog, WithoutRunLogOnlyTheMemoGetsTheLine)
{
    qvxtest::TempDir dir;
    ManualClock clock;
    ScriptedPrompts prompts;
    MessageLog log(clock, prompts);
    log.setDebugDir(dir.path());
    log.addAndLog(QStringLiteral("memo only"));
    EXPECT_EQ(log.lines(), QStringList{"memo only"});
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("log.txt"))));
}

TEST(MessageLog, LogThatCannotBeCreatedIsReported)
{
    ManualClock clock;
    ScriptedPrompts prompts;
    MessageLog log(clock, prompts);
    // A folder that does not exist makes the open fail, with one "Create log file fail" prompt.
    log.setDebugDir(QStringLiteral("/nonexistent/qvx/DEBUG"));
    EXPECT_FALSE(log.OpenLogFile());
    EXPECT_FALSE(log.isLogOpen());
    EXPECT_EQ(prompts.messages, QStringList{"Create log file fail"});
    // With no debug folder known at all the log is refused the same way.
    MessageLog unset(clock, prompts);
    EXPECT_FALSE(unset.OpenLogFile());
}

TEST(MessageLog, LinesFromOtherThreadsArriveOnTheWindowThread)
{
    ManualClock clock;
    ScriptedPrompts prompts;
    MessageLog log(clock, prompts);
    QList<Qt::HANDLE> threads;
    QObject::connect(&log, &MessageLog::lineAdded,
                     [&](const QString &) { threads << QThread::currentThreadId(); });
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 50; ++i)
            log.add(QString::number(i));
    }));
    worker->start();
    worker->wait();
    // The test expects all 50 lines, in order, once pending events have been handled.
    QCoreApplication::processEvents();
    ASSERT_EQ(log.lines().size(), 50);
    EXPECT_EQ(log.lines().first(), "0");
    EXPECT_EQ(log.lines().last(), "49");
    for (auto t : threads)
        EXPECT_EQ(t, QThread::currentThreadId());
}

TEST(MessageLog, AFullDiskIsToldOnceAndTheMemoGoesOn)
{
    qvxtest::TempDir dir;
    ManualClock clock;
    ScriptedPrompts prompts;
    MessageLog log(clock, prompts);
    log.setDebugDir(dir.path());
    ASSERT_TRUE(log.OpenLogFile());
    const qint64 header = QFileInfo(dir.file(QStringLiteral("log.txt"))).size();
    {
        // Only 20 bytes past the header are left, so the first stamped line already overflows the
        // limit.
        qvxtest::FileSizeLimit limit(rlim_t(header + 20));
        for (int i = 0; i < 4; ++i)
            log.addAndLog(QStringLiteral("a line of the run, longer than what is left"));
    }
    log.CloseLogFile();
    const QStringList told = log.lines().filter(QStringLiteral("Write log file fail: "));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Write log file fail: " + dir.file(QStringLiteral("log.txt"))));
    // Four memo lines plus one failure notice gives 5, so the other failed writes add nothing.
    EXPECT_EQ(log.lines().size(), 5);
}
