#include "platform/ui/dialogprompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace qvx::platform {

void DialogPrompts::message(const QString &text)
{
    QMessageBox::information(m_parent, QApplication::applicationName(), text);
}

void DialogPrompts::messageTitled(const QString &caption, const QString &text)
{
    QMessageBox::information(m_parent, caption, text);
}

Prompts::Answer DialogPrompts::question(const QString &text)
{
    const auto b = QMessageBox::question(m_parent, QApplication::applicationName(), text,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (b == QMessageBox::Yes)
        return Answer::Yes;
    if (b == QMessageBox::No)
        return Answer::No;
    return Answer::Cancel;
}

Prompts::Answer DialogPrompts::confirm(const QString &text, const QString &caption)
{
    const auto b =
        QMessageBox::warning(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No);
    return b == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString DialogPrompts::openFile(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(m_parent, title, dir, filter);
}

QString DialogPrompts::saveFile(const QString &title, const QString &dir, const QString &filter)
{
    // The caller decides what happens to an existing file, so no overwrite prompt here.
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(m_parent, title, dir, filter, &chosenFilter,
                                                      QFileDialog::DontConfirmOverwrite);
    return withFilterSuffix(path, chosenFilter.isEmpty() ? filter : chosenFilter);
}

} // namespace qvx::platform
