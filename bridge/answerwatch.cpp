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
    if (std::exchange(m_told, false))
        say(QStringLiteral("the module answers again"));
}

void AnswerWatch::unanswered()
{
    if (m_told || m_clock.monotonicMs() - m_lastAnswerMs < SilentMs)
        return;
    m_told = true;
    say(QStringLiteral("no answer from the module (USB Read Time out)"));
}

void AnswerWatch::say(const QString &what) const
{
    if (m_who.isEmpty())
        m_tell(what.left(1).toUpper() + what.mid(1));
    else
        m_tell(m_who + QStringLiteral(": ") + what);
}

} // namespace qvx::bridge
