#pragma once

#include "platform/workbook.h"
#include "platform/xlsx/xlsxworkbook.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qvxtest {

// Writes ".xlsx" files once opened, or says why not; counts the saves begun.
// Until opened, a saver's worker waits in its first save.
class GateWriter final : public qvx::platform::WorkbookWriter {
public:
    QString save(const qvx::platform::Workbook &book, const QString &path) override
    {
        ++begun;
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        return fail.isEmpty() ? qvx::platform::XlsxWorkbookWriter().save(book, path) : fail;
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

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

} // namespace qvxtest
