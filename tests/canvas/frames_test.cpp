/*
 * Checks the parsers that turn raw touch-controller frames in three layouts, HVN, ZT and MTK CY,
 * into calls on a FrameSink while keeping finger, touching and clear state in a shared TouchState.
 * RecordingSink writes each call as a text line, and tests compare those lines in order after take
 * drops the key lines. hvn builds HVN frames byte by byte. ParserFixture runs a parser with the
 * fixture's state and sink, so state carries from one parse to the next within a test.
 */
#include "canvas/frames.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace qvx::canvas;

namespace {

// Keeps every call as a line; gesture 10 arms the clear as the drawing does.
class RecordingSink final : public FrameSink {
public:
    // Holds the same TouchState the parser updates, so gesture 10 sets the flag the parser acts on
    // afterwards.
    explicit RecordingSink(TouchState &state) : m_state(state) {}
    void StoreTouchPoint(int index, quint16 x, quint16 y, quint16 width, int event) override
    {
        // An up line leaves out position and width, so it matches whatever coordinates the parser
        // passes with it.
        calls << (event == EventUp ? QStringLiteral("store %1 up").arg(index)
                                   : QStringLiteral("store %1 %2,%3 w%4 e%5")
                                         .arg(index)
                                         .arg(x)
                                         .arg(y)
                                         .arg(width)
                                         .arg(event));
    }
    void HandleGesture(int code, int x, int y) override
    {
        if (code == 10)
            m_state.ClearOnRelease = true;
        calls << QStringLiteral("gesture %1 %2,%3").arg(code).arg(x).arg(y);
    }
    void ShowKeys(quint8 bits) override { calls << QStringLiteral("keys %1").arg(bits); }
    void ShowZtKeys(quint8 bits) override { calls << QStringLiteral("zt keys %1").arg(bits); }
    void ClearCanvas() override { calls << QStringLiteral("clear"); }
    void ShowPoint(int index, int x, int y, int width) override
    {
        calls << QStringLiteral("show %1 %2,%3 w%4").arg(index).arg(x).arg(y).arg(width);
    }
    // Drops the key lines every HVN frame brings.
    QStringList take()
    {
        // Returns the lines gathered since the last take and empties the list, so each check sees
        // only the latest parses.
        QStringList out;
        for (const QString &c : calls)
            if (!c.startsWith(QLatin1String("keys")))
                out << c;
        calls.clear();
        return out;
    }
    QStringList calls;

private:
    TouchState &m_state;
};

// An invalid point still has its x and y written, only its valid bit stays clear.
struct Pt {
    bool valid = false;
    int x = 0, y = 0;
};

FrameBuffer hvn(int fingers, Pt p1 = {}, Pt p2 = {}, int w1 = 0, int w2 = 0, int gesture = 0,
                int keys = 0)
{
    FrameBuffer f{};
    // Finger count in the low three bits of byte 0, gesture code above it; byte 1 holds keys,
    // bytes 2 to 7 the two points and bytes 8 and 9 their widths, all zero unless set.
    f[0] = quint8(gesture << 3 | fingers);
    f[1] = quint8(keys);
    const Pt pts[2] = {p1, p2};
    for (int i = 0; i < 2; ++i) {
        // Bit 7 is the valid flag, bits 4 to 6 and 0 to 2 hold bits 8 to 10 of x and y: 0x5A3,
        // 0x2C1 becomes 0xD2, 0xA3, 0xC1.
        f[size_t(2 + 3 * i)] =
            quint8((pts[i].valid ? 0x80 : 0) | (pts[i].x >> 8 & 7) << 4 | (pts[i].y >> 8 & 7));
        f[size_t(3 + 3 * i)] = quint8(pts[i].x);
        f[size_t(4 + 3 * i)] = quint8(pts[i].y);
    }
    f[8] = quint8(w1);
    f[9] = quint8(w2);
    return f;
}

struct ParserFixture : ::testing::Test {
    TouchState state;
    // Declared after state, which it refers to, so state exists when the sink is built.
    RecordingSink sink{state};
    void parse(ParserProc parser, const FrameBuffer &f) { parser(f.data(), state, sink); }
};

} // namespace

