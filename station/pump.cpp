/*
 * Runs pending Qt events from inside long operations. The throttled variant shares one static
 * timer across all callers, and its first call always pumps.
 */
#include "station/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qvx::station {

void PumpMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpMessagesAtDisplayRate()
{
    constexpr qint64 IntervalMs = 12;
    static QElapsedTimer since;
    if (since.isValid() && since.elapsed() < IntervalMs)
        return;
    since.start();
    PumpMessages();
}

} // namespace qvx::station
