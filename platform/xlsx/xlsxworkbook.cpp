#include "platform/xlsx/xlsxworkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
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

// A save being written is a hidden file beside its target, ".<name>-XXXXXX"
// with this ending, locked while its writer lives.
constexpr QLatin1String ScratchSuffix(".qvx-saving");

QString lxwError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

QString osError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
            const lxw_error error =
                cell.isNumber
                    ? worksheet_write_number(ws, row, col, cell.number, format)
                    : worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), format);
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

// The hidden file a save writes before it takes the target's name: on the
// target's own file system, so that the rename replaces the target at once.
// Removed unless kept; the lock tells a later start that its writer lives.
class Scratch {
public:
    explicit Scratch(const QString &target)
    {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString suffix =
                QString::number(QRandomGenerator::global()->generate() % 0x1000000, 16)
                    .rightJustified(6, QLatin1Char('0'));
            m_path = info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('-') +
                                         suffix + ScratchSuffix);
            // The umask applies as it does to any new file.
            m_fd = ::open(QFile::encodeName(m_path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        ::flock(m_fd, LOCK_EX);
        // A file replaced keeps who may read it.
        struct stat old {};
        if (::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(m_fd, old.st_mode & 07777);
    }
    ~Scratch()
    {
        if (m_fd < 0)
            return;
        if (!m_renamed)
            ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    // The written scratch becomes target; empty when it did, else why not.
    QString replace(const QString &target)
    {
        // Some file systems find out that the disk is full only here.
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            return osError(errno);
        if (::rename(QFile::encodeName(m_path).constData(),
                     QFile::encodeName(target).constData()) != 0)
            return osError(errno);
        m_renamed = true;
        return {};
    }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_renamed = false;
};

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
    Scratch scratch(path);
    if (!scratch.isOpen())
        return osError(scratch.error());
    const QByteArray file = QFile::encodeName(scratch.path());
    // Its own temporary files go beside it too (they have no name once
    // opened), so a full temporary folder elsewhere does not matter.
    QByteArray tmp = QFile::encodeName(QFileInfo(path).absolutePath());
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

void XlsxWorkbookWriter::removeLeftovers(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*") + ScratchSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray file = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A save still being written holds its lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.constData());
        ::close(fd);
    }
}

} // namespace qvx::platform
