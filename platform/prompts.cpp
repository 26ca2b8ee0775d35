/*
 * Gives the scripted prompts their queue behaviour and adds the suffix helper for save dialogs.
 * ScriptedPrompts records what it is asked and answers from the front of its queues, falling back
 * to Cancel or an empty path when a queue is empty.
 */
#include "platform/prompts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qvx::platform {

Prompts::Answer ScriptedPrompts::question(const QString &text)
{
    questions << text;
    return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
}

Prompts::Answer ScriptedPrompts::confirm(const QString &text, const QString &caption)
{
    captions << caption;
    // The base version asks through question(), so the text is recorded there and takes the next
    // queued answer; anything but Yes, including Cancel from an empty queue, becomes No.
    return Prompts::confirm(text, caption);
}

QString ScriptedPrompts::openFile(const QString &, const QString &, const QString &)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompts::saveFile(const QString &, const QString &, const QString &)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString withFilterSuffix(const QString &path, const QString &filter)
{
    // A cancelled (empty) answer, or a name that already has a suffix, comes back unchanged.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // "*.*" and "*" contain no word characters after "*.", so such filters add nothing.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const auto match = pattern.match(filter);
    return match.hasMatch() ? path + QLatin1Char('.') + match.captured(1) : path;
}

} // namespace qvx::platform
