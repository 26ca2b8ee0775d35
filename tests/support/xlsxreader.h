#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace qvxtest {

// What an .xlsx file holds, read back for tests: sheet names in order and
// each sheet's cells by reference ("F1") as text.
struct XlsxContent {
    bool ok = false;
    QStringList sheetNames;
    QList<QMap<QString, QString>> cells;

    QString cell(int sheet, const QString &ref) const { return cells.value(sheet - 1).value(ref); }
};

XlsxContent readXlsx(const QString &path);

} // namespace qvxtest
