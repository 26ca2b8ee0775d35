#include "station/pump.h"

#include <QCoreApplication>

namespace qvx::station {

void PumpMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qvx::station
