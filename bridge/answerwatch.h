#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace qvx::platform {
class Clock;
}

namespace qvx::bridge {

// A reader's watch on the requests its module leaves unanswered. A working
// bridge answers every request, so about a second without an answer is told
// once, and the first answer after that once more. What a module sends by
// itself (INT, PS/2) is no answer to anything: its silence is not watched.
// For one reader's thread.
class AnswerWatch {
public:
    static constexpr int SilentMs = 1000;

    // who names the device in the lines ("Device 1"), empty for the one
    // module of a program; tell shows a line.
    AnswerWatch(platform::Clock &clock, QString who, std::function<void(const QString &)> tell);

    void answered();
    void unanswered();

private:
    void say(const QString &what) const;

    platform::Clock &m_clock;
    const QString m_who;
    const std::function<void(const QString &)> m_tell;
    qint64 m_lastAnswerMs;
    bool m_told = false;
};

} // namespace qvx::bridge
