#include "data/demoimages.h"
#include "tests/emulator/bench.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::emulator;
using namespace qvxtest;

namespace {

// A bench with the module's flash at hand, driven as the station's programming would.
struct Module : Bench {
    void seed(int address, const QByteArray &bytes) { bridge.seedFlash(address, bytes); }
    QByteArray flash(int address, int length) const { return bridge.flash(address, length); }
    void blank() { bridge.memory().flash.fill(0xFF); }
    // Jump image in block 0 and the demo loader, then a reset.
    void bootLoader()
    {
        blank();
        seed(0, demo::jumpImage());
        seed(ModuleMemory::LoaderRegion, demo::loaderImage());
        send({'E'});
    }
    // Stages a block of `fill` through 'B', 'D' and 74 'A' reports.
    void stage(quint8 fill)
    {
        send({'B'});
        send({'D'});
        for (int k = 0; k < 74; ++k)
            send({'A', fill, fill, fill, fill, fill, fill, fill});
    }
    // The eight-byte status report after a status request, or the replies as they came.
    QList<Report9> status()
    {
        send({'1', 8, 0});
        return drain();
    }
    void writePage(quint8 page, const QByteArray &data, int reports = 74, int sumDelta = 0)
    {
        quint32 sum = sumDelta;
        for (int i = 0; i < 512; ++i)
            sum += quint8(data[i]);
        send({0x82, 0, page, 0, quint8(sum), quint8(sum >> 8)});
        QByteArray padded = data + QByteArray(6, char(0xFF));
        for (int k = 0; k < reports; ++k) {
            Report9 r{};
            r[1] = 0x81;
            std::copy_n(padded.constData() + 7 * k, 7, r.begin() + 2);
            bridge.write(r.data(), 9);
        }
    }
};

Report9 statusReport(quint8 page, quint8 bits)
{
    return Report9{0x00, 0x8F, page, bits, 0, 0, 0, 0, 0};
}

} // namespace

TEST(EmulatedModule, BootsByWhatItsFlashHolds)
{
    Module m;
    EXPECT_EQ(m.bridge.bridge().mode(), BootMode::Application); // a fresh module runs its firmware
    const struct {
        const char *name;
        bool jump, loader, tag;
        BootMode mode;
    } cases[] = {
        {"blank", false, false, false, BootMode::Silent},
        {"application", false, false, true, BootMode::Application},
        {"jump and loader", true, true, false, BootMode::Loader},
        {"jump over an application", true, true, true, BootMode::Loader},
        {"jump without loader", true, false, false, BootMode::Silent},
        {"loader without jump", false, true, true, BootMode::Application},
    };
    for (const auto &c : cases) {
        // Each kind of reset applies the rule to the flash as it is then.
        for (const auto &reset : {std::initializer_list<quint8>{'E'}, {0x84}, {'X', 0}}) {
            m.blank();
            if (c.tag)
                m.seed(1028, "SBIC");
            if (c.jump)
                m.seed(0, demo::jumpImage());
            if (c.loader)
                m.seed(ModuleMemory::LoaderRegion, demo::loaderImage());
            m.send(reset);
            if (*reset.begin() == 'X')
                m.send({'X', 1});
            EXPECT_EQ(m.bridge.bridge().mode(), c.mode) << c.name << int(*reset.begin());
        }
        // Registers answer only in application mode.
        m.send({0x72, 1, 0x00});
        const auto replies = m.drain();
        ASSERT_FALSE(replies.isEmpty());
        EXPECT_EQ(replies[0] == Err, c.mode != BootMode::Application) << c.name;
        // Only a loader answers the status request.
        EXPECT_EQ(m.status().size() == 2, c.mode == BootMode::Loader) << c.name;
    }
}

