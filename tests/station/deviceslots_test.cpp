/*
 * Checks how the main window gives emulated HID bridges to its four device slots. Slots fill in
 * enumeration order and close up when a bridge is unplugged, while bridges beyond four or bridges
 * that fail to open get no slot. A filled slot paints white and enables its five buttons together;
 * an empty one paints black. SlotsFixture hands an EmulatedHidController to the station before the
 * window is created and waits 1 ms so that queued device changes are handled. The later tests hold
 * a busy scope to show that changes and a close wait for the operation to end, and check exit,
 * painting and the read mode.
 */
#include "app/ui/tmainpage.h"
#include "bridge/link.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/hid/hid.h"
#include "qvx_config.h"
#include "tests/station/fixture.h"
#include "tests/support/waitfor.h"
#include "touchview/ui/slotimage.h"
#include "touchview/ui/tmarquillpage.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;
using namespace qvx::app;

namespace {

// A main window over emulated bridges, with the first device change handled.
struct SlotsFixture {
    // hid is declared after f, so it is built from f.clock once f exists. It is handed to the
    // station before create() so that the window's first enumeration sees the emulated bridges.
    explicit SlotsFixture(int bridges) : hid(f.clock, bridges)
    {
        f.station.hid = &hid;
        f.create();
        settle();
    }
    TForm1 &w() { return *f.form; }
    // A 1 ms wait spins the event loop so that queued device-change notices are handled.
    static void settle() { QTest::qWait(1); }

    QColor colour(int slot) const
    {
        // The centre pixel shows the slot's state: white with a device, black without one.
        const QImage i = f.form->SlotControls[size_t(slot)].Image->grab().toImage();
        return i.pixelColor(i.width() / 2, i.height() / 2);
    }
    bool buttonsEnabled(int slot) const
    {
        const auto &s = f.form->SlotControls[size_t(slot)];
        const QPushButton *buttons[] = {s.BtnClear, s.BtnAutotune, s.BtnUpdate, s.BtnDraw,
                                        s.BtnReadReg};
        int on = 0;
        for (const auto *b : buttons)
            on += b->isEnabled() ? 1 : 0;
        // The five buttons must switch together; a partial count fails the test here, not just
        // through the return value.
        EXPECT_TRUE(on == 0 || on == 5) << "slot " << slot << ": " << on << " of 5 enabled";
        return on == 5;
    }
    // The emulated bridge in a slot, as its path names it; empty when none.
    QString pathOf(int slot) const
    {
        const auto link = f.form->Devices.device(slot);
        return link ? link->device().path() : QString();
    }
    QStringList paths() const
    {
        QStringList out;
        for (int s = 0; s < DeviceSlots::Count; ++s)
            out << pathOf(s);
        return out;
    }

    StationFixture f;
    emulator::EmulatedHidController hid;
};

// A HID device that is not a bridge, which the emulated controller also reports; its line is
// logged even when no bridge is plugged.
const QString Foreign = QStringLiteral("VID=16C0 PID=05DF");
// Each bridge logs its IDs as four uppercase hex digits.
const QString Bridge = QString::asprintf("VID=%04X PID=%04X", QVX_VENDOR_ID, QVX_PRODUCT_ID);

} // namespace

TEST(DeviceSlots, NoBridge)
{
    SlotsFixture s(0);
    EXPECT_EQ(s.w().Devices.DeviceCount(), 0);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(s.colour(slot), QColor(Qt::black)) << slot;
        EXPECT_FALSE(s.buttonsEnabled(slot)) << slot;
        EXPECT_FALSE(s.w().devicePresent(slot));
    }
    EXPECT_EQ(s.w().log.lines(), QStringList{Foreign});
}

