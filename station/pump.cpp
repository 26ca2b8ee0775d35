#include "station/pump.h"

#include <QCoreApplication>

namespace qvx {

void PumpMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qvx
