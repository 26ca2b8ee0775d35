/*
 * Shows a window modally by running a local event loop that an accepted close ends.
 */
#include "profiles/ui/modalwindow.h"

#include <QCloseEvent>
#include <QEventLoop>

void ModalWindow::showModal()
{
    QEventLoop loop;
    m_closed = [&loop] { loop.quit(); };
    setWindowModality(Qt::ApplicationModal);
    show();
    if (isVisible())
        loop.exec();
    m_closed = {};
}

void ModalWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Only an accepted close ends the loop; a refused one leaves showModal waiting.
    if (event->isAccepted() && m_closed)
        m_closed();
}
