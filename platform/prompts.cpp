#include "platform/prompts.h"

namespace qvx::platform {

Prompts::Answer ScriptedPrompts::question(const QString &text)
{
    questions << text;
    return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
}

Prompts::Answer ScriptedPrompts::confirm(const QString &text, const QString &caption)
{
    captions << caption;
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

} // namespace qvx::platform
