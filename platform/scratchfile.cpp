#include "platform/scratchfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::platform {

namespace {

constexpr QLatin1String ScratchSuffix(".qvx-saving");
constexpr QLatin1String TempSuffix(".qvx-temp");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Removes the scratch `name` in `dir`, and its temporary folder, when
// nothing holds its lock: its save has ended, one way or another. Removed
// while this holds the lock, and only while the name is still the file
// locked: a save locks its scratch before it writes and checks then that the
// name is still its file, so none ever writes into a file taken from it.
void removeIfAbandoned(const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    const QString temp = dir.filePath(name.chopped(ScratchSuffix.size()) + TempSuffix);
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A save removes its temporary folder before its scratch goes.
        if (errno == ENOENT)
            QDir(temp).removeRecursively();
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesFile(path, fd)) {
        QDir(temp).removeRecursively();
        ::unlink(native(path).constData());
    }
    ::close(fd);
}

} // namespace

bool namesFile(const QString &path, int fd)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(native(path).constData(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

ScratchFile::ScratchFile(const QString &target)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix =
            QString::number(QRandomGenerator::global()->generate() % 0x1000000, 16)
                .rightJustified(6, QLatin1Char('0'));
        m_path = info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('-') +
                                     suffix + ScratchSuffix);
        // The umask applies as it does to any new file.
        m_fd = ::open(native(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // A clean-up that found it before it was locked removes it while
        // holding the lock: once the lock is ours, the name either is still
        // this file or is gone, and then another name is tried.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (namesFile(m_path, m_fd))
            break;
        ::close(m_fd);
        m_fd = -1;
        errno = EEXIST;
    }
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    // A file replaced keeps who may read it.
    struct stat old {};
    if (::stat(native(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
}

ScratchFile::~ScratchFile()
{
    if (m_fd < 0)
        return;
    removeTempFolder();
    if (!m_renamed)
        ::unlink(native(m_path).constData());
    ::close(m_fd);
}

QString ScratchFile::tempFolder()
{
    if (m_tempFolder.isEmpty() && m_fd >= 0) {
        QString folder = m_path.chopped(ScratchSuffix.size()) + TempSuffix;
        if (::mkdir(native(folder).constData(), 0700) == 0)
            m_tempFolder = folder;
        else
            m_error = errno;
    }
    return m_tempFolder;
}

void ScratchFile::removeTempFolder()
{
    // Gone before the scratch is: a folder without its scratch is a leftover.
    if (!m_tempFolder.isEmpty())
        QDir(m_tempFolder).removeRecursively();
    m_tempFolder.clear();
}

QString ScratchFile::sync()
{
    // Some file systems find out that the disk is full only here.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

QString ScratchFile::replace(const QString &target)
{
    if (QString why = sync(); !why.isEmpty())
        return why;
    removeTempFolder();
    if (::rename(native(m_path).constData(), native(target).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    m_renamed = true;
    return {};
}

void removeScratchLeftovers(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const auto hidden = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Only names of the shape a save gives its scratch and its folder.
    static const QRegularExpression marked(
        QStringLiteral("^(\\..+-[0-9a-f]{6})(\\.qvx-saving|\\.qvx-temp)$"));
    QStringList scratches;
    for (const QFileInfo &entry : dir.entryInfoList(
             {QStringLiteral(".*")}, QDir::Files | QDir::Dirs | QDir::NoSymLinks | hidden)) {
        const auto match = marked.match(entry.fileName());
        const bool scratch = match.captured(2) == ScratchSuffix;
        if (match.hasMatch() && (scratch ? entry.isFile() : entry.isDir()))
            scratches << match.captured(1) + ScratchSuffix;
    }
    scratches.removeDuplicates();
    for (const QString &name : scratches)
        removeIfAbandoned(dir, name);
}

} // namespace qvx::platform