TEST(DeviceSlots, TwoBridgesThenTheFirstUnplugged)
{
    SlotsFixture s(2);
    EXPECT_EQ(s.paths(), (QStringList{"emulated:0", "emulated:1", "", ""}));
    EXPECT_EQ(s.w().Devices.DeviceCount(), 2);
    EXPECT_EQ(s.w().log.lines(), (QStringList{Foreign, Bridge, Bridge}));
    EXPECT_EQ(s.colour(0), QColor(Qt::white));
    EXPECT_EQ(s.colour(1), QColor(Qt::white));
    EXPECT_EQ(s.colour(2), QColor(Qt::black));
    EXPECT_TRUE(s.buttonsEnabled(1));
    EXPECT_FALSE(s.buttonsEnabled(2));
    // TransportOpen(4), the canvas page's channel, hands back slot 0's link.
    EXPECT_EQ(s.w().station.transport.TransportOpen(4), s.w().Devices.device(0)); // the canvas page

    s.hid.unplug(s.hid.bridges()[0]);
    s.settle();
    // Slots close up: the surviving bridge moves into slot 0 and slot 1 goes black.
    EXPECT_EQ(s.paths(), (QStringList{"emulated:1", "", "", ""}));
    EXPECT_EQ(s.colour(0), QColor(Qt::white));
    EXPECT_EQ(s.colour(1), QColor(Qt::black));
    EXPECT_TRUE(s.buttonsEnabled(0));
    EXPECT_FALSE(s.buttonsEnabled(1));
}

TEST(DeviceSlots, FiveBridgesFillFourSlotsAndRefillFromSlotZero)
{
    SlotsFixture s(5);
    // Were the fifth opened, its refusal would show in the memo.
    s.hid.bridges()[4]->setFaults({.openFails = true});
    // A further change pass still leaves the fifth bridge unopened, because every slot is taken.
    s.w().HidCtlDeviceChange();
    EXPECT_EQ(s.paths(), (QStringList{"emulated:0", "emulated:1", "emulated:2", "emulated:3"}));
    EXPECT_EQ(s.w().Devices.DeviceCount(), 4);
    EXPECT_FALSE(s.w().log.lines().join('\n').contains("Cannot open"));

    s.hid.unplug(s.hid.bridges()[1]);
    s.settle();
    EXPECT_EQ(s.paths(), (QStringList{"emulated:0", "emulated:2", "emulated:3", ""}));
    // After the unplug the list is four long, so index 3 is emulated:4. Clearing its open fault
    // and plugging another bridge lets the freed slot take emulated:4.
    s.hid.bridges()[3]->setFaults({});
    s.hid.plug();
    s.settle();
    EXPECT_EQ(s.paths(), (QStringList{"emulated:0", "emulated:2", "emulated:3", "emulated:4"}));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(s.colour(slot), QColor(Qt::white)) << slot;
}

namespace {
// Message boxes that run their own event loop while they are up, as modal
// boxes do.
struct ModalPrompts final : Prompts {
    void message(const QString &text) override
    {
        messages << text;
        // Spinning the loop inside message lets device changes arrive while a prompt is up, as the
        // start-up test below needs.
        QTest::qWait(1);
    }
    // Questions are cancelled and file dialogs return no name.
    Answer question(const QString &) override { return Answer::Cancel; }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QStringList messages;
};
} // namespace

