#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

namespace qvx::emulator {

// Appends one line per report: the bridge number, '>' (station to bridge) or
// '<' (bridge to station), then the 9 bytes as upper-case hex, e.g.
// "0 > 00 47 AA 00 00 00 00 00 00". Tools read this format.
class TraceFile {
public:
    explicit TraceFile(const QString &path);
    void write(int bridge, bool toBridge, const quint8 *report9);
    // Why the file could not be opened for appending; empty once open.
    QString error() const { return m_error; }

private:
    QMutex m_mutex;
    QFile m_file;
    QString m_error;
};

// The line written for one report, without its line end.
QString traceLine(int bridge, bool toBridge, const quint8 *report9);

} // namespace qvx::emulator
