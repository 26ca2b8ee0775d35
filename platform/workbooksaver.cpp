#include "platform/workbooksaver.h"

#include "platform/backupfile.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace qvx::platform {

WorkbookSaver::WorkbookSaver(WorkbookWriter &writer, QObject *parent)
    : QObject(parent), m_writer(writer), m_thread([this] { work(); })
{
}

WorkbookSaver::~WorkbookSaver()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void WorkbookSaver::save(const Workbook &book, const QString &path, bool keepOld)
{
    {
        std::lock_guard lock(m_mutex);
        // The last save waiting for path is what this one replaces in the
        // file: this one takes its place, and the old file it was to keep is
        // still kept. A save that keeps the old file starts a new book there:
        // the one waiting goes to the file first, so that it is what is kept.
        const auto waiting =
            keepOld ? m_jobs.rend()
                    : std::find_if(m_jobs.rbegin(), m_jobs.rend(),
                                   [&path](const Job &j) { return j.path == path; });
        if (waiting != m_jobs.rend()) {
            // The older copy is let go on the worker too.
            Workbook older = std::exchange(waiting->book, book);
            m_jobs.push_back(Job{std::move(older), QString(), false});
        } else {
            m_jobs.push_back(Job{book, path, keepOld});
        }
    }
    m_changed.notify_all();
}

void WorkbookSaver::letGo(Workbook &&book)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{std::move(book), QString(), false});
    }
    m_changed.notify_all();
}

void WorkbookSaver::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_writing; });
}

void WorkbookSaver::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_writing = true;

        job.keepOld = job.keepOld || m_backupOwed.count(job.path) > 0;
        lock.unlock();

        bool backedUp = true;
        if (!job.path.isEmpty()) {
            QString error = job.keepOld ? keepBackup(job.path) : QString();
            backedUp = error.isEmpty();
            // Without its backup the old file is not replaced.
            QStringList leftOut;
            if (backedUp) {
                if (const QString why = m_writer.saveAll(job.book, job.path, leftOut);
                    !why.isEmpty())
                    error = QStringLiteral("Cannot write %1: %2").arg(job.path, why);
            }
            if (!error.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, error] { emit failed(error); }, Qt::QueuedConnection);
            else
                tellLeftOut(job.path, leftOut);
        }
        // The rows are let go here, off the owner's thread.
        job.book = Workbook{};

        lock.lock();
        if (job.keepOld && !backedUp)
            m_backupOwed.insert(job.path);
        else if (job.keepOld)
            m_backupOwed.erase(job.path);
        m_writing = false;
        m_changed.notify_all();
    }
}

void WorkbookSaver::tellLeftOut(const QString &path, const QStringList &lines)
{
    // Every save of a growing book would say it again.
    QStringList &before = m_leftOut[path];
    for (const QString &line : lines) {
        if (!before.contains(line))
            QMetaObject::invokeMethod(
                this, [this, line] { emit leftOut(line); }, Qt::QueuedConnection);
    }
    if (lines.isEmpty())
        m_leftOut.erase(path);
    else
        before = lines;
}

} // namespace qvx::platform