TEST(Protocols, TableGivesLengthRegisterAndParser)
{
    struct {
        int index;
        int length;
        int reg;
        ParserProc parser;
    } cases[] = {{0, 10, 0x10, ParseHvnFrame},  {1, 11, 0x00, ParseZtFrame},
                 {2, 7, 0x00, ParseMtkCyFrame}, {3, 10, 0x10, ParseHvnFrame},
                 {4, 10, 0x10, ParseHvnFrame},  {5, 10, 0x10, ParseHvnFrame},
                 {-1, 10, 0x10, ParseHvnFrame}};
    // Index 0 and indices 3 to 5 give HVN's 10 bytes at register 0x10, 1 gives ZT's 11 bytes and 2
    // gives MTK CY's 7 bytes at register 0; -1 also falls back to HVN.
    for (const auto &c : cases) {
        const ProtocolInfo p = protocolInfo(c.index);
        EXPECT_EQ(p.frameLength, c.length) << c.index;
        EXPECT_EQ(p.frameRegister, c.reg) << c.index;
        EXPECT_EQ(p.parser, c.parser) << c.index;
    }
}

TEST_F(ParserFixture, HvnFingerStateStepsAndClears)
{
    struct {
        int from;
        int valid; // points valid in the frame
        bool twoLine;
        int to;
        bool clears;
    } cases[] = {
        {0, 0, false, 0, false}, {0, 1, false, 1, false}, {0, 2, false, 2, false},
        {1, 0, false, 0, false}, {1, 1, false, 1, false}, {1, 2, false, 2, true},
        {2, 0, false, 0, true},  {2, 1, false, 2, false}, {2, 2, false, 2, false},
        {1, 2, true, 2, false},  {2, 0, true, 0, false},
    };
    // The state follows the count of valid points, except that one point keeps 2 at 2; going from
    // 1 to 2 or from 2 to 0 clears, unless TwoLineMode is set.
    for (const auto &c : cases) {
        state = TouchState{};
        state.FingerState = c.from;
        state.TwoLineMode = c.twoLine;
        parse(ParseHvnFrame, hvn(c.valid, {c.valid >= 1, 10, 20}, {c.valid >= 2, 30, 40}));
        EXPECT_EQ(state.FingerState, c.to) << c.from << " " << c.valid << " " << c.twoLine;
        EXPECT_EQ(sink.take().contains(QStringLiteral("clear")), c.clears)
            << c.from << " " << c.valid << " " << c.twoLine;
    }
}

TEST_F(ParserFixture, HvnPointsGoDownMoveUpWithElevenBitPositions)
{
    // All 11 bits come through as 1443, 705; a newly seen point is shown, then stored with event
    // 2.
    parse(ParseHvnFrame, hvn(1, {true, 0x5A3, 0x2C1}, {}, 200));
    EXPECT_EQ(sink.take(), QStringList({"show 0 1443,705 w200", "store 0 1443,705 w200 e2"}));
    // One finger to two clears first; point 0, already touching, gets event 3, point 1 event 2,
    // and 0x7FF reads 2047.
    parse(ParseHvnFrame, hvn(2, {true, 0x7FF, 0x7FF}, {true, 3, 4}, 1, 2));
    EXPECT_EQ(sink.take(), QStringList({"clear", "show 0 2047,2047 w1", "store 0 2047,2047 w1 e3",
                                        "show 1 3,4 w2", "store 1 3,4 w2 e2"}));
    // Point 2 lifts: an up without a position, and no read-out.
    parse(ParseHvnFrame, hvn(1, {true, 5, 6}));
    EXPECT_EQ(sink.take(), QStringList({"show 0 5,6 w0", "store 0 5,6 w0 e3", "store 1 up"}));
    // 2 to 0 clears and lifts point 0; the second empty frame has nothing left to lift.
    parse(ParseHvnFrame, hvn(0));
    EXPECT_EQ(sink.take(), QStringList({"clear", "store 0 up"}));
    parse(ParseHvnFrame, hvn(0));
    EXPECT_EQ(sink.take(), QStringList());
    EXPECT_EQ(state.TouchingFlags[0], 0);
}

