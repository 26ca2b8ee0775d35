/*
 * Checks the station's two flash programming paths against an emulated bridge, report by report.
 * The bridge path sends 'B', a 'C' address when one is needed, 'D', the data reports, 'a', 'b',
 * 'c' and 'Q', then reads the block back and ends with 'E'. The ISP path erases a page, waits for
 * a status, sends a write header with a checksum and the data, and waits for a status again. Each
 * test clears the bridge log, makes one call, and compares the formatted trace, the emulated
 * flash, the progress records and the message log with what the helpers below build.
 */
#include "tests/station/programmingfixture.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::station;
using emulator::Report9;

namespace {

// The acknowledge the emulated bridge sends before a block's read-back and before each ISP status;
// the tests only compare it as a whole.
const Report9 Ack{0x00, 0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA};

// A trace line for a report sent to the bridge: report ID 0, then `bytes`, then zeros up to nine
// bytes.
QString out(std::initializer_list<quint8> bytes)
{
    return ProgrammingFixture::line(true, LinkFixture::rep(bytes));
}

// A report whose bytes 1 to n come from `bytes`; the rest is `fill`.
QString piece(bool toBridge, std::initializer_list<quint8> head, const QByteArray &bytes,
              quint8 fill = 0)
{
    Report9 r{};
    std::copy(head.begin(), head.end(), r.begin() + 1);
    // With one head byte the data starts at index 2, so seven bytes fit. For the last report
    // dataReports passes block.mid(511, 7), which holds only byte 511, so the six places after it
    // get `fill`.
    const int at = 1 + int(head.size());
    for (int i = at; i < 9; ++i)
        r[size_t(i)] = i - at < bytes.size() ? quint8(bytes[i - at]) : fill;
    return ProgrammingFixture::line(toBridge, r);
}

// The i / 256 term keeps the two halves of a block apart. Because 7 × 256 wraps to 0, byte 256
// would otherwise repeat byte 0. With the term, pattern(512, 1) gives 1 at index 0, 8 at index 1
// and 2 at index 256, so a half-block shift fails the compare.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 256);
    return bytes;
}

// The 74 data reports of one 512-byte block under `command`; the last one
// carries byte 511 and six 0xFF bytes.
QStringList dataReports(quint8 command, const QByteArray &block)
{
    QStringList lines;
    for (int k = 0; k < 74; ++k)
        lines << piece(true, {command}, block.mid(7 * k, 7), 0xFF);
    return lines;
}

// What the bridge returns for one block: the acknowledge, then 64 reports with 8 data bytes each,
// and 64 × 8 = 512, so no fill is needed.
QStringList readBack(const QByteArray &block)
{
    QStringList lines{ProgrammingFixture::line(false, Ack)};
    for (int k = 0; k < 64; ++k)
        lines << piece(false, {}, block.mid(8 * k, 8));
    return lines;
}

// The checksum the ISP write header is expected to carry, low byte first: the byte sum cut to 16
// bits. For example, 512 bytes of 0xFF sum to 130560 and give 0xFE00.
quint16 byteSum(const QByteArray &block)
{
    quint32 sum = 0;
    for (char c : block)
        sum += quint8(c);
    return quint16(sum);
}

} // namespace

