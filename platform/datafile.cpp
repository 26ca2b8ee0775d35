#include "platform/datafile.h"

#include "platform/error.h"
#include "platform/prefault.h"
#include "platform/scratchfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const auto systemError = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    // A link is written through: the file it names is the one replaced.
    const QFileInfo info(path);
    const QString target =
        info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : path;
    // A file kept from writing stays so.
    if (QFileInfo::exists(target) && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        return systemError(errno);
    ScratchFile scratch(target);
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
    return scratch.replace(target);
}

namespace {

// One open of a regular file and reads into the buffer `buffer` gives for
// the file's size, until it is full or the file ends: the bytes read.
template <typename Buffer>
std::optional<qsizetype> readOpened(const QString &path, QString *why, Buffer buffer)
{
    const auto failed = [why](const QString &reason) -> std::optional<qsizetype> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const auto systemError = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(systemError(errno));
    struct stat st {};
    std::optional<qsizetype> out;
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
            out = qsizetype(done);
    }
    ::close(fd);
    return out ? out : failed(reason);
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
