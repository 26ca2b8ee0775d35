/*
 * Tests the robot's frame texts: the fixed command table, robotFrame, robotChecksum, the reply
 * table with the log line and route each reply maps to, and RobotReplyFramer, which cuts replies
 * out of arbitrary chunks of received bytes. A frame is '$', a letter, its payload and a two-digit
 * checksum.
 */
#include "benches/robot/robotframes.h"

#include <QList>
#include <gtest/gtest.h>

using namespace qvx::benches;

TEST(RobotFrames, EveryCommandAndReplyCarriesItsChecksum)
{
    // The checksum is the low byte, in upper-case hex, of the sum of the characters after '$'.
    // "R1000A" sums to 0x52 + 0x31 + 3 * 0x30 + 0x41 = 0x154, giving "$R1000A54".
    const QList<QByteArray> commands = {
        "$R082",     "$R1000144", "$R1000245", "$R1000346", "$R1000447", "$R1000548", "$R1000649",
        "$R100074A", "$R100084B", "$R100094C", "$R1000A54", "$R1000B55", "$R1000C56", "$R385"};
    for (int i = 0; i < commands.size(); ++i)
        EXPECT_EQ(RobotCommandTable()[size_t(i)], commands[i]) << i;
    EXPECT_EQ(robotFrame('N', "0"), "$N07E");

    const QList<QByteArray> replies = {"$r0000062", "$r3000065", "$r1ffffbb", "$r1000164",
                                       "$r1000265", "$r1000366", "$r1000467", "$r1000568",
                                       "$r1000669", "$r100076A", "$r100086B", "$r100096C",
                                       "$r1000A74", "$r1000B75", "$r1000C76"};
    for (int i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(RobotReplies()[size_t(i)].text, replies[i]) << i;
        // The fail reply is the robot's own text, not a sum of its characters.
        if (i != 2) {
            EXPECT_EQ(robotChecksum(replies[i].mid(1, 6)), replies[i].right(2)) << i;
        }
    }
    EXPECT_EQ(RobotReplies()[12].line, QStringLiteral("Start Route 10 Success"));
    EXPECT_EQ(RobotReplies()[12].route, 10);
    EXPECT_EQ(RobotReplies()[2].line, QStringLiteral("Set Route Fail"));
}

TEST(RobotFrames, RepliesAreFramedFromWhatArrives)
{
    // Each row feeds its chunks in order and drains every complete reply after each one. A reply
    // with a wrong checksum, such as "$r1000A75", is dropped and the next one is still found. A
    // lower-case hex digit frames nothing.
    const struct {
        const char *name;
        QList<QByteArray> chunks;
        QList<int> routes; // -1 power on, 0 start or fail
    } cases[] = {
        {"whole", {"$r1000A74"}, {10}},
        {"split", {"$r100", "0A74"}, {10}},
        {"line end behind", {"$r1000A74\r\n"}, {10}},
        {"two at once", {"$r0000062\r\n$r1000164\r\n"}, {0, 1}},
        {"noise before", {"xx$$r1000C76"}, {12}},
        {"bad sum", {"$r1000A75$r1000265"}, {2}},
        {"lower-case digit", {"$r1000a74"}, {}},
    };
    for (const auto &c : cases) {
        RobotReplyFramer framer;
        QList<int> routes;
        for (const QByteArray &chunk : c.chunks) {
            framer.add(chunk);
            while (const auto reply = framer.next())
                routes << reply->route;
        }
        EXPECT_EQ(routes, c.routes) << c.name;
        // After draining, the framer never holds a whole reply's length of bytes.
        EXPECT_LT(framer.buffered(), RobotReplyFramer::ReplyLength) << c.name;
    }
}
