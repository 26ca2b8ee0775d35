#include "platform/workbook.h"

#include <stdexcept>

namespace qvx::platform {

int Workbook::addSheet(const QString &name)
{
    m_sheets.append(Sheet{name, {}});
    return int(m_sheets.size()) - 1;
}

Workbook::Cell &Workbook::cell(int sheet, int row, int column)
{
    if (sheet < 0 || sheet >= m_sheets.size() || row < 1 || column < 1)
        throw std::out_of_range("workbook cell out of range");
    return m_sheets[sheet].cells[{row, column}];
}

void Workbook::setText(int sheet, int row, int column, const QString &text, Align align)
{
    cell(sheet, row, column) = Cell{text, 0, false, align};
}

void Workbook::setNumber(int sheet, int row, int column, double number, Align align)
{
    cell(sheet, row, column) = Cell{QString(), number, true, align};
}

} // namespace qvx::platform
