#pragma once

#include <QString>
#include <deque>
#include <map>
#include <utility>
#include <variant>

namespace qvx::platform {

// One worksheet held in memory: a name and cells of text or number. Rows and
// columns count from 1.
class Sheet {
public:
    using Value = std::variant<QString, double>;

    explicit Sheet(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    void setText(int row, int column, const QString &text);
    void setNumber(int row, int column, double value);
    // Empty text for a cell never written.
    QString text(int row, int column) const;
    const std::map<std::pair<int, int>, Value> &cells() const { return m_cells; }

private:
    QString m_name;
    std::map<std::pair<int, int>, Value> m_cells;
};

// A workbook built in memory and written whole as an .xlsx file, so a
// failed save leaves the file that was there before.
class Workbook {
public:
    // Adds a sheet at the end; "Sheet" + its position when name is empty.
    // Sheets stay where they are for the workbook's life.
    Sheet &addSheet(const QString &name = QString());
    // Position from 1; null past the end.
    Sheet *sheet(int position);
    int sheetCount() const { return int(m_sheets.size()); }

    // Empty when written; otherwise why not.
    QString save(const QString &path) const;

private:
    std::deque<Sheet> m_sheets;
};

} // namespace qvx::platform
