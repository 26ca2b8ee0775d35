#pragma once

#include "bridge/outcome.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace qvx::platform {
class Clock;
class Prompts;
} // namespace qvx::platform

namespace qvx::station {

// The "Messages" memo and the run log. Memo lines may come from any thread;
// lineAdded is always raised on the log's own (window) thread.
class MessageLog : public QObject {
    Q_OBJECT
public:
    MessageLog(platform::Clock &clock, platform::Prompts &prompts, QObject *parent = nullptr);
    ~MessageLog() override;

    // Run log location; LogFilePath becomes DebugDir + "/log.txt".
    void setDebugDir(const QString &debugDir);
    QString LogFilePath() const { return m_logPath; }

    // Appends one memo line.
    void add(const QString &text);
    // Memo line, then the same text to the run log when one is open.
    void addAndLog(const QString &text);
    const QStringList &lines() const { return m_lines; }
    // Shows the lines of a bridge operation where each belongs; its ok.
    bool say(const bridge::Outcome &outcome);
    // Memo lines added on this thread also go to *lines until the capture ends.
    void startCapture(QStringList *lines) { m_capture = lines; }
    void stopCapture() { m_capture = nullptr; }

    // Replaces the run log and writes its start and version lines; on
    // failure shows "Create log file fail" and leaves no log open.
    bool OpenLogFile();
    void WriteLog(const QString &text);
    void CloseLogFile();
    bool isLogOpen() const { return m_log != nullptr; }

signals:
    void lineAdded(const QString &text);

private:
    void addOnOwnThread(const QString &text);
    // Appends to the open run log; a failed write is one memo line per log.
    void append(const QString &text);

    platform::Clock &m_clock;
    platform::Prompts &m_prompts;
    QString m_logPath;
    std::unique_ptr<QFile> m_log;
    QStringList m_lines;
    QStringList *m_capture = nullptr;
    bool m_writeFailTold = false;
};

} // namespace qvx::station
