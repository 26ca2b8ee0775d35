#pragma once

#include "canvas/marquill.h"
#include "canvas/reader.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/ui/inputinjector.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <gtest/gtest.h>

// Marquill on emulated bridges, with the module answering at 0x38, without
// its window. Reads run on a real thread, so the clock is the system's.
struct MarquillFixture : ::testing::Test {
    static constexpr int GiveUpMs = 20000;

    explicit MarquillFixture(int bridges = 1) : hid(clock, bridges)
    {
        hid.keepLogs(true);
        QObject::connect(&marquill, &qvx::canvas::Marquill::message,
                         [this](const QString &t) { messages << t; });
        for (const auto &b : hid.bridges())
            b->controller().setAddress(0x38);
    }
    ~MarquillFixture() override { marquill.FormClose(); }

    qvx::emulator::EmulatedBridge &bridge(int i = 0) { return *hid.bridges()[i]; }
    // The reports sent to the bridge since its log was last cleared, as hex.
    QStringList writes(int i = 0)
    {
        QStringList out;
        for (const auto &r : bridge(i).log())
            if (r.toBridge)
                out << QByteArray(reinterpret_cast<const char *>(r.bytes.data()), 9)
                           .toHex(' ')
                           .toUpper();
        return out;
    }
    // Runs the event loop until done() holds; false when it never did.
    template <typename F> bool waitFor(F done)
    {
        const QDeadlineTimer deadline(GiveUpMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    void connectAt(const QString &address = QStringLiteral("0x38"))
    {
        marquill.HidCtlDeviceChange();
        marquill.Button1Click(address);
    }
    // Disconnects and lets the reader end.
    bool disconnect()
    {
        QPointer<qvx::canvas::TTouchRead> reader = marquill.reader();
        if (marquill.reading())
            marquill.Button1Click(QString());
        return !reader || reader->wait(GiveUpMs);
    }

    qvx::platform::SystemClock clock;
    qvx::emulator::EmulatedHidController hid;
    qvx::platform::RecordingInjector injector;
    qvx::platform::ScriptedPrompts prompts;
    qvx::canvas::Marquill marquill{clock, &hid, injector, prompts};
    QStringList messages;
};
