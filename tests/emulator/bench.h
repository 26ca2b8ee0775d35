/*
 * Helpers that drive one EmulatedBridge by 9-byte reports. Ack and Err are the two fixed answers
 * that tests compare replies with, rep builds an outgoing report, and Bench pairs a ManualClock
 * with a bridge that runs on that clock. Bench::send writes one report, drain collects every
 * pending answer, and read combines the two to return a register range.
 */
#pragma once

#include "emulator/emulatedbridge.h"
#include "platform/clock.h"
#include "qvx_config.h"

#include <QByteArray>
#include <QList>

namespace qvxtest {

using qvx::emulator::EmulatedBridge;
using qvx::emulator::Report9;
using qvx::platform::ManualClock;

const Report9 Ack{0x00, 0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA};
const Report9 Err{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88};

// Report ID 0 in front of the given bytes.
inline Report9 rep(std::initializer_list<quint8> bytes)
{
    // The report is zero-initialised, so index 0 stays report ID 0 and any unset trailing bytes
    // stay 0.
    Report9 r{};
    std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
    return r;
}

// One emulated bridge driven report by report.
struct Bench {
    // Declared before bridge so that it is built first, because the bridge is constructed with
    // this clock.
    qvx::platform::ManualClock clock;
    EmulatedBridge bridge{0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock};

    // Logging is switched on so that tests can inspect log().
    Bench() { bridge.keepLog(true); }

    bool send(std::initializer_list<quint8> bytes)
    {
        const Report9 r = rep(bytes);
        return bridge.write(r.data(), 9);
    }
    QList<Report9> drain()
    {
        QList<Report9> out;
        while (bridge.pendingInput() > 0) {
            Report9 r{};
            // Each pending answer is one 9-byte report; the 100 ms time-out matters only if no
            // report is ready.
            bridge.read(r.data(), 9, 100);
            out << r;
        }
        return out;
    }
    // The data bytes of an answer that arrived whole.
    QByteArray read(quint8 reg, quint8 count)
    {
        send({0x72, count, reg});
        const auto replies = drain();
        QByteArray data;
        // Any first reply other than Ack gives the text "no ack", which none of the expected hex
        // values match.
        if (replies.isEmpty() || replies[0] != Ack)
            return QByteArray("no ack");
        // Each later report carries seven data bytes from index 2; for count 8, two pieces give 14
        // bytes, which are cut back to 8, and count 0 stands for 256.
        for (int i = 1; i < replies.size(); ++i)
            data.append(reinterpret_cast<const char *>(replies[i].data()) + 2, 7);
        return data.left(count == 0 ? 256 : count);
    }
};

} // namespace qvxtest
