#include "platform/workbook.h"

#include <atomic>
#include <stdexcept>

namespace qvx::platform {

int Workbook::addSheet(const QString &name)
{
    m_sheets.push_back(std::make_shared<const Sheet>(Sheet{name, {}, 0}));
    return int(m_sheets.size()) - 1;
}

Workbook::Sheet &Workbook::writable(int sheet)
{
    if (sheet < 0 || size_t(sheet) >= m_sheets.size())
        throw std::out_of_range("workbook sheet out of range");
    auto &at = m_sheets[size_t(sheet)];
    if (at.use_count() > 1)
        at = std::make_shared<const Sheet>(*at);
    else
        // A copy on another thread may just have let go of it: its reads
        // come before these writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    // Only this book holds it now.
    return const_cast<Sheet &>(*at);
}

Workbook::Cell *Workbook::cell(int sheet, int row, int column)
{
    if (row < 1 || column < 1)
        throw std::out_of_range("workbook cell out of range");
    if (row > m_maxRows) {
        // Looked at first, so that a sheet a saver still holds is not
        // copied for every row that goes nowhere.
        if (sheet >= 0 && size_t(sheet) < m_sheets.size() &&
            m_sheets[size_t(sheet)]->cutAfterRow == m_maxRows)
            return nullptr;
        writable(sheet).cutAfterRow = m_maxRows;
        return nullptr;
    }
    return &writable(sheet).cells[{row, column}];
}

void Workbook::setText(int sheet, int row, int column, const QString &text, Align align)
{
    if (Cell *c = cell(sheet, row, column))
        *c = Cell{text, 0, false, align};
}

void Workbook::setNumber(int sheet, int row, int column, double number, Align align)
{
    if (Cell *c = cell(sheet, row, column))
        *c = Cell{QString(), number, true, align};
}

void Workbook::takeSheet(int sheet, const Workbook &source, int from)
{
    if (sheet < 0 || size_t(sheet) >= m_sheets.size() || from < 0 ||
        size_t(from) >= source.m_sheets.size())
        throw std::out_of_range("workbook sheet out of range");
    m_sheets[size_t(sheet)] = source.m_sheets[size_t(from)];
}

} // namespace qvx::platform