TEST(DeviceSlots, ASlotFilledUnderAStartUpMessageStaysWhite)
{
    qvxtest::TempDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Data"));
    // A name stored twice is reported in a box, and the start-up goes on.
    dir.write(QStringLiteral("Data/profiles.xml"),
              R"(<TouchProfiles><Profile Name="A"/><Profile Name="A"/></TouchProfiles>)");
    ManualClock clock;
    ModalPrompts prompts;
    emulator::EmulatedHidController hid(clock, 1);
    Station station(clock, prompts, &hid, false);
    TForm1 w(StationContext{station, [](QWidget *) { return std::make_unique<ManualHotKeys>(); },
                            dir.path()});
    w.FormCreate();
    // The duplicate profile name raises a message during FormCreate, and the loop that message
    // spins fills slot 0 before start-up goes on.
    ASSERT_FALSE(prompts.messages.filter("stored more than once").isEmpty())
        << prompts.messages.join('\n').toStdString();
    ASSERT_TRUE(w.devicePresent(0)); // filled while the box was up
    const auto colour = [&](int slot) {
        const QImage image = w.SlotControls[size_t(slot)].Image->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // The slot filled while the prompt was up keeps its white paint after start-up continues.
    EXPECT_EQ(colour(0), QColor(Qt::white));
    EXPECT_EQ(colour(1), QColor(Qt::black));
}

TEST(DeviceSlots, ABridgeThatCannotBeOpenedGetsALineAndNoSlot)
{
    SlotsFixture s(0);
    // The first plugged bridge refuses to open, so the second one plugged takes slot 0.
    s.hid.plug()->setFaults({.openFails = true});
    s.hid.plug();
    s.settle();
    EXPECT_EQ(s.paths(), (QStringList{"emulated:1", "", "", ""}));
    EXPECT_TRUE(s.w().log.lines().contains("Cannot open emulated:0: Permission denied"));
}

TEST(DeviceSlots, AChangeDuringAnOperationWaitsForItsEnd)
{
    SlotsFixture s(2);
    std::shared_ptr<bridge::Link> inUse;
    {
        // While the busy scope is held, the device change waits, so the slots still list
        // emulated:0.
        auto scope = s.w().busy.enter();
        inUse = s.w().Devices.device(0);
        s.hid.unplug(s.hid.bridges()[0]);
        s.settle();
        EXPECT_EQ(s.paths(), (QStringList{"emulated:0", "emulated:1", "", ""}));
        // The operation still holds its device; it just fails now.
        quint8 b;
        EXPECT_FALSE(s.w().station.registers.ReadRegister(inUse.get(), &b, 1, 0));
    }
    s.settle();
    // Leaving the scope lets the waiting change run, and the slots close up.
    EXPECT_EQ(s.paths(), (QStringList{"emulated:1", "", "", ""}));
    EXPECT_EQ(inUse->device().path(), "emulated:0"); // still alive with its last holder
}

TEST(DeviceSlots, ACloseWaitingWithAChangeClosesAndFillsNothing)
{
    SlotsFixture s(1);
    s.w().show();
    {
        auto scope = s.w().busy.enter();
        s.hid.plug();
        s.settle();
        // A close asked for while busy is refused and kept until the operation ends.
        EXPECT_FALSE(s.w().close());
    }
    // The close the operator asked for comes once the operation has ended.
    EXPECT_TRUE(qvxtest::waitFor([&] { return !s.w().isVisible(); }));
    EXPECT_EQ(s.w().Devices.DeviceCount(), 0); // closing released the devices
    s.hid.plug();
    s.settle();
    EXPECT_EQ(s.w().Devices.DeviceCount(), 0); // and no change fills them again
}

TEST(DeviceSlots, ExitReleasesTheDevices)
{
    SlotsFixture s(2);
    auto held = s.w().Devices.device(1);
    s.w().ExitClick();
    EXPECT_EQ(s.w().Devices.DeviceCount(), 0);
    // A use count of 1 shows the window dropped its own reference on exit.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(DeviceSlots, PaintDeviceSlotTargetsSlotOrCanvas)
{
    SlotsFixture s(0);
    // The middle of the bitmap shown (the canvas page's is fitted only at "Connect").
    auto centre = [](touchview::SlotImage *w) {
        const QSize size = w->source()->size();
        return w->grab().toImage().pixelColor(size.width() / 2, size.height() / 2);
    };
    auto edge = [](QWidget *w) { return w->grab().toImage().pixelColor(1, 1); };
    // A first argument of 2 reaches the second slot (index 1) and leaves slot 0 black.
    s.w().PaintDeviceSlot(2, false);
    EXPECT_EQ(centre(s.w().SlotControls[1].Image), QColor(Qt::white));
    EXPECT_EQ(centre(s.w().SlotControls[0].Image), QColor(Qt::black));
    EXPECT_EQ(edge(s.w().SlotControls[0].Image), QColor(Qt::white)); // the white border
    // 0 with true and 5 with false both reach the canvas page's image, painting it black and then
    // white.
    s.w().PaintDeviceSlot(0, true);
    touchview::SlotImage *canvas = s.w().marquillPage->ui.Image9;
    EXPECT_EQ(centre(canvas), QColor(Qt::black));
    s.w().PaintDeviceSlot(5, false);
    EXPECT_EQ(centre(canvas), QColor(Qt::white));
}

TEST(DeviceSlots, ReadingModeFollowsTheRadioGroup)
{
    SlotsFixture s(0);
    // Polling is the default; each radio button sets the transport's mode as soon as it is
    // checked.
    EXPECT_EQ(s.w().station.transport.ReadOption, ReadMode::Polling);
    s.w().ui.RGReadOption_0->setChecked(true);
    EXPECT_EQ(s.w().station.transport.ReadOption, ReadMode::Int);
    s.w().ui.RGReadOption_1->setChecked(true);
    EXPECT_EQ(s.w().station.transport.ReadOption, ReadMode::Polling);
}