// One 512-byte block at 0x3E00, reported on progress bar 2. The 'a', 'b' and 'c' reports carry
// 0xF8, which is 0x3E00 shifted right by six, just as 512 gives 8 in the two-block test.
TEST(FlashProgramming, OneBridgeBlockReportByReport)
{
    ProgrammingFixture f;
    const QByteArray block = pattern(512, 1);
    f.bridge->clearLog();
    ASSERT_TRUE(f.flash.BridgeWriteFlash(&f.link, block, 2, 0x3E00, 512));

    QStringList expected{out({'B'}), out({'C', 0, 0x00, 0x3E, 0x00}), out({'D'})};
    expected << dataReports('A', block);
    expected << out({'a', 0, 0xF8, 0, 0}) << out({'b', 0, 0xF8, 0, 0}) << out({'c', 0, 0xF8, 0, 0})
             << out({'Q'});
    expected << readBack(block) << out({'E'});
    EXPECT_EQ(f.trace(), expected);
    EXPECT_EQ(f.flashBytes(0x3E00, 512), block);
    // A single block reports progress twice, at 0 and at 100.
    EXPECT_EQ(f.progress, (QList<std::pair<int, int>>{{2, 0}, {2, 100}}));
    EXPECT_TRUE(f.bridge->bridge().flash().violations().isEmpty());

    // The loader region: region flag 0x80, no 'C'; the caller's zero fill
    // completes the block.
    f.bridge->clearLog();
    const QByteArray loader = pattern(300, 9);
    ASSERT_TRUE(f.flash.BridgeWriteFlash(&f.link, loader, 0, 0x4000, 300));
    const QStringList trace = f.trace();
    // 'B' and 'D', 74 data reports, then 'a', 'b', 'c' and 'Q', the acknowledge with 64 read-back
    // reports, and 'E': 146 lines. With no 'C', the last data report sits at index 75 and 'a' at
    // 76.
    ASSERT_EQ(trace.size(), 2 + 74 + 4 + 65 + 1);
    EXPECT_EQ(trace[1], out({'D'}));
    // Byte 511 comes from the zero padding after the 300 loader bytes, followed by six 0xFF.
    EXPECT_EQ(trace[75], piece(true, {'A'}, QByteArray(1, '\0'), 0xFF));
    EXPECT_EQ(trace[76], out({'a', 0, 0, 0, 0x80}));
    EXPECT_EQ(f.flashBytes(0x4000, 512), loader + QByteArray(212, '\0'));
}

// For each output and interface the sequence is: erase of page 31 (0x3E00 / 512), a status
// request, the acknowledge, and a status naming page 31. Then come the 0x82 header with the byte
// sum, 74 data reports under 0x81, and a second status wait.
TEST(FlashProgramming, OneIspPageReportByReport)
{
    // The loader's status request by output and interface: raw and PS/2
    // output ask alike on either interface, UART output on I2C asks as I2C.
    const QString i2c = out({'1', 8, 0}), ps2 = out({'8'});
    const struct {
        int output, interface;
        QString request;
    } cases[] = {{0, 0, i2c}, {1, 0, ps2}, {2, 0, i2c}, {0, 1, i2c}, {1, 1, ps2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.output << ", interface " << c.interface);
        ProgrammingFixture f;
        f.profile.DeviceCfg.Output = c.output;
        f.profile.DeviceCfg.Interface = c.interface;
        f.bootLoader();
        const QByteArray page = pattern(512, 3);
        const quint16 sum = byteSum(page);
        ASSERT_TRUE(f.flash.IspEraseWriteFlash(&f.link, page, 1, 0x3E00, 512));

        const QString status = piece(false, {0x8F, 31, 0x00}, {});
        QStringList expected{out({0x80, 0, 31}), c.request, ProgrammingFixture::line(false, Ack),
                             status, out({0x82, 0, 31, 0, quint8(sum), quint8(sum >> 8)})};
        expected << dataReports(0x81, page);
        expected << c.request << ProgrammingFixture::line(false, Ack) << status;
        EXPECT_EQ(f.trace(), expected);
        EXPECT_EQ(f.flashBytes(0x3E00, 512), page);
        EXPECT_EQ(f.progress.last(), std::make_pair(1, 100));
    }
}

// Two blocks of a 1000-byte image on both paths. Progress goes 0, 51, 100, where 51 is 512 × 100 /
// 1000 in whole percent.
TEST(FlashProgramming, ImageOfTwoBlocksEndsPaddedAndWhole)
{
    for (bool isp : {false, true}) {
        ProgrammingFixture f;
        f.bootLoader();
        const QByteArray image = pattern(1000, 5);
        // The caller's buffer holds the zero fill of the last block.
        const QByteArray buffer = image + QByteArray(24, '\0');
        const bool ok = isp ? f.flash.IspEraseWriteFlash(&f.link, buffer, 3, 0, 1000)
                            : f.flash.BridgeWriteFlash(&f.link, buffer, 3, 0, 1000);
        ASSERT_TRUE(ok) << isp;
        EXPECT_EQ(f.flashBytes(0, 1024), buffer) << isp;
        EXPECT_EQ(f.progress, (QList<std::pair<int, int>>{{3, 0}, {3, 51}, {3, 100}})) << isp;
        const QStringList trace = f.trace();
        if (isp) {
            // Counts the trace lines of reports sent with command 0x82, one write header per
            // block.
            EXPECT_EQ(trace.filter(QStringLiteral("> 00 82")).size(), 2);
        } else {
            EXPECT_TRUE(trace.contains(out({'a', 0, 8, 0, 0})));
            EXPECT_FALSE(trace.filter(QStringLiteral("> 00 43")).size()); // start 0 needs no 'C'
        }
    }
    // A buffer that ends with the image is padded all the same, and nothing past it is read.
    ProgrammingFixture f;
    ASSERT_TRUE(f.flash.BridgeWriteFlash(&f.link, pattern(1000, 5), 0, 0, 1000));
    EXPECT_EQ(f.flashBytes(1000, 24), QByteArray(24, '\0'));
}

