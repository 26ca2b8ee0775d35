// Report descriptors as a device hands them over: any bytes parse, and a
// descriptor cut short never claims more than the whole of it.

#include "platform/hid/hidreportdescriptor.h"
#include "fuzz/fuzzing.h"
using namespace qvx::platform;

using namespace qvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray descriptor = qvxfuzz::bytes(data, size);
    const HidReportLayout whole = parseReportDescriptor(descriptor);
    FUZZ_CHECK(whole.outputReportLength >= 0);
    for (const qsizetype cut : {descriptor.size() / 2, descriptor.size() - 1}) {
        if (cut < 0)
            continue;
        const HidReportLayout part = parseReportDescriptor(descriptor.left(cut));
        FUZZ_CHECK(part.outputReportLength <= whole.outputReportLength);
        FUZZ_CHECK(!part.numbered || whole.numbered);
    }
    return 0;
}
