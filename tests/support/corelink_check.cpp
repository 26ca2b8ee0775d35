// Links the wire and the module data into a program with QtCore alone.
#include "bridge/registers.h"
#include "bridge/slots.h"
#include "moduledata/countrange.h"
#include "moduledata/sbjimage.h"
#include "platform/clock.h"

int main()
{
    qvx::platform::ManualClock clock;
    qvx::bridge::DeviceSlots devices(clock, 1, 2);
    qvx::bridge::Registers registers(clock);
    const bool failed = !registers.ResetDevice(devices.device(0).get());
    const auto image =
        qvx::moduledata::ReadSbjImage(QByteArray(qvx::moduledata::SbjImage::Size, 0));
    return failed && image && devices.DeviceCount() == 0 ? 0 : 1;
}
