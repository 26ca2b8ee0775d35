#pragma once

#include "bridge/report.h"
#include "bridge/transport.h"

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

    // What came in place of an answer: nothing, the module's error
    // answers, or only reports that answer nothing.
    enum class Instead { Nothing, Errors, OtherReports };

    void answered();
    // A module that answers with errors, or floods reports of other kinds,
    // is not silent: the line says what came.
    void unanswered(Instead instead = Instead::Nothing);

private:
    void say(const QString &what) const;

    platform::Clock &m_clock;
    const QString m_who;
    const std::function<void(const QString &)> m_tell;
    qint64 m_lastAnswerMs;
    bool m_told = false;
    bool m_errors = false; // since the last answer
    bool m_others = false;
};

// The reports a read met that were no answer, to tell AnswerWatch what came.
struct NotAnswers {
    int errors = 0;
    int others = 0;
    void count(const Report &report);
    AnswerWatch::Instead instead() const;
};

// What a touch frame read that gave no frame met instead.
AnswerWatch::Instead insteadOf(TouchRead got);

} // namespace qvx::bridge
