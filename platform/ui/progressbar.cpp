#include "platform/ui/progressbar.h"

#include "platform/heldwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <utility>

namespace qvx::platform {

namespace {

constexpr qint64 FrameMs = 33;

// One window thread: one pace for every bar. Touched on that thread alone.
QElapsedTimer painted;
// Windows with a bar move the pace held back.
QList<QPointer<QWidget>> owed;
// Read by reading threads too, which then leave at once.
std::atomic<bool> anyOwed{false};

bool paceAllows()
{
    return !painted.isValid() || painted.elapsed() >= FrameMs;
}

// The update the loop would deliver once the operation ends, now: it paints
// whatever of the window waits, the bar among it.
void paint(QWidget *window)
{
    painted.start();
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

void paintOwed()
{
    if (!anyOwed.load(std::memory_order_relaxed))
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !paceAllows())
        return;
    anyOwed.store(false, std::memory_order_relaxed);
    for (const QPointer<QWidget> &window : std::exchange(owed, {})) {
        if (window)
            paint(window);
    }
}

} // namespace

void moveBar(QProgressBar *bar, int percent, bool held)
{
    paintOwed();
    if (bar->value() == percent)
        return;
    // setValue repaints at once; the bar asks for the window's next update instead.
    bar->setUpdatesEnabled(false);
    bar->setValue(percent);
    bar->setUpdatesEnabled(true);
    if (!held || !bar->isVisible())
        return;
    QWidget *window = bar->window();
    if (paceAllows()) {
        paint(window);
        return;
    }
    // The operation may move no bar again for long: its exchanges with the
    // module paint this move once the pace allows.
    if (!owed.contains(window))
        owed.append(window);
    anyOwed.store(true, std::memory_order_relaxed);
    setHeldWork(&paintOwed);
}

void showBar(QProgressBar *bar, bool shown)
{
    // A move the pace held back would be hidden before it was ever seen:
    // the last value reaches the screen first.
    if (!shown && bar->isVisible()) {
        QWidget *window = bar->window();
        if (owed.removeAll(window) > 0)
            paint(window);
    }
    bar->setVisible(shown);
}

} // namespace qvx::platform
