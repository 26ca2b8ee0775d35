/*
 * Watches whether a module answers its requests. It tells one line once answers have been missing
 * for SilentMs, and one more when answers resume. answered() and unanswered() share the
 * last-answer time, the told flag and the kinds seen since the last answer. NotAnswers and
 * insteadOf turn what a read met into the Instead value passed to unanswered().
 */
#include "bridge/answerwatch.h"

#include "platform/clock.h"

#include <utility>

namespace qvx::bridge {

AnswerWatch::AnswerWatch(platform::Clock &clock, QString who,
                         std::function<void(const QString &)> tell)
    : m_clock(clock), m_who(std::move(who)), m_tell(std::move(tell)),
      m_lastAnswerMs(clock.monotonicMs())
{
}

void AnswerWatch::answered()
{
    m_lastAnswerMs = m_clock.monotonicMs();
    m_errors = false;
    m_others = false;
    // The recovery line follows only a told silence, and std::exchange clears the flag so the next
    // silence can be told again.
    if (std::exchange(m_told, false))
        say(QStringLiteral("the module answers again"));
}

void AnswerWatch::unanswered(Instead instead)
{
    m_errors |= instead == Instead::Errors;
    m_others |= instead == Instead::OtherReports;
    // Kinds collect until the next answer. With the last answer at 5000 ms, a call at 5999 stays
    // quiet, one at 6000 tells, and later calls say nothing.
    if (m_told || m_clock.monotonicMs() - m_lastAnswerMs < SilentMs)
        return;
    m_told = true;
    // Errors outrank other reports when both were met since the last answer.
    if (m_errors)
        say(QStringLiteral("the module answers with errors"));
    else if (m_others)
        say(QStringLiteral("the module sends reports that answer nothing"));
    else
        say(QStringLiteral("no answer from the module (USB Read Time out)"));
}

void NotAnswers::count(const Report &report)
{
    if (CheckReportMarker(report) == MarkerError)
        ++errors;
    else
        ++others;
}

AnswerWatch::Instead NotAnswers::instead() const
{
    if (errors > 0)
        return AnswerWatch::Instead::Errors;
    return others > 0 ? AnswerWatch::Instead::OtherReports : AnswerWatch::Instead::Nothing;
}

AnswerWatch::Instead insteadOf(TouchRead got)
{
    switch (got) {
    case TouchRead::Errors:
        return AnswerWatch::Instead::Errors;
    case TouchRead::OtherReports:
        return AnswerWatch::Instead::OtherReports;
    default:
        return AnswerWatch::Instead::Nothing;
    }
}

void AnswerWatch::say(const QString &what) const
{
    if (m_who.isEmpty())
        m_tell(what.left(1).toUpper() + what.mid(1));
    else
        m_tell(m_who + QStringLiteral(": ") + what);
}

} // namespace qvx::bridge
