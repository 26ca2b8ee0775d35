/*
 * Drives Marquill through the shared fixture against emulated bridges and checks the reports it
 * writes and what it then shows. A connect is HidCtlDeviceChange to pick a bridge, then
 * Button1Click with an address; the same click with an empty string disconnects. The connect reads
 * the resolution registers before returning. After that a reader thread either polls or waits for
 * INT reports, so frame checks wait on the event loop and each test lets the reader finish.
 * Faults, unplugs and queued input reports on the emulated bridge provoke the failure paths.
 */
#include "tests/canvas/marquillfixture.h"

#include "bridge/link.h"
#include "platform/error.h"
#include "qvx_config.h"

using namespace qvx;
using namespace qvx::canvas;

namespace {
// The three reports every connect writes first, before any reader start. Tests compare them in
// order with the bridge log.
const QString RegisterRead[] = {"00 47 70 00 00 00 00 00 00", "00 71 00 00 00 00 00 00 00",
                                "00 72 08 00 00 00 00 00 00"};

// Sets registers 4 to 6, which the connect reads for the resolution. As the expected values show,
// the high nibble of register 4 with register 5 gives X, and its low nibble with register 6 gives
// Y. So 0x12, 0x34, 0x56 yields 0x134 = 308 and 0x256 = 598.
void setResolution(emulator::EmulatedBridge &b, quint8 b4, quint8 b5, quint8 b6)
{
    b.controller().setReg(4, b4);
    b.controller().setReg(5, b5);
    b.controller().setReg(6, b6);
}
} // namespace

TEST_F(MarquillFixture, ConnectSetsTheAddressAndReadsTheResolution)
{
    // The address is accepted as hex with 0x, as decimal and with a $ prefix. Each pass clears the
    // log so mid(0, 3) sees only this connect's writes, and it disconnects so the next pass
    // connects afresh.
    for (const QString text : {"0x38", "56", "$38"}) {
        setResolution(bridge(), 0x12, 0x34, 0x56);
        bridge().clearLog();
        connectAt(text);
        ASSERT_TRUE(marquill.reading()) << text.toStdString();
        EXPECT_EQ(writes().mid(0, 3), QStringList(std::begin(RegisterRead), std::end(RegisterRead)))
            << text.toStdString();
        EXPECT_EQ(marquill.ResX(), 308);
        EXPECT_EQ(marquill.ResY(), 598);
        ASSERT_TRUE(disconnect());
    }
}

TEST_F(MarquillFixture, AnAddressThatIsNoNumberSendsNothing)
{
    // A device is held first, so an empty log shows that the address was refused before anything
    // was written.
    marquill.HidCtlDeviceChange();
    bridge().clearLog();
    try {
        marquill.Button1Click(QStringLiteral("zz"));
        FAIL() << "no conversion error";
    } catch (const platform::StationError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("'zz' is not a valid integer value"));
    }
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_FALSE(marquill.reading());
}

TEST_F(MarquillFixture, ARegisterReadThatFailsLeavesTheWindowIdle)
{
    // The module listens elsewhere: the bridge answers the read with its error.
    bridge().controller().setAddress(0x55);
    connectAt();
    // The failed register read leaves no reader running and the resolution at zero.
    EXPECT_FALSE(marquill.reading());
    EXPECT_EQ(messages.last(), QStringLiteral("Read register data fail"));
    EXPECT_EQ(marquill.ResX(), 0);
    // No bridge at all: the same line alone.
    hid.unplug(hid.bridges()[0]);
    messages.clear();
    connectAt();
    // Filtering on "fail" shows the failure is told exactly once, with no other failure line
    // beside it.
    EXPECT_EQ(messages.filter(QStringLiteral("fail")),
              QStringList{QStringLiteral("Read register data fail")});
}

TEST_F(MarquillFixture, AZeroResolutionRefusesTheConnect)
{
    // Each case zeroes one axis: 0x05 gives X 0 and Y 0x500, and 0x50 gives X 0x500 and Y 0.
    // Either one refuses the connect and starts no reader.
    for (const auto &res : {std::array<quint8, 3>{0x05, 0, 0}, std::array<quint8, 3>{0x50, 0, 0}}) {
        setResolution(bridge(), res[0], res[1], res[2]);
        messages.clear();
        connectAt();
        EXPECT_FALSE(marquill.reading());
        EXPECT_EQ(marquill.reader(), nullptr);
        ASSERT_EQ(messages.size(), 3); // the two device lines, then why
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Resolution ")));
    }
}

