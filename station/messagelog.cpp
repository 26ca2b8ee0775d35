/*
 * Collects memo lines and writes the run log file. Memo lines added on the window thread go to any
 * capture list and straight to the line list; lines from other threads are queued to the window
 * thread. Run log writes are timestamped, local-8-bit encoded and flushed each time, and WriteLog
 * writes nothing until OpenLogFile has succeeded.
 */
#include "station/messagelog.h"

#include "platform/clock.h"
#include "platform/prompts.h"
#include "qvx_config.h"

#include <QThread>
using namespace qvx::platform;

namespace qvx::station {

MessageLog::MessageLog(Clock &clock, Prompts &prompts, QObject *parent)
    : QObject(parent), m_clock(clock), m_prompts(prompts)
{
}

MessageLog::~MessageLog() = default;

void MessageLog::setDebugDir(const QString &debugDir)
{
    m_logPath = debugDir + QStringLiteral("/log.txt");
}

bool MessageLog::say(const bridge::Outcome &outcome)
{
    for (const auto &note : outcome.notes) {
        switch (note.where) {
        case bridge::Shown::Memo:
            add(note.text);
            break;
        case bridge::Shown::MemoAndRunLog:
            addAndLog(note.text);
            break;
        case bridge::Shown::RunLog:
            WriteLog(note.text);
            break;
        }
    }
    return outcome.ok;
}

void MessageLog::add(const QString &text)
{
    // Only lines added on the log's own thread reach the capture list; queued lines from reading
    // threads skip it.
    if (QThread::currentThread() == thread()) {
        if (m_capture)
            m_capture->append(text);
        addOnOwnThread(text);
        return;
    }
    // text is captured by value so it outlives this call until the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, text] { addOnOwnThread(text); }, Qt::QueuedConnection);
}

void MessageLog::addOnOwnThread(const QString &text)
{
    m_lines << text;
    emit lineAdded(text);
}

void MessageLog::addAndLog(const QString &text)
{
    add(text);
    WriteLog(text);
}

bool MessageLog::OpenLogFile()
{
    // Any earlier log is closed first, so a failed open leaves no log open.
    CloseLogFile();
    auto file = std::make_unique<QFile>(m_logPath);
    if (m_logPath.isEmpty() || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_prompts.message(QStringLiteral("Create log file fail"));
        return false;
    }
    m_log = std::move(file);
    const QDateTime t = m_clock.now();
    const QString start = QString::asprintf("Start at %02d/%02d %02d:%02d\r\n", t.date().month(),
                                            t.date().day(), t.time().hour(), t.time().minute());
    const QString version =
        QString::asprintf("QVX Ver. %d.%d.%d.%d\r\n", QVX_VERSION_MAJOR, QVX_VERSION_MINOR,
                          QVX_VERSION_PATCH, QVX_VERSION_TWEAK);
    // Reset for each log, so a new file can report its own first failed write.
    m_writeFailTold = false;
    append(start + version);
    return true;
}

void MessageLog::WriteLog(const QString &text)
{
    // With no open log the line is dropped silently.
    if (!m_log)
        return;
    const QTime t = m_clock.now().time();
    // The text goes in as it stands: no format expansion.
    const QString line = QString::asprintf("[%02d:%02d:%02d] ", t.hour(), t.minute(), t.second()) +
                         text + QStringLiteral("\r\n");
    append(line);
}

void MessageLog::append(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // A short write or a failed flush both count as failure.
    if (m_log->write(bytes) == bytes.size() && m_log->flush())
        return;
    // A full disk is told once per log, not on every line after it.
    if (!m_writeFailTold) {
        m_writeFailTold = true;
        // Uses add rather than addAndLog, so the failure message is not written back into the
        // failing log.
        add(QStringLiteral("Write log file fail: %1: %2").arg(m_logPath, m_log->errorString()));
    }
}

void MessageLog::CloseLogFile()
{
    if (m_log)
        m_log->close();
    m_log.reset();
}

} // namespace qvx::station