// With nothing to transfer, each bridge call still closes with a single 'E' and the ISP call sends
// nothing. A null link makes the call return false.
TEST(FlashProgramming, NothingToWriteOrRead)
{
    ProgrammingFixture f;
    f.bootLoader();
    quint8 none[1];
    EXPECT_TRUE(f.flash.BridgeWriteFlash(&f.link, {}, 0, 0, 0));
    EXPECT_EQ(f.trace(), QStringList{out({'E'})});
    f.bridge->clearLog();
    EXPECT_TRUE(f.flash.BridgeReadFlash(&f.link, std::span(none, 0), 0, 0));
    EXPECT_EQ(f.trace(), QStringList{out({'E'})});
    f.bridge->clearLog();
    EXPECT_TRUE(f.flash.IspEraseWriteFlash(&f.link, {}, 0, 0, 0));
    EXPECT_TRUE(f.trace().isEmpty());
    EXPECT_FALSE(f.flash.BridgeWriteFlash(nullptr, pattern(512, 0), 0, 0, 512));
}

// Each case injects one fault and writes two 512-byte blocks. Success is expected exactly when no
// messages are listed, and the log must hold the listed messages in order. The bridge path accepts
// 500 stray reports before its acknowledge, and the ISP path 1000 before its acknowledge or its
// status; one more than that ends in a time-out.
TEST(FlashProgramming, FaultsEndTheTransferWithTheirMessages)
{
    enum Path { Bridge, Isp };
    struct Case {
        const char *name;
        Path path;
        std::function<void(ProgrammingFixture &)> setup;
        QStringList messages; // empty: the transfer succeeds
        int lastCommand;
    } cases[] = {
        {"read-back mismatch",
         Bridge,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.corruptReadback = 100}); },
         {"Readback verify fail"},
         'Q'},
        {"error pattern after Q",
         Bridge,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.errInsteadOfAck = true}); },
         {"76 Read 58 Error"},
         'Q'},
        {"500 strays before the acknowledge",
         Bridge,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.strayBeforeAck = 500}); },
         {},
         'E'},
        {"501 strays before the acknowledge",
         Bridge,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.strayBeforeAck = 501}); },
         {"USB Read Time out"},
         'Q'},
        {"a silent bridge",
         Bridge,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.silent = true}); },
         {"USB Read Time out"},
         'Q'},
        {"a pulled bridge",
         Bridge,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.failReadAt = 1}); },
         {"USB Read fail"},
         'Q'},
        {"status 0x13",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.ispStatus = 0x13}); },
         {"ISP/Write: Interface transfer error", "ISP/Write: Write Flash error",
          "ISP: Write flash report error"},
         '1'},
        // Bit 4 clear, yet both error bits say the page is not as sent.
        {"status 0x03",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.ispStatus = 0x03}); },
         {"ISP/Write: Interface transfer error", "ISP/Write: Write Flash error",
          "ISP: Write flash report error"},
         '1'},
        {"status 0x10",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.ispStatus = 0x10}); },
         {"ISP: Write flash report error"},
         '1'},
        {"status 0x20",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.ispStatus = 0x20}); },
         {},
         '1'},
        {"a silent loader",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.silent = true}); },
         {"ISP/Erase: Read status time out", "ISP/Erase: response error"},
         '1'},
        {"no loader listening",
         Isp,
         [](ProgrammingFixture &f) { f.regs.SetI2CAddressTo(&f.link, 0x20); },
         {"ISP/Erase: return status fail", "ISP/Erase: response error"},
         '1'},
        {"1000 strays before the acknowledge",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.strayBeforeAck = 1000}); },
         {},
         '1'},
        {"1001 strays before the acknowledge",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.strayBeforeAck = 1001}); },
         {"ISP/Erase: Read status time out", "ISP/Erase: response error"},
         '1'},
        {"1000 strays before the status",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.strayBeforeStatus = 1000}); },
         {},
         '1'},
        {"1001 strays before the status",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.strayBeforeStatus = 1001}); },
         {"ISP/Erase: Read status time out", "ISP/Erase: response error"},
         '1'},
        {"a pulled bridge in the status wait",
         Isp,
         [](ProgrammingFixture &f) { f.bridge->setFaults({.failReadAt = 1}); },
         {"ISP: Read flash data fail", "ISP/Erase: response error"},
         '1'},
        // No status request is known for a UART module off I2C: its wait ends in time.
        {"UART output on the PS/2 interface",
         Isp,
         [](ProgrammingFixture &f) {
             f.profile.DeviceCfg.Output = 2;
             f.profile.DeviceCfg.Interface = 1;
         },
         {"ISP/Erase: Read status time out", "ISP/Erase: response error"},
         0x00},
    };
    for (const auto &c : cases) {
        ProgrammingFixture f;
        f.bootLoader();
        if (c.path == Bridge) {
            f.bridge->memory().flash.fill(0xFF);
            f.bridge->bridge().reboot(); // the bridge programs whatever the module runs
        }
        c.setup(f);
        // The log is cleared after setup, so the setup's own reports, such as the I2C address
        // change, stay out of the trace.
        f.bridge->clearLog();
        const QByteArray image = pattern(1024, 11);
        const bool ok = c.path == Bridge ? f.flash.BridgeWriteFlash(&f.link, image, 0, 0, 1024)
                                         : f.flash.IspEraseWriteFlash(&f.link, image, 0, 0, 1024);
        EXPECT_EQ(ok, c.messages.isEmpty()) << c.name;
        EXPECT_EQ(f.log.lines(), c.messages) << c.name;
        // Nothing is written after the failure: the first block is the last.
        EXPECT_EQ(f.lastCommand(), c.lastCommand) << c.name;
        if (!ok) {
            // One 'Q' or one page erase: the second block never started.
            EXPECT_EQ(f.trace().filter(QRegularExpression("^> 00 (51|80)")).size(), 1) << c.name;
        }
    }
}

