#pragma once

#include <QString>
#include <QStringList>

namespace qvx::platform {

// Modal prompts: message boxes and file dialogs. The window code asks through
// this so tests can answer without a display.
class Prompts {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompts() = default;
    virtual void message(const QString &text) = 0;
    // A message box with its own caption in place of the program's name.
    virtual void messageTitled(const QString &caption, const QString &text)
    {
        (void)caption;
        message(text);
    }
    virtual Answer question(const QString &text) = 0;
    // A warning with its own caption, answered Yes or No.
    virtual Answer confirm(const QString &text, const QString &caption)
    {
        (void)caption;
        return question(text) == Answer::Yes ? Answer::Yes : Answer::No;
    }
    // Empty result: the operator cancelled.
    virtual QString openFile(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString saveFile(const QString &title, const QString &dir, const QString &filter) = 0;
};

// Records every prompt and answers from queues; used by tests and headless runs.
class ScriptedPrompts final : public Prompts {
public:
    void message(const QString &text) override { messages << text; }
    void messageTitled(const QString &caption, const QString &text) override
    {
        captions << caption;
        messages << text;
    }
    Answer question(const QString &text) override;
    // Recorded with the questions; the caption goes to captions.
    Answer confirm(const QString &text, const QString &caption) override;
    QString openFile(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFile(const QString &title, const QString &dir, const QString &filter) override;

    QStringList messages;
    QStringList questions;
    QStringList captions; // of the titled messages and confirmations, in order
    QList<Answer> answers;   // consumed front first; Cancel when empty
    QStringList fileAnswers; // consumed front first; empty when none left
};

// A save dialog's answer with the extension of the filter's first pattern
// ("Text files (*.txt *.TXT)": ".txt") when the typed name has none.
QString withFilterSuffix(const QString &path, const QString &filter);

} // namespace qvx::platform
