#pragma once

#include <QList>
#include <QString>
#include <map>
#include <utility>

namespace qvxtest {

// A worksheet of an ".xlsx" file as a reader sees it.
struct XlsxSheet {
    struct Cell {
        QString text;  // a string, or a number as the file spells it
        QString align; // the horizontal alignment of its format, "" for none
        // As the file marks it: "n" a number, "s" a shared string,
        // "inlineStr" a string of its own, and so on.
        QString type;
    };
    QString name;
    std::map<std::pair<int, int>, Cell> cells; // (row, column), from 1
    // Why the sheet's XML does not read, as a spreadsheet would refuse it;
    // empty when it reads.
    QString error;

    QString text(int row, int col) const
    {
        const auto at = cells.find({row, col});
        return at == cells.end() ? QString() : at->second.text;
    }
};

// The worksheets of a workbook in their order, unpacked with `unzip -p`.
// Empty when the file is no workbook (or unzip is missing).
QList<XlsxSheet> readXlsx(const QString &path);

} // namespace qvxtest
