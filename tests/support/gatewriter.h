#pragma once

#include "platform/workbook.h"
#include "platform/xlsx/xlsxworkbook.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qvxtest {

// Writes ".xlsx" files (or as `through` does) once opened, or says why not;
// counts the saves begun.
// Until opened, a saver's worker waits in its first save.
class GateWriter final : public qvx::platform::WorkbookWriter {
public:
    QString save(const qvx::platform::Workbook &book, const QString &path) override
    {
        ++begun;
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        if (!fail.isEmpty())
            return fail;
        return through ? through->save(book, path)
                       : qvx::platform::XlsxWorkbookWriter().save(book, path);
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    std::atomic<int> begun{0};
    QString fail;
    // Writes in place of the ".xlsx" writer when set.
    qvx::platform::WorkbookWriter *through = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

} // namespace qvxtest
