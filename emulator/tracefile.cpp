/*
 * Appends one formatted line per report to a file opened at construction; write() holds the mutex
 * so lines from different threads never interleave, and flushes each line at once.
 */
#include "emulator/tracefile.h"

namespace qvx::emulator {

QString traceLine(int bridge, bool toBridge, const quint8 *report9)
{
    QString line = QString::number(bridge) + (toBridge ? QLatin1String(" >") : QLatin1String(" <"));
    for (int i = 0; i < 9; ++i)
        line += QString::asprintf(" %02X", report9[i]);
    return line;
}

TraceFile::TraceFile(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        m_error = m_file.errorString();
}

void TraceFile::write(int bridge, bool toBridge, const quint8 *report9)
{
    const QMutexLocker lock(&m_mutex);
    // After a failed open, every report is dropped without a word.
    if (!m_file.isOpen())
        return;
    m_file.write((traceLine(bridge, toBridge, report9) + QLatin1Char('\n')).toLatin1());
    m_file.flush();
}

} // namespace qvx::emulator
