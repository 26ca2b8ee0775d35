// The robot peer's splitting of what the station writes into frames: cut
// into any reads, the same frames come out, each starts with "$" and has
// the length its command gives it, and nothing but a partial frame is kept.
// The first byte chooses the cuts.

#include "emulator/robotpeer.h"
#include "fuzz/fuzzing.h"

using namespace qvx::emulator;

namespace {

QList<QByteArray> split(const QByteArray &input, int step)
{
    RobotFrameSplitter splitter;
    QList<QByteArray> found;
    for (qsizetype at = 0; at < input.size(); at += step) {
        splitter.add(input.mid(at, step));
        for (QByteArray f = splitter.next(); !f.isEmpty(); f = splitter.next())
            found << f;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QByteArray &f : qvxfuzz::sameInAnyReads(data, size, split)) {
        FUZZ_CHECK(f.startsWith('$'));
        FUZZ_CHECK(f.size() == (f.startsWith("$R1") ? 9 : 5));
    }
    return 0;
}
