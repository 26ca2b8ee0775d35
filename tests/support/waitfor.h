#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace qvxtest {

// Handles events until cond holds or ms have passed; whether it holds. For
// what reading threads hand over.
template <typename Cond> bool waitFor(Cond cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return cond();
}

} // namespace qvxtest
