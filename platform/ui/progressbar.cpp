#include "platform/ui/progressbar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>

namespace qvx::platform {

void moveBar(QProgressBar *bar, int percent, bool held)
{
    if (bar->value() == percent)
        return;
    // setValue repaints at once; the bar asks for the window's next update instead.
    bar->setUpdatesEnabled(false);
    bar->setValue(percent);
    bar->setUpdatesEnabled(true);
    if (!held || !bar->isVisible())
        return;
    constexpr qint64 FrameMs = 33;
    // One window thread: one pace for every bar.
    static QElapsedTimer painted;
    if (painted.isValid() && painted.elapsed() < FrameMs)
        return;
    painted.start();
    // The update the loop would deliver once the operation ends, now: it
    // paints whatever of the window waits, the bar among it.
    QCoreApplication::sendPostedEvents(bar->window(), QEvent::UpdateRequest);
}

} // namespace qvx::platform