TEST(EmulatedModule, BridgeProgramsArmedBlocksAndReadsThemBack)
{
    Module m;
    EXPECT_EQ(BridgeFlash::blockAddress(0xF8, 0x00), 0x3E00);
    EXPECT_EQ(BridgeFlash::blockAddress(0x00, 0x80), 0x4000);
    EXPECT_EQ(BridgeFlash::blockAddress(0x08, 0x80), -1); // past the loader region
    EXPECT_EQ(BridgeFlash::blockAddress(0xF9, 0x00), -1); // would run into it

    m.stage(0x5A);
    m.send({'a', 0, 0xF8, 0, 0});
    m.send({'b', 0, 0xF8, 0, 0});
    m.send({'c', 0, 0xF8, 0, 0});
    m.send({'Q'});
    const auto replies = m.drain();
    ASSERT_EQ(replies.size(), 65);
    EXPECT_EQ(replies[0], Ack);
    EXPECT_EQ(replies[64], (Report9{0, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
    EXPECT_EQ(m.flash(0x3E00, 512), QByteArray(512, char(0x5A)));
    EXPECT_EQ(uchar(m.flash(0x3DFF, 1)[0]), 0xFF);
    EXPECT_TRUE(m.bridge.bridge().flash().violations().isEmpty());

    // A 'b' that 'a' did not arm for the same block programs nothing.
    m.stage(0x11);
    m.send({'a', 0, 0x00, 0, 0x80});
    m.send({'b', 0, 0x08, 0, 0x00});
    m.send({'b', 0, 0x00, 0, 0x80}); // 'a' arms one 'b' only
    EXPECT_EQ(m.bridge.bridge().flash().violations().size(), 2);
    EXPECT_EQ(m.flash(0x200, 1).toHex(), "00");
    EXPECT_EQ(m.flash(0x4000, 1).toHex(), "ff");

    m.send({'c', 0, 0x08, 0, 0x80}); // outside the map
    m.send({'Q'});
    EXPECT_EQ(m.drain(), QList<Report9>{Err});
    m.send({'E'}); // 'E' ends the sequence: nothing is selected any more
    m.send({'Q'});
    EXPECT_EQ(m.drain(), QList<Report9>{Err});
}

TEST(EmulatedModule, LoaderErasesWritesAndReportsEachPage)
{
    Module m;
    m.bootLoader();
    ASSERT_EQ(m.bridge.bridge().mode(), BootMode::Loader);
    QByteArray page(512, '\0');
    for (int i = 0; i < 512; ++i)
        page[i] = char(i * 3);

    const struct {
        const char *name;
        bool erase;
        int reports, sumDelta;
        quint8 bits;
        bool written;
    } cases[] = {
        {"written", true, 74, 0, 0x00, true},
        {"wrong sum", true, 74, 1, 0x12, false},
        {"short transfer", true, 73, 0, 0x12, false},
        {"not erased", false, 74, 0, 0x11, false},
    };
    for (const auto &c : cases) {
        m.seed(0x600, QByteArray(512, char(0x77)));
        if (c.erase) {
            m.send({0x80, 0, 3});
            EXPECT_EQ(m.status(), (QList<Report9>{Ack, statusReport(3, 0x00)})) << c.name;
        }
        m.writePage(3, page, c.reports, c.sumDelta);
        EXPECT_EQ(m.status(), (QList<Report9>{Ack, statusReport(3, c.bits)})) << c.name;
        EXPECT_EQ(m.flash(0x600, 512) == page, c.written) << c.name;
    }
    m.send({0x80, 0, 32}); // the loader region is no page of main flash
    EXPECT_EQ(m.status()[1], statusReport(32, 0x11));
    EXPECT_EQ(m.flash(0x4000, 10), demo::loaderImage().left(10));
}

TEST(EmulatedModule, LoaderListensOnTheAddressInItsImage)
{
    Module m;
    QByteArray loader = demo::loaderImage();
    loader[495] = char(0x5D);
    m.blank();
    m.seed(0, demo::jumpImage());
    m.seed(ModuleMemory::LoaderRegion, loader);
    m.send({0x84});
    EXPECT_EQ(m.status(), QList<Report9>{Err}); // the bridge still targets 0x55
    m.send({'G', 0xBA});
    EXPECT_EQ(m.status().size(), 2);
    m.send({'8'}); // the request of PS/2 modules
    EXPECT_EQ(m.drain().size(), 2);
    // A command byte the bridge does not know goes nowhere and has no answer.
    m.send({0x00});
    EXPECT_TRUE(m.drain().isEmpty());
    EXPECT_EQ(m.status().size(), 2);
}

TEST(EmulatedModule, FaultKnobsOfProgramming)
{
    Module m;
    m.bootLoader();
    const Report9 stray{0x00, 0x01};
    m.bridge.setFaults({.strayBeforeAck = 1, .strayBeforeStatus = 2, .ispStatus = 0x13});
    EXPECT_EQ(m.status(), (QList<Report9>{stray, Ack, stray, stray, statusReport(0, 0x13)}));

    m.bridge.setFaults({.corruptReadback = 9});
    m.send({'c', 0, 0, 0, 0});
    m.send({'Q'});
    const auto replies = m.drain();
    ASSERT_EQ(replies.size(), 65);
    EXPECT_EQ(replies[2][2], quint8(demo::jumpImage()[9] ^ 0x01));
    EXPECT_EQ(replies[2][1], quint8(demo::jumpImage()[8]));

    m.bridge.setFaults({.errInsteadOfAck = true});
    m.send({'Q'});
    EXPECT_EQ(m.drain(), QList<Report9>{Err});
}
