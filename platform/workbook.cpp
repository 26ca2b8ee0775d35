#include "platform/workbook.h"

#include "platform/datafile.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace qvx::platform {

void Sheet::setText(int row, int column, const QString &text)
{
    m_cells[{row, column}] = text;
}

void Sheet::setNumber(int row, int column, double value)
{
    m_cells[{row, column}] = value;
}

QString Sheet::text(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    if (it == m_cells.end())
        return {};
    if (const auto *text = std::get_if<QString>(&it->second))
        return *text;
    return QString::number(std::get<double>(it->second), 'g', 15);
}

Sheet &Workbook::addSheet(const QString &name)
{
    return m_sheets.emplace_back(name.isEmpty() ? QStringLiteral("Sheet%1").arg(m_sheets.size() + 1)
                                                : name);
}

Sheet *Workbook::sheet(int position)
{
    if (position < 1 || position > sheetCount())
        return nullptr;
    return &m_sheets[size_t(position - 1)];
}

QString Workbook::save(const QString &path) const
{
    // The library writes to a name of its own; the file at path is only
    // replaced once the whole workbook is there.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("Cannot write %1: no scratch folder").arg(path);
    const QByteArray scratchFile = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(scratch.path());
    lxw_workbook_options options = {};
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *book = workbook_new_opt(scratchFile.constData(), &options);
    if (!book)
        return QStringLiteral("Cannot write %1").arg(path);
    QString fault;
    for (const Sheet &s : m_sheets) {
        const QByteArray name = s.name().toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(book, name.constData());
        if (!ws) {
            fault = QStringLiteral("Cannot write %1: the sheet name \"%2\" is not allowed")
                        .arg(path, s.name());
            break;
        }
        for (const auto &[at, value] : s.cells()) {
            const lxw_row_t row = lxw_row_t(at.first - 1);
            const lxw_col_t col = lxw_col_t(at.second - 1);
            lxw_error e = LXW_NO_ERROR;
            if (const auto *text = std::get_if<QString>(&value))
                e = worksheet_write_string(ws, row, col, text->toUtf8().constData(), nullptr);
            else
                e = worksheet_write_number(ws, row, col, std::get<double>(value), nullptr);
            if (e != LXW_NO_ERROR && fault.isEmpty())
                fault = QStringLiteral("Cannot write %1: %2")
                            .arg(path, QString::fromUtf8(lxw_strerror(e)));
        }
    }
    const lxw_error closed = workbook_close(book);
    if (!fault.isEmpty())
        return fault;
    if (closed != LXW_NO_ERROR)
        return QStringLiteral("Cannot write %1: %2")
            .arg(path, QString::fromUtf8(lxw_strerror(closed)));
    QFile written(QFile::decodeName(scratchFile));
    if (!written.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot write %1").arg(path);
    const QString error = writeWholeFile(path, written.readAll());
    return error.isEmpty() ? error : QStringLiteral("Cannot write %1: %2").arg(path, error);
}

} // namespace qvx::platform
