// The station's framing of the robot's replies: however the bytes are cut
// into reads, the same replies are found in the same order, every one of
// them is a reply of the table, and no more than a partial reply is kept.
// The first byte chooses the cuts.

#include "benches/robot/robotframes.h"
#include "fuzz/fuzzing.h"

#include <QList>

using namespace qvx::benches;

namespace {

QList<QByteArray> frame(const QByteArray &input, int step)
{
    RobotReplyFramer framer;
    QList<QByteArray> found;
    for (qsizetype at = 0; at < input.size(); at += step) {
        framer.add(input.mid(at, step));
        while (const auto reply = framer.next())
            found << reply->text;
        FUZZ_CHECK(framer.buffered() < RobotReplyFramer::ReplyLength);
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QByteArray &text : qvxfuzz::sameInAnyReads(data, size, frame)) {
        bool known = false;
        for (const RobotReply &r : RobotReplies())
            known = known || r.text == text;
        FUZZ_CHECK(known);
    }
    return 0;
}
