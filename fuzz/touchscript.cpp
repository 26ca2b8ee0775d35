// The emulated modules' touch script: any text is either refused with the
// number of a line it has, or gives events that lie within the ranges the
// frames can carry, each module's in time order; playing them and encoding
// every output format keeps to the frame sizes.

#include "emulator/touchscript.h"
#include "emulator/touchencoders.h"
#include "emulator/touchreporter.h"
#include "fuzz/fuzzing.h"

using namespace qvx::emulator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = qvxfuzz::bytes(data, size);
    const TouchScriptParse p = parseTouchScript(text);
    if (!p.error.isEmpty()) {
        FUZZ_CHECK(p.error.startsWith(QLatin1String("line ")));
        const int line = p.error.mid(5, p.error.indexOf(':') - 5).toInt();
        FUZZ_CHECK(line >= 1 && line <= text.count('\n') + 1);
        for (const auto &m : p.script.modules)
            FUZZ_CHECK(m.isEmpty());
        return 0;
    }
    for (const auto &events : p.script.modules) {
        qint64 last = 0;
        for (const TouchEvent &e : events) {
            FUZZ_CHECK(e.ms >= last && e.ms <= TouchScript::MaxMs);
            last = e.ms;
            FUZZ_CHECK(e.finger == 0 || e.finger == 1);
            FUZZ_CHECK(e.x >= 0 && e.x <= TouchScript::MaxCoordinate);
            FUZZ_CHECK(e.y >= 0 && e.y <= TouchScript::MaxCoordinate);
            FUZZ_CHECK(e.width >= TouchEvent::KeepWidth && e.width <= TouchScript::MaxWidth);
            FUZZ_CHECK(e.key >= 0 && e.key < TouchScript::Keys);
            FUZZ_CHECK(e.gesture >= 0 && e.gesture <= TouchScript::MaxGesture);
        }
        if (events.isEmpty())
            continue;
        const TouchOutput outputs[] = {TouchOutput::Absolute, TouchOutput::Ps2, TouchOutput::Uart,
                                       TouchOutput::Ps2Remote, TouchOutput::Ps2Stream};
        for (TouchOutput output : outputs) {
            TouchPlayer player;
            player.load(events, 0);
            auto encoder = makeEncoder(output, SensorSize{});
            for (const TouchEvent &e : events) {
                const QByteArray frame = encoder->encode(player.advanceTo(e.ms));
                player.takeGesture();
                FUZZ_CHECK(frame.size() == 8 || frame.size() == 10);
            }
            FUZZ_CHECK(player.finished());
        }
    }
    return 0;
}
