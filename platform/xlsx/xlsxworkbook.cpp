#include "platform/xlsx/xlsxworkbook.h"

#include "platform/scratchfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace qvx::platform {

namespace {

QString lxwError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

QString osError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A text as a sheet holds it. XML cannot carry U+FFFE and U+FFFF, and
// spreadsheets refuse the other non-characters and a surrogate without its
// pair: each UTF-16 unit of them goes as the "_xHHHH_" escape spreadsheets
// read back as that unit, and an underscore that would begin such an escape
// is escaped itself. Control characters the library escapes.
QByteArray sheetText(const QString &text)
{
    const auto escapes = [&](qsizetype i) {
        if (i + 7 > text.size() || text[i + 1] != u'x' || text[i + 6] != u'_')
            return false;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            const char16_t d = text[k].unicode();
            if (!((d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F')))
                return false;
        }
        return true;
    };
    const auto nonCharacter = [](char32_t c) {
        return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    };
    QString out;
    qsizetype kept = 0; // text up to here goes as it stands
    const auto escape = [&](qsizetype i, qsizetype units) {
        out += QStringView(text).sliced(kept, i - kept);
        static constexpr char Digits[] = "0123456789ABCDEF";
        for (qsizetype k = i; k < i + units; ++k) {
            const char16_t unit = text[k].unicode();
            out += QLatin1String("_x");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(Digits[(unit >> shift) & 0xF]);
            out += QLatin1Char('_');
        }
        kept = i + units;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'_') {
            if (escapes(i))
                escape(i, 1);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (nonCharacter(QChar::surrogateToUcs4(c, text[i + 1].unicode())))
                escape(i, 2);
            ++i;
        } else if (QChar::isSurrogate(c) || nonCharacter(c)) {
            escape(i, 1);
        }
    }
    if (kept == 0)
        return text.toUtf8();
    out += QStringView(text).sliced(kept);
    return out.toUtf8();
}

// A number a sheet can hold, or the text it is written as: spreadsheets
// refuse NaN and infinities as numbers, so they go as "NAN", "INF" and
// "-INF", as libxlsxwriter's own users write them.
const char *numberText(double number)
{
    if (std::isnan(number))
        return "NAN";
    if (std::isinf(number))
        return number > 0 ? "INF" : "-INF";
    return nullptr;
}

// Fills a workbook that libxlsxwriter will write to its own file. Empty when
// every sheet was added; a cell that cannot go in is left out, and leftOut
// tells it once for its sheet.
QString fill(lxw_workbook *wb, const Workbook &book, const QString &path, QStringList &leftOut)
{
    lxw_format *left = workbook_add_format(wb);
    if (!left)
        return QStringLiteral("out of memory");
    format_set_align(left, LXW_ALIGN_LEFT);
    for (const auto &sheet : book.sheets()) {
        const QByteArray name = sheet.name.toUtf8();
        const char *named = name.isEmpty() ? nullptr : name.constData();
        errno = 0;
        lxw_worksheet *ws = workbook_add_worksheet(wb, named);
        if (!ws) {
            // The sheet's own temporary file may be what failed.
            const int why = errno;
            if (named && workbook_validate_sheet_name(wb, named) != LXW_NO_ERROR)
                return QStringLiteral("the worksheet name \"%1\" is not allowed").arg(sheet.name);
            return why != 0 ? osError(why) : QStringLiteral("out of memory");
        }
        int cutAfter = sheet.cutAfterRow;
        QString refused;
        for (const auto &[at, cell] : sheet.cells) {
            if (at.first > LXW_ROW_MAX) {
                cutAfter = cutAfter > 0 ? std::min(cutAfter, LXW_ROW_MAX) : LXW_ROW_MAX;
                continue;
            }
            const auto row = lxw_row_t(at.first - 1);
            const auto col = lxw_col_t(at.second - 1);
            lxw_format *format = cell.align == Workbook::Align::Left ? left : nullptr;
            const char *const spelled = cell.isNumber ? numberText(cell.number) : nullptr;
            const lxw_error error =
                spelled          ? worksheet_write_string(ws, row, col, spelled, format)
                : cell.isNumber ? worksheet_write_number(ws, row, col, cell.number, format)
                                : worksheet_write_string(ws, row, col,
                                                         sheetText(cell.text).constData(), format);
            if (error != LXW_NO_ERROR && refused.isEmpty())
                refused = QStringLiteral("%1: sheet \"%2\": the cell at row %3, column %4 and any "
                                         "other the file cannot hold are left out (%5)")
                              .arg(path, QString::fromUtf8(ws->name))
                              .arg(at.first)
                              .arg(at.second)
                              .arg(lxwError(error));
        }
        // The rows went to the sheet's temporary file as they were added;
        // the library does not look at those writes, a full disk would cut
        // the sheet short unseen.
        if (FILE *rows = ws->optimize_tmpfile) {
            errno = 0;
            if (std::fflush(rows) != 0 || std::ferror(rows))
                return errno != 0 ? osError(errno)
                                  : QStringLiteral("a temporary file could not be written");
        }
        if (cutAfter > 0)
            leftOut << QStringLiteral("%1: sheet \"%2\" holds more than %3 rows; the rows after "
                                      "row %3 are left out")
                           .arg(path, QString::fromUtf8(ws->name))
                           .arg(cutAfter);
        if (!refused.isEmpty())
            leftOut << refused;
    }
    return {};
}

// libxlsxwriter names only its own step ("Zip generic error ZIP_ERRNO ...");
// the system's reason is what the operator can act on.
QString closeError(lxw_error error, int savedErrno, int scratchFd)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        if (savedErrno != 0)
            return osError(savedErrno);
        if (struct statvfs fs {}; ::fstatvfs(scratchFd, &fs) == 0 && fs.f_bavail == 0)
            return osError(ENOSPC);
        break;
    default:
        break;
    }
    return lxwError(error);
}

} // namespace

