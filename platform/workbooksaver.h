#pragma once

#include "platform/workbook.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace qvx::platform {

// Writes workbooks on a worker thread, one after another in the order they
// were handed over, so that the thread that fills them never waits for a
// large file. A book is handed over as a copy (its sheets are shared, not
// copied); a newer copy for a path still waiting replaces the last one
// waiting there, unless the newer one keeps the file there (a new book for
// that path): then the older is written first, and kept. Each path ends as if
// every save had been written in turn.
class WorkbookSaver : public QObject {
    Q_OBJECT
public:
    explicit WorkbookSaver(WorkbookWriter &writer, QObject *parent = nullptr);
    // Waits for every save handed over: none is cut short.
    ~WorkbookSaver() override;

    // Writes book to path. keepOld: a file already there is first kept
    // beside it under its backup name (".BAK").
    void save(const Workbook &book, const QString &path, bool keepOld);
    // Frees book on the worker thread: a large one takes a while.
    void letGo(Workbook &&book);
    // Returns once every save handed over has been written or has failed.
    void wait();

signals:
    // On the owner's thread: a save that failed, as the line to show.
    void failed(const QString &message);
    // On the owner's thread: what a save had to leave out of its file, a
    // line per sheet, told when that path's save before did not tell it.
    void leftOut(const QString &line);

private:
    struct Job {
        Workbook book;
        QString path; // empty: only to be freed
        bool keepOld = false;
    };
    void work();
    void tellLeftOut(const QString &path, const QStringList &lines);

    WorkbookWriter &m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    // Paths whose old file could not be kept yet: the next save tries again.
    std::set<QString> m_backupOwed;
    // Per path, what its last save left out (worker only).
    std::map<QString, QStringList> m_leftOut;
    bool m_writing = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace qvx::platform
