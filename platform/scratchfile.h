#pragma once

#include <QString>

namespace qvx::platform {

// The file a save writes before it takes its target's name: hidden, beside
// the target (so that the rename replaces the target at once), named
// ".<target name>-<6 hex digits>.qvx-saving" and locked while its writer
// lives, so that a later start tells a killed save's leftover from a save
// still being written. Removed, with its temporary folder, unless it took
// the target's name.
class ScratchFile {
public:
    explicit ScratchFile(const QString &target);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // errno of the failed open, or of the temporary folder not made.
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    // A folder beside the scratch, its name ending ".qvx-temp", for a
    // writer's own temporary files; it goes with the scratch. Empty when it
    // could not be made (error() tells why).
    QString tempFolder();
    // The written scratch on the disk; empty when it is, else why not.
    QString sync();
    // The written scratch becomes target; empty when it did, else why not.
    QString replace(const QString &target);

private:
    void removeTempFolder();

    QString m_path;
    QString m_tempFolder;
    int m_fd = -1;
    int m_error = 0;
    bool m_renamed = false;
};

// Whether `path` names the file open as `fd` (a link is not followed).
bool namesFile(const QString &path, int fd);

// Removes from `folder` what saves killed before their end left there: only
// scratch files and their temporary folders, by the names a save gives them
// and only while no save holds their lock. A save still being written, in
// this process or another, keeps its scratch; every other file stays.
void removeScratchLeftovers(const QString &folder);

} // namespace qvx::platform