TEST_F(ParserFixture, HvnKeysAndTheFingerCountPlaysNoPartInPoints)
{
    // Finger count 0 with a valid point still stores it.
    parse(ParseHvnFrame, hvn(0, {true, 1, 2}, {}, 0, 0, 0, 0xA5));
    // The key byte 0xA5 = 165 is passed on before anything else in the frame.
    EXPECT_EQ(sink.calls.first(), QStringLiteral("keys 165"));
    EXPECT_TRUE(sink.take().contains(QStringLiteral("store 0 1,2 w0 e2")));
}

TEST_F(ParserFixture, HvnSinglePointStoresNothingUntilTheFingersAreGone)
{
    state.SinglePoint = true;
    // Several points are only shown, not stored, until a frame with no finger ends the
    // multi-touch; then a single point is stored again.
    parse(ParseHvnFrame, hvn(3, {true, 10, 20}, {true, 30, 40}));
    EXPECT_EQ(sink.take(), QStringList({"show 0 10,20 w0", "show 1 30,40 w0"}));
    parse(ParseHvnFrame, hvn(1, {true, 11, 21}));
    EXPECT_EQ(sink.take(), QStringList({"show 0 11,21 w0"}));
    parse(ParseHvnFrame, hvn(0));
    EXPECT_FALSE(state.MultiTouch);
    EXPECT_EQ(sink.take(), QStringList({"clear"}));
    parse(ParseHvnFrame, hvn(1, {true, 12, 22}));
    EXPECT_EQ(sink.take(), QStringList({"show 0 12,22 w0", "store 0 12,22 w0 e2"}));
}

TEST_F(ParserFixture, HvnGestureTenWithNoFingerClearsInTheSameFrame)
{
    // The gesture gets point 1's x and y although it is invalid; with no finger the clear runs at
    // once and the flag resets.
    parse(ParseHvnFrame, hvn(0, {false, 100, 200}, {}, 0, 0, 10));
    EXPECT_EQ(sink.take(), QStringList({"gesture 10 100,200", "clear"}));
    EXPECT_FALSE(state.ClearOnRelease);
    // With a finger down the clear waits for its release.
    parse(ParseHvnFrame, hvn(1, {true, 1, 1}, {}, 0, 0, 10));
    EXPECT_TRUE(state.ClearOnRelease);
    EXPECT_FALSE(sink.take().contains(QStringLiteral("clear")));
    parse(ParseHvnFrame, hvn(0));
    EXPECT_TRUE(sink.take().contains(QStringLiteral("clear")));
}

TEST_F(ParserFixture, ZtIgnoresFramesStartingWithFF)
{
    FrameBuffer f{};
    // A first byte of 0xFF drops the whole frame, its key byte 0xF0 included.
    f[0] = 0xFF;
    f[9] = 0xF0;
    parse(ParseZtFrame, f);
    EXPECT_TRUE(sink.calls.isEmpty());
    EXPECT_EQ(state.FingerState, 0);
}

