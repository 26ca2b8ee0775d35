#pragma once

#include <QList>
#include <QString>
#include <map>
#include <utility>

namespace qvx::platform {

// A spreadsheet workbook held in memory: named worksheets of cells, each a
// text or a number. Rows and columns count from 1, as spreadsheets number
// them. Reports fill one and hand it to a WorkbookWriter.
class Workbook {
public:
    enum class Align { General, Left };
    struct Cell {
        QString text;
        double number = 0;
        bool isNumber = false;
        Align align = Align::General;
    };
    struct Sheet {
        QString name;
        std::map<std::pair<int, int>, Cell> cells; // (row, column)
    };

    // Adds a worksheet at the end; its index for the setters.
    int addSheet(const QString &name);
    void setText(int sheet, int row, int column, const QString &text, Align align = Align::General);
    void setNumber(int sheet, int row, int column, double number, Align align = Align::General);

    const QList<Sheet> &sheets() const { return m_sheets; }

private:
    Cell &cell(int sheet, int row, int column);
    QList<Sheet> m_sheets;
};

// Writes a workbook as one file.
class WorkbookWriter {
public:
    virtual ~WorkbookWriter() = default;
    // Writes `book` as the whole new content of `path`; an old file there is
    // replaced only when everything was written. Empty when it was; otherwise
    // why not.
    virtual QString save(const Workbook &book, const QString &path) = 0;
};

} // namespace qvx::platform
