#pragma once

#include <QApplication>

// The last net for exceptions: one that escapes an event handler is shown in
// a message box with its text instead of ending the program.
class QvxApplication : public QApplication {
public:
    QvxApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};