// Reading 1000 bytes takes two whole blocks. Each block is 'c' with its address (0, then 8 for
// 512), then 'Q' and a 64-report read-back, and one 'E' ends the read. Progress has no 0 entry and
// starts at 51, and the read bar is shown, then hidden.
TEST(FlashProgramming, ReadsWholeBlocks)
{
    ProgrammingFixture f;
    const QByteArray stored = pattern(1024, 2);
    f.seed(0, stored);
    f.bridge->clearLog();
    std::array<quint8, 1000> got{};
    ASSERT_TRUE(f.flash.BridgeReadFlash(&f.link, got, 0, 1000));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(got.data()), 1000), stored.left(1000));
    QStringList expected{out({'c', 0, 0, 0, 0}), out({'Q'})};
    expected << readBack(stored.left(512)) << out({'c', 0, 8, 0, 0}) << out({'Q'})
             << readBack(stored.mid(512)) << out({'E'});
    EXPECT_EQ(f.trace(), expected);
    EXPECT_EQ(f.progress, (QList<std::pair<int, int>>{{ProgressBars::ReadFlash, 51},
                                                      {ProgressBars::ReadFlash, 100}}));
    EXPECT_EQ(f.shown, (QList<std::pair<int, bool>>{{ProgressBars::ReadFlash, true},
                                                    {ProgressBars::ReadFlash, false}}));

    // The loader region, and an acknowledge that never comes.
    f.bridge->clearLog();
    std::array<quint8, 512> loader{};
    ASSERT_TRUE(f.flash.BridgeReadFlash(&f.link, loader, 0x4000, 512));
    // A read in the loader region carries flag 0x80 with address 0, the same as the write.
    EXPECT_EQ(f.trace().first(), out({'c', 0, 0, 0, 0x80}));
    // The read has the write's limit: 501 strays before the acknowledge end in a time-out after
    // 'Q'.
    f.bridge->setFaults({.strayBeforeAck = 501});
    EXPECT_FALSE(f.flash.BridgeReadFlash(&f.link, loader, 0x4000, 512));
    EXPECT_EQ(f.log.lines(), QStringList{"USB Read Time out"});
    EXPECT_EQ(f.lastCommand(), 'Q');
}
