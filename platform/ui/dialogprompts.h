#pragma once

#include "platform/prompts.h"

class QWidget;

namespace qvx::platform {

// Message boxes and file dialogs over a parent window.
class DialogPrompts final : public Prompts {
public:
    explicit DialogPrompts(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    void message(const QString &text) override;
    void messageTitled(const QString &caption, const QString &text) override;
    Answer question(const QString &text) override;
    Answer confirm(const QString &text, const QString &caption) override;
    QString openFile(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFile(const QString &title, const QString &dir, const QString &filter) override;

private:
    QWidget *m_parent;
};

} // namespace qvx::platform
