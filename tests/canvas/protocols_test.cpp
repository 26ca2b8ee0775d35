#include "tests/canvas/marquillfixture.h"

#include "emulator/canvasencoders.h"
#include "emulator/scenarios.h"

#include <algorithm>

using namespace qvx;
using namespace qvx::canvas;

namespace {

// A module's stroke: finger 1 down, across and up, with key 2 pressed on the
// way. A polled module reports only the state of the moment, so the finger
// rests at both ends long enough for a reader ten times slower than usual to
// see it there; the moves between may go unseen, and the line still passes
// the middle.
QList<emulator::TouchEvent> stroke()
{
    using E = emulator::TouchEvent;
    constexpr int RestMs = 400;
    QList<E> events;
    events << E{0, E::Down, 0, 100, 200, 20};
    for (int i = 1; i <= 10; ++i)
        events << E{RestMs + i * 20, E::Move, 0, 100 + 100 * i, 200 + 50 * i};
    events << E{RestMs + 100, E::KeyDown, 0, 0, 0, E::KeepWidth, 2}
           << E{3 * RestMs, E::Up, 0, 1100, 700};
    std::stable_sort(events.begin(), events.end(),
                     [](const E &a, const E &b) { return a.ms < b.ms; });
    return events;
}

struct Case {
    const char *scenario;
    int protocol;
};

} // namespace

// Each protocol's module, read by polling and by INT: the frames the
// emulator sends are the ones Marquill parses, and finger 1's stroke ends
// where the script put it.
TEST_F(MarquillFixture, EveryProtocolsModuleIsDrawn)
{
    // MTK CY first: the key indicators keep what earlier modules showed.
    const Case cases[] = {
        {"canvas-mtk-cy", 2}, {"canvas-hvn", 0}, {"canvas-zt", 1}, {"canvas-innolux-cy", 3}};
    for (const Case &c : cases) {
        for (const bool interrupt : {false, true}) {
            const auto scenario =
                emulator::ModuleScenario::fromName(QString::fromLatin1(c.scenario));
            ASSERT_TRUE(scenario) << c.scenario;
            hid.unplug(hid.bridges()[0]);
            auto b = hid.plug();
            scenario->setUp(*b);
            b->setTouchScript(stroke());
            marquill.canvas().ClearCanvas();
            marquill.options.TouchProtocol = c.protocol;
            marquill.RGReadOptionClick(interrupt ? 0 : 1);
            marquill.HidCtlDeviceChange();
            marquill.Button1Click(QStringLiteral("0x38"));
            ASSERT_TRUE(marquill.reading()) << c.scenario << messages.join('\n').toStdString();
            // The information block tells the sensor the frames cover.
            EXPECT_EQ(QSize(marquill.ResX(), marquill.ResY()), QSize(1280, 768));
            const TouchPoint &p = marquill.canvas().point(0);
            const bool ended = waitFor([&] { return p.event == EventUp && p.x == 1100; });
            ASSERT_TRUE(disconnect());
            EXPECT_TRUE(ended) << c.scenario << " " << interrupt << ": " << p.x << "," << p.y
                               << " event " << p.event;
            EXPECT_EQ(p.y, 700) << c.scenario;
            // The stroke is on the canvas in point 1's colour.
            const QPoint mid = marquill.canvas().MapToCanvas(600, 450);
            EXPECT_EQ(marquill.canvas().image().pixel(mid), Colour::Red)
                << c.scenario << " " << interrupt;
            // MTK CY modules report no keys.
            EXPECT_EQ(marquill.canvas().key(2).colour,
                      c.protocol == 2 ? Colour::Black : Colour::Lime)
                << c.scenario << " " << interrupt;
        }
    }
}
