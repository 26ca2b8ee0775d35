/*
 * Builds fixed-width log records and keeps one unbuffered log file open, returning as text the
 * first failure to create or write it.
 */
#include "benches/robot/robotlogs.h"

namespace qvx::benches {

QByteArray fixedRecord(const QByteArray &line, int width)
{
    QByteArray record(width, ' ');
    const int n = std::min(int(line.size()), width);
    std::copy_n(line.constData(), n, record.data());
    // "abc" at width 6 gives "abc", a zero byte and two spaces; a line of 6 or more bytes gets no
    // zero byte.
    if (n < width)
        record[n] = '\0';
    return record + "\r\n";
}

QString OpenLog::create(const QString &path)
{
    m_failed = false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_file.reset();
        return QStringLiteral("Cannot create %1: %2").arg(path, file->errorString());
    }
    m_file = std::move(file);
    return {};
}

QString OpenLog::write(const QByteArray &bytes)
{
    // With no file, or after a failed write, nothing is written or reported, so a failure is told
    // once.
    if (!m_file || m_failed)
        return {};
    if (m_file->write(bytes) == bytes.size())
        return {};
    m_failed = true;
    return QStringLiteral("Cannot write %1: %2").arg(m_file->fileName(), m_file->errorString());
}

} // namespace qvx::benches
