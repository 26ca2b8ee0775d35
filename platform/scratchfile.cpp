#include "platform/scratchfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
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

// True when nothing holds the lock of the scratch at `path` (or it is gone):
// its save has ended, one way or another.
bool abandoned(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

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
        ::flock(m_fd, LOCK_EX);
        // Another start may have taken it for a leftover before it was
        // locked: then it is no longer there, and another name is tried.
        struct stat mine {};
        struct stat named {};
        if (::fstat(m_fd, &mine) == 0 && ::stat(native(m_path).constData(), &named) == 0 &&
            mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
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

QString ScratchFile::replace(const QString &target)
{
    // Some file systems find out that the disk is full only here.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return QString::fromLocal8Bit(std::strerror(errno));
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
    // A temporary folder is its scratch's as long as that is locked.
    for (const QString &name : dir.entryList({QStringLiteral(".*") + TempSuffix},
                                             QDir::Dirs | QDir::NoSymLinks | hidden)) {
        const QString scratch = name.chopped(TempSuffix.size()) + ScratchSuffix;
        if (abandoned(dir.filePath(scratch)))
            QDir(dir.filePath(name)).removeRecursively();
    }
    for (const QString &name :
         dir.entryList({QStringLiteral(".*") + ScratchSuffix}, QDir::Files | hidden)) {
        if (abandoned(dir.filePath(name)))
            QFile::remove(dir.filePath(name));
    }
}

void removeUnmarkedScratch(const QString &folder)
{
    removeScratchLeftovers(folder);
    if (folder.isEmpty())
        return;
    // Saves make neither any more: what a save through a nameless file
    // linked under a random name before its rename, and what libxlsxwriter
    // made in the report folder before unlinking it.
    static const QRegularExpression linked(QStringLiteral("^(.+)\\.([A-Za-z0-9]{6})$"));
    static const QRegularExpression zipTemp(QStringLiteral("^tmp\\.[A-Za-z0-9]{10}$"));
    // An ending that reads as a word ("profiles.xml.backup") is a copy the
    // operator made.
    const auto random = [](const QString &part) {
        const bool letters =
            std::all_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); });
        return !letters || (part.mid(1) != part.mid(1).toLower() && part != part.toUpper());
    };
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto match = linked.match(name);
        if (zipTemp.match(name).hasMatch() || (match.hasMatch() && random(match.captured(2)) &&
                                               QFileInfo(dir.filePath(match.captured(1))).isFile()))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace qvx::platform