TEST_F(MarquillFixture, EachProtocolStartsAtItsFrameRegister)
{
    // The reports the reader writes after the register read. Polling writes two, and INT writes
    // three with the last two the same.
    struct {
        int protocol;
        bool interrupt;
        QStringList start;
    } cases[] = {
        {0, false, {"00 71 00 10 00 00 00 00 00", "00 72 0A 10 00 00 00 00 00"}},
        {1, false, {"00 71 00 00 00 00 00 00 00", "00 72 0B 00 00 00 00 00 00"}},
        {2, false, {"00 71 00 00 00 00 00 00 00", "00 72 07 00 00 00 00 00 00"}},
        {3, false, {"00 71 00 10 00 00 00 00 00", "00 72 0A 10 00 00 00 00 00"}},
        {0,
         true,
         {"00 71 00 10 00 00 00 00 00", "00 72 0A 08 01 00 00 00 00",
          "00 72 0A 08 01 00 00 00 00"}},
        {1,
         true,
         {"00 71 00 00 00 00 00 00 00", "00 72 0B 08 01 00 00 00 00",
          "00 72 0B 08 01 00 00 00 00"}},
        {2,
         true,
         {"00 71 00 00 00 00 00 00 00", "00 72 07 08 01 00 00 00 00",
          "00 72 07 08 01 00 00 00 00"}},
    };
    for (const auto &c : cases) {
        marquill.options.TouchProtocol = c.protocol;
        // Option 0 selects INT and 1 selects polling. It is set while idle, so no prompt is
        // raised, which the final check confirms.
        marquill.RGReadOptionClick(c.interrupt ? 0 : 1);
        marquill.HidCtlDeviceChange();
        bridge().clearLog();
        marquill.Button1Click(QStringLiteral("0x38"));
        // Waits until the reader's start reports are written. mid(3, ...) then skips the three
        // register-read reports.
        ASSERT_TRUE(waitFor([&] { return writes().size() >= 3 + c.start.size(); }));
        ASSERT_TRUE(disconnect());
        EXPECT_EQ(writes().mid(3, c.start.size()), c.start) << c.protocol << " " << c.interrupt;
    }
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(MarquillFixture, PolledFramesAreDrawn)
{
    // An HVN frame in the frame registers: point 1 at 1000, 500, width 9.
    const quint8 frame[10] = {0x01, 0x00, 0x80 | 0x03 << 4 | 0x01, 0xE8, 0xF4, 0, 0, 0, 9, 0};
    // The frame goes into the registers from 0x10 on. Byte 2's high nibble 3 with 0xE8 gives 0x3E8
    // = 1000, and its low nibble 1 with 0xF4 gives 0x1F4 = 500.
    for (int i = 0; i < 10; ++i)
        bridge().controller().setReg(quint8(0x10 + i), frame[i]);
    connectAt();
    // Three frames means the same registers were polled repeatedly. An unchanged point is drawn as
    // a move, with one finger down.
    ASSERT_TRUE(waitFor([&] { return marquill.frameCount() >= 3; }));
    ASSERT_TRUE(disconnect());
    EXPECT_EQ(marquill.canvas().pointText(0), (std::array<int, 3>{1000, 500, 9}));
    EXPECT_EQ(marquill.canvas().point(0).event, EventMove);
    EXPECT_EQ(marquill.canvas().state().FingerState, 1);
}

TEST_F(MarquillFixture, DisconnectWhileTheModuleIsSilentEndsTheReader)
{
    connectAt();
    ASSERT_TRUE(waitFor([&] { return marquill.frameCount() >= 1; }));
    // Frames are flowing, so the reader is blocked in a read to a silent module when the
    // disconnect comes.
    emulator::Faults silent;
    silent.silent = true;
    bridge().setFaults(silent);
    const int before = marquill.frameCount();
    QPointer<TTouchRead> reader = marquill.reader();
    marquill.Button1Click(QString());
    // Reading turns false at once, before the reader thread has ended.
    EXPECT_FALSE(marquill.reading());
    ASSERT_TRUE(reader->wait(GiveUpMs));
    // The QPointer becomes null once the reader object is deleted after its thread finished.
    EXPECT_TRUE(waitFor([&] { return reader.isNull(); }));
    // At most one frame that was already in flight may still be counted after the disconnect.
    EXPECT_LE(marquill.frameCount(), before + 1);
}

TEST_F(MarquillFixture, ADeviceThatFailsReturnsTheWindowToConnect)
{
    QList<bool> reading;
    // Records every readingChanged value, so the connect and the failure are each seen to toggle
    // it exactly once.
    QObject::connect(&marquill, &Marquill::readingChanged, [&](bool r) { reading << r; });
    marquill.start();
    connectAt();
    ASSERT_TRUE(waitFor([&] { return marquill.frameCount() >= 1; }));
    // A weak_ptr lets the test watch the link being freed without keeping it alive.
    std::weak_ptr<bridge::Link> held = marquill.heldDevice();
    // The bridge is pulled out: the device change drops the window's link,
    // the reader keeps its own until its reads fail.
    hid.unplug(hid.bridges()[0]);
    ASSERT_TRUE(waitFor([&] { return !marquill.reading(); }));
    EXPECT_EQ(reading, QList<bool>({true, false}));
    EXPECT_TRUE(messages.contains(QStringLiteral("Read data fail")));
    EXPECT_EQ(marquill.heldDevice(), nullptr);
    // Expiry shows the reader released its own link after ending on the failed read.
    EXPECT_TRUE(waitFor([&] { return held.expired(); }));
}

TEST_F(MarquillFixture, TheIntWarningComesOnlyWhileReading)
{
    // While idle, switching in either direction raises no prompt. While reading, only switching to
    // INT prompts, and the reading carries on.
    marquill.RGReadOptionClick(0);
    EXPECT_TRUE(prompts.messages.isEmpty());
    marquill.RGReadOptionClick(1);
    connectAt();
    marquill.RGReadOptionClick(1);
    EXPECT_TRUE(prompts.messages.isEmpty());
    marquill.RGReadOptionClick(0);
    EXPECT_EQ(prompts.messages,
              QStringList{QStringLiteral("Please Disconnect first and re-Connect")});
    EXPECT_TRUE(marquill.reading());
    ASSERT_TRUE(disconnect());
}

TEST_F(MarquillFixture, CloseWhileIdleSendsNothing)
{
    marquill.HidCtlDeviceChange();
    bridge().clearLog();
    // Closing with no reader writes nothing to the held bridge.
    marquill.FormClose();
    EXPECT_TRUE(writes().isEmpty());
}

// The same fixture with two emulated bridges.
struct TwoBridges : MarquillFixture {
    TwoBridges() : MarquillFixture(2) {}
};

TEST_F(TwoBridges, EveryDeviceIsListedAndTheLastBridgeHeld)
{
    marquill.HidCtlDeviceChange();
    const QString bridgeLine =
        QString::asprintf("VID=%04X PID=%04X", QVX_VENDOR_ID, QVX_PRODUCT_ID);
    // Each device change lists every HID device with one line each: the other device first, then
    // both bridges. The bridge listed last is the one held.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("VID=")));
    EXPECT_NE(messages[0], bridgeLine);
    EXPECT_EQ(messages[1], bridgeLine);
    EXPECT_EQ(messages[2], bridgeLine);
    EXPECT_EQ(marquill.heldDevice()->device().path(), bridge(1).path());
    // Again on every change.
    marquill.HidCtlDeviceChange();
    // Lines accumulate, so a second change doubles the count.
    EXPECT_EQ(messages.size(), 6);
}

TEST_F(MarquillFixture, ARefusedStartEndsTheReadingAndSaysSo)
{
    marquill.HidCtlDeviceChange();
    emulator::Faults faults;
    faults.failWriteAt = 4; // after 47, 71 and 72 of the register read: the reader's 71
    bridge().setFaults(faults);
    marquill.Button1Click(QStringLiteral("0x38"));
    // The register read succeeds, so the connect starts. The reader's refused write then ends the
    // reading with that message, before any frame.
    ASSERT_TRUE(waitFor([&] { return !marquill.reading(); }));
    EXPECT_EQ(messages.last(), QStringLiteral("Set I2C address fail"));
    EXPECT_EQ(marquill.frameCount(), 0);
}

TEST_F(MarquillFixture, IntFramesArriveInTwoReportsAndAStrayReportIsNoFrame)
{
    marquill.RGReadOptionClick(0);
    connectAt();
    ASSERT_TRUE(waitFor([&] { return writes().size() >= 6; })); // the two INT starts are out
    // A data report where an INT report belongs: that frame is lost, not half parsed.
    bridge().queueInput({0x00, 0x03, 0x01, 0x00, 0x80 | 0x01 << 4, 0x11, 0x22, 0, 0});
    // One finger at 0x111, 0x022 with width 7, in two INT reports.
    bridge().queueInput({0x00, 0x01, 0x01, 0x00, 0x80 | 0x01 << 4, 0x11, 0x22, 0, 0});
    bridge().queueInput({0x00, 0x01, 0x00, 7, 0, 0, 0, 0, 0});
    ASSERT_TRUE(waitFor([&] { return marquill.frameCount() >= 1; }));
    ASSERT_TRUE(disconnect());
    // Only the two INT reports make a frame, so exactly one is counted. In the first report, 0x80
    // | 0x01 << 4 puts 1 as X's high nibble before 0x11, giving 0x111, and 0 as Y's before 0x22.
    EXPECT_EQ(marquill.frameCount(), 1);
    EXPECT_EQ(marquill.canvas().pointText(0), (std::array<int, 3>{0x111, 0x22, 7}));
}
