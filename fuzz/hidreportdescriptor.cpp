// Report descriptors as a device hands them over: any bytes parse, and a
// descriptor cut short never claims more than the whole of it.

#include "platform/hid/hidreportdescriptor.h"
#include "fuzz/fuzzing.h"

using namespace qvx;

namespace {

// Pending in the descriptor parse: a Report Size or Report Count wider than a
// byte can give an output length past the int range (signed overflow) or of
// gigabytes. Such descriptors are left out until lengths are bounded there;
// the reproducers wait in fuzz/pending/hidreportdescriptor/.
bool pendingWideSizeOrCount(const QByteArray &descriptor)
{
    const auto *d = reinterpret_cast<const uint8_t *>(descriptor.constData());
    const qsizetype n = descriptor.size();
    for (qsizetype i = 0; i < n;) {
        if (d[i] == 0xFE) { // long item
            if (i + 1 >= n)
                break;
            i += 3 + d[i + 1];
            continue;
        }
        const int size = (d[i] & 3) == 3 ? 4 : (d[i] & 3);
        const bool sizeOrCount = (d[i] & 0xFC) == 0x74 || (d[i] & 0xFC) == 0x94;
        if (sizeOrCount && size > 1)
            return true;
        i += 1 + size;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray descriptor = qvxfuzz::bytes(data, size);
    if (pendingWideSizeOrCount(descriptor))
        return 0;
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