TEST_F(ParserFixture, ZtReadsBothPointsWithTheirOwnY)
{
    FrameBuffer f{};
    f[0] = 0x12; // two points, keys valid
    const quint8 points[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // Each point is big-endian x then y: 0x0102 = 258, 0x0304 = 772, 0x0506 = 1286, 0x0708 = 1800;
    // the upper nibble of 0xA0 gives keys 10, reported after both points.
    std::copy(std::begin(points), std::end(points), f.begin() + 1);
    f[9] = 0xA0;
    parse(ParseZtFrame, f);
    EXPECT_EQ(sink.take(),
              QStringList({"show 0 258,772 w0", "store 0 258,772 w0 e2", "show 1 1286,1800 w0",
                           "store 1 1286,1800 w0 e2", "zt keys 10"}));
    EXPECT_EQ(state.FingerState, 2);
    // One point left: point 2 lifts, its read-out still shows the bytes.
    f[0] = 0x01;
    // Without the 0x10 bit in byte 0 no key call follows, though byte 9 still holds 0xA0.
    parse(ParseZtFrame, f);
    EXPECT_EQ(sink.take(), QStringList({"show 0 258,772 w0", "store 0 258,772 w0 e3",
                                        "show 1 1286,1800 w0", "store 1 up"}));
    f[0] = 0x00;
    parse(ParseZtFrame, f);
    // The clear comes first; point 0 is shown as it lifts, while point 1, already up, gets no
    // call.
    EXPECT_EQ(sink.take(), QStringList({"clear", "show 0 258,772 w0", "store 0 up"}));
    EXPECT_EQ(state.FingerState, 0);
}

TEST_F(ParserFixture, ZtOneFingerDrawsStrokes)
{
    FrameBuffer f{};
    f[0] = 0x01;
    parse(ParseZtFrame, f);
    EXPECT_EQ(state.FingerState, 1);
}

TEST(MtkCy, GestureTable)
{
    struct {
        quint8 kind, direction;
        int code;
    } cases[] = {{1, 1, 11}, {2, 0x7F, 11}, {3, 0, 12}, {1, 0x80, 12}, {5, 1, 5}, {5, 0xFF, 6},
                 {6, 1, 3},  {6, 0x80, 4},  {6, 0, 4},  {4, 1, 0},     {0, 1, 0}, {7, 0x80, 0}};
    // In these cases kinds 1 to 3 give 11 for a direction of 1 to 0x7F and 12 for 0 or 0x80 and
    // above, kinds 5 and 6 split the same way into 5 or 6 and 3 or 4, and kinds 0, 4 and 7 give
    // nothing.
    for (const auto &c : cases)
        EXPECT_EQ(mtkCyGesture(c.kind, c.direction), c.code)
            << int(c.kind) << " " << int(c.direction);
}

TEST_F(ParserFixture, MtkCyReportsGesturesAndOnePoint)
{
    FrameBuffer f{};
    // Bytes left out of the braces are zero; kind 6 with direction 0x80 after 0x0A 0x03 0x38
    // reports gesture 4 at 0, 0.
    f = {0x0A, 0x03, 0x38, 6, 0x80};
    parse(ParseMtkCyFrame, f);
    EXPECT_EQ(sink.take(), QStringList({"gesture 4 0,0"}));
    f = {0x0A, 0x03, 0x38, 4, 0x01};
    parse(ParseMtkCyFrame, f);
    f = {0x0A, 0x03, 0x39, 6, 0x01};
    parse(ParseMtkCyFrame, f);
    f = {0x7F, 0x0F, 0x7F, 0x0F, 0x7F};
    parse(ParseMtkCyFrame, f);
    f = {0x80};
    // Kind 4 has no gesture and a third byte of 0x39 is no gesture frame, so none of these four
    // records anything.
    parse(ParseMtkCyFrame, f); // not touching before or now
    EXPECT_EQ(sink.take(), QStringList());

    f = {0x81, 0xFA, 0xFF, 0x03, 0x01};
    parse(ParseMtkCyFrame, f);
    // First byte 0x81 starts the touch: shown and stored with event 2, and the finger state
    // becomes 1.
    EXPECT_EQ(sink.take(), QStringList({"show 0 1407,385 w0", "store 0 1407,385 w0 e2"}));
    EXPECT_EQ(state.FingerState, 1);
    f = {0x81, 0x00, 0x01, 0x00, 0x02};
    parse(ParseMtkCyFrame, f);
    f = {0x80};
    parse(ParseMtkCyFrame, f);
    // The lift stores the up without a read-out and brings the finger state and MultiTouch back
    // down.
    EXPECT_EQ(sink.take(), QStringList({"show 0 1,2 w0", "store 0 1,2 w0 e3", "store 0 up"}));
    EXPECT_EQ(state.FingerState, 0);
    EXPECT_FALSE(state.MultiTouch);
}
