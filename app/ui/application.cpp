/*
 * Wraps QApplication::notify so that an exception from any event handler is shown with the
 * application's name and the event reports false.
 */
#include "app/ui/application.h"

#include "platform/error.h"

#include <QMessageBox>

bool QvxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        QMessageBox::critical(nullptr, applicationName(),
                              qvx::platform::exceptionText(std::current_exception()));
    }
    return false;
}
