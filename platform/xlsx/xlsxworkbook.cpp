#include "platform/xlsx/xlsxworkbook.h"

#include "platform/datafile.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace qvx::platform {

namespace {

QString lxwError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Fills a workbook that libxlsxwriter will write to its own file. Empty when
// every sheet and cell was taken.
QString fill(lxw_workbook *wb, const Workbook &book)
{
    lxw_format *left = workbook_add_format(wb);
    if (!left)
        return QStringLiteral("out of memory");
    format_set_align(left, LXW_ALIGN_LEFT);
    for (const auto &sheet : book.sheets()) {
        const QByteArray name = sheet.name.toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.isEmpty() ? nullptr : name.constData());
        if (!ws)
            return QStringLiteral("the worksheet name \"%1\" is not allowed").arg(sheet.name);
        for (const auto &[at, cell] : sheet.cells) {
            const auto row = lxw_row_t(at.first - 1);
            const auto col = lxw_col_t(at.second - 1);
            lxw_format *format = cell.align == Workbook::Align::Left ? left : nullptr;
            const lxw_error error =
                cell.isNumber
                    ? worksheet_write_number(ws, row, col, cell.number, format)
                    : worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), format);
            if (error != LXW_NO_ERROR)
                return lxwError(error);
        }
    }
    return {};
}

} // namespace

QString XlsxWorkbookWriter::save(const Workbook &book, const QString &path)
{
    // libxlsxwriter writes straight into the file it is given; it gets a
    // private one, and the bytes reach `path` whole or not at all.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return scratch.errorString();
    const QByteArray file = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    QByteArray tmp = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    options.tmpdir = tmp.data();
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        return QStringLiteral("out of memory");
    const QString filled = fill(wb, book);
    // Closing writes the file and frees the workbook in every case.
    const lxw_error closed = workbook_close(wb);
    if (!filled.isEmpty())
        return filled;
    if (closed != LXW_NO_ERROR)
        return lxwError(closed);
    QFile written(QFile::decodeName(file));
    if (!written.open(QIODevice::ReadOnly))
        return written.errorString();
    const QByteArray bytes = written.readAll();
    if (written.error() != QFileDevice::NoError)
        return written.errorString();
    return writeWholeFile(path, bytes);
}

} // namespace qvx::platform
