#include "platform/datafile.h"

#include "platform/error.h"
#include "platform/prefault.h"
#include "platform/scratchfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::platform {

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString plainFileNameError(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || isPlainFileName(name))
        return {};
    return QStringLiteral("'%1' is not a plain file name: it must not name a folder").arg(name);
}

QString plainFileName(const QString &name)
{
    if (const QString error = plainFileNameError(name); !error.isEmpty())
        throw StationError(error);
    return name;
}

QString findDataFile(const QString &folder, const QString &name)
{
    if (!isPlainFileName(name))
        return QString();
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a write of `path` replaces: a link is written through.
QString writeTarget(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath()
                                                                   : path;
}

// A scratch file for target holding bytes; empty when it does, else why not.
QString writeScratch(ScratchFile &scratch, const QString &target, const QByteArray &bytes)
{
    // A file kept from writing stays so.
    if (QFileInfo::exists(target) && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        return systemError(errno);
    if (!scratch.isOpen())
        return systemError(scratch.error());
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(scratch.fd(), data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemError(n < 0 ? errno : ENOSPC);
        data += n;
        left -= n;
    }
    return {};
}

std::optional<qsizetype> readOpenedInto(int fd, QString *why,
                                        const std::function<std::span<char>(qint64)> &buffer);

// An open file closed when this goes.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The lock every station takes on a shared file it replaces, on the file
// that `target` names now: open as *file, or file->fd -1 when there is none.
// Empty when it is held, else why not.
QString lockNamedFile(const QString &target, OpenFile *file)
{
    // Another station holds it for one look at the file and a rename; a
    // program that holds it for longer does not hold the window.
    constexpr qint64 WaitMs = 10000;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        file->fd = ::open(QFile::encodeName(target).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (file->fd < 0)
            return errno == ENOENT ? QString() : systemError(errno);
        while (::flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return systemError(errno);
            if (waited.elapsed() > WaitMs)
                return QStringLiteral("another program keeps it locked");
            ::usleep(1000);
        }
        // Replaced while this waited: the lock of the file there now counts.
        if (namesFile(target, file->fd))
            return {};
        ::close(file->fd);
    }
}

bool sameStamp(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const QString target = writeTarget(path);
    ScratchFile scratch(target);
    if (QString why = writeScratch(scratch, target, bytes); !why.isEmpty())
        return why;
    return scratch.replace(target);
}

Replaced replaceWholeFileIf(const QString &path, const QByteArray &bytes, qint64 maxBytes,
                            const std::function<bool(const FileNow &)> &unchanged, QString *why)
{
    const auto failed = [why](const QString &reason) {
        if (why)
            *why = reason;
        return Replaced::Failed;
    };
    const QString target = writeTarget(path);
    ScratchFile scratch(target);
    if (QString error = writeScratch(scratch, target, bytes); !error.isEmpty())
        return failed(error);
    // Written and on the disk before the look: a change made while it was
    // written is seen.
    if (QString error = scratch.sync(); !error.isEmpty())
        return failed(error);
    OpenFile held;
    if (QString error = lockNamedFile(target, &held); !error.isEmpty())
        return failed(error);
    struct stat looked {};
    FileNow now;
    if (held.fd >= 0 && ::fstat(held.fd, &looked) == 0) {
        QByteArray content;
        const auto read = readOpenedInto(held.fd, nullptr, [&](qint64 size) {
            content = QByteArray(qsizetype(std::min(maxBytes, size)), Qt::Uninitialized);
            return std::span<char>(content.data(), size_t(content.size()));
        });
        if (read) {
            content.truncate(*read);
            now = std::move(content);
        }
    }
    if (!unchanged(now))
        return Replaced::Changed;
    // The last look, right before the rename: a program that renamed its
    // change into place meanwhile, or wrote into the file, changed what the
    // name holds.
    struct stat named {};
    const bool there = ::lstat(QFile::encodeName(target).constData(), &named) == 0;
    if (held.fd >= 0 ? !there || !sameStamp(looked, named) : there)
        return Replaced::Changed;
    if (QString error = scratch.replace(target); !error.isEmpty())
        return failed(error);
    return Replaced::Done;
}

namespace {

// Reads the regular file open as fd into the buffer `buffer` gives for the
// file's size, until it is full or the file ends: the bytes read.
std::optional<qsizetype> readOpenedInto(int fd, QString *why,
                                        const std::function<std::span<char>(qint64)> &buffer)
{
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) != 0) {
        reason = systemError(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = QStringLiteral("it is a folder");
    } else if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is not a regular file");
    } else {
        const std::span<char> bytes = buffer(qint64(st.st_size));
        // A fresh buffer of megabytes faulted in page by page as the copy
        // reaches it took longer than the copy.
        prefault(bytes.data(), bytes.size());
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reason = systemError(errno);
                break;
            }
            if (n == 0)
                break; // shorter than it was when looked at
            done += size_t(n);
        }
        if (reason.isEmpty())
            return qsizetype(done);
    }
    if (why)
        *why = reason;
    return std::nullopt;
}

// One open of a regular file, read as readOpenedInto does.
std::optional<qsizetype> readOpened(const QString &path, QString *why,
                                    const std::function<std::span<char>(qint64)> &buffer)
{
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const OpenFile file{
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        if (why)
            *why = systemError(errno);
        return std::nullopt;
    }
    return readOpenedInto(file.fd, why, buffer);
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *why)
{
    QByteArray bytes;
    const auto read = readOpened(path, why, [&](qint64 size) {
        bytes = QByteArray(qsizetype(std::min(maxBytes, size)), Qt::Uninitialized);
        return std::span<char>(bytes.data(), size_t(bytes.size()));
    });
    if (!read)
        return std::nullopt;
    bytes.truncate(*read);
    return bytes;
}

std::optional<qsizetype> readRegularFileInto(const QString &path, std::span<char> into,
                                             QString *why)
{
    return readOpened(path, why, [&](qint64 size) {
        return into.first(size_t(std::clamp<qint64>(size, 0, qint64(into.size()))));
    });
}

} // namespace qvx::platform