namespace {

// leftOut null: a cell the file cannot hold fails the save.
QString write(const Workbook &book, const QString &path, QStringList *leftOut)
{
    // libxlsxwriter writes straight into the file it is given; it gets a
    // scratch file beside `path`, which takes the name only when whole.
    ScratchFile scratch(path);
    if (!scratch.isOpen())
        return osError(scratch.error());
    const QByteArray file = QFile::encodeName(scratch.path());
    // Its own temporary files go beside it too, so a full temporary folder
    // elsewhere does not matter; in a folder of the scratch's, so a killed
    // save's are known for what they are.
    const QString tmpFolder = scratch.tempFolder();
    if (tmpFolder.isEmpty())
        return osError(scratch.error());
    QByteArray tmp = QFile::encodeName(tmpFolder);
    lxw_workbook_options options{};
    options.tmpdir = tmp.data();
    // Each row goes to the file as the next begins, its texts inline, so the
    // library keeps no copy of the book's cells; the sheets are read in row
    // order, as this needs.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        return QStringLiteral("out of memory");
    QStringList notes;
    const QString filled = fill(wb, book, path, notes);
    // Closing writes the file and frees the workbook in every case.
    errno = 0;
    const lxw_error closed = workbook_close(wb);
    const int closeErrno = errno;
    if (!filled.isEmpty())
        return filled;
    if (closed != LXW_NO_ERROR)
        return closeError(closed, closeErrno, scratch.fd());
    if (!leftOut && !notes.isEmpty())
        return notes.first();
    if (QString why = scratch.replace(path); !why.isEmpty())
        return why;
    if (leftOut)
        *leftOut << notes;
    return {};
}

} // namespace

QString XlsxWorkbookWriter::save(const Workbook &book, const QString &path)
{
    return write(book, path, nullptr);
}

QString XlsxWorkbookWriter::saveAll(const Workbook &book, const QString &path,
                                    QStringList &leftOut)
{
    return write(book, path, &leftOut);
}

} // namespace qvx::platform
