#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace qvxtest {

// A wait's bound when nothing tells a longer one: what takes a second here
// still holds on a machine ten times slower and six times busier. The bound
// costs nothing while things work, as a wait ends when its condition holds.
constexpr int GiveUpMs = 60000;

// Handles events until cond holds or ms have passed; whether it holds. For
// what reading threads hand over.
template <typename Cond> bool waitFor(Cond cond, int ms = GiveUpMs)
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
