#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace qvx::benches {

// A log line as a record of `width` bytes: the line, its terminating zero
// and spaces, a longer line cut at width; then CR LF.
QByteArray fixedRecord(const QByteArray &line, int width);

// A text log the tests keep open while they run. Every write goes to the
// disk at once; a file that cannot be made or written is told once and
// then left alone.
class OpenLog {
public:
    // Empties or creates path; the reason when it cannot.
    QString create(const QString &path);
    bool isOpen() const { return m_file != nullptr; }
    // The reason of a first failed write; empty otherwise.
    QString write(const QByteArray &bytes);
    void close() { m_file.reset(); }

private:
    std::unique_ptr<QFile> m_file;
    bool m_failed = false;
};

} // namespace qvx::benches
