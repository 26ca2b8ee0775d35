/*
 * Starts Marquill. It picks an emulated or real HID controller and checks that a display can be
 * reached before building QApplication. It then wires the clock, controller, dialog prompts and
 * input injector into the Marquill model and its TForm1 window. Finally it centres the window and
 * runs the event loop.
 */
#include "canvas/marquill.h"
#include "canvas/ui/tform1.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/hid/hidapihid.h"
#include "platform/ui/dialogprompts.h"
#include "platform/ui/inputinjector.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <cstdio>

int main(int argc, char **argv)
{
    qvx::platform::SystemClock clock;
    // QUORVEX_EMULATE=N puts emulated bridges in place of the real devices.
    QString refused, ignored;
    std::unique_ptr<qvx::platform::HidController> hid =
        qvx::emulator::EmulatedHidController::fromEnvironment(clock, &refused, &ignored);
    // A refused emulation setting stops the program with exit code 1; an ignored one is only
    // reported and startup goes on.
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "marquill: %s\n", qPrintable(refused));
        return 1;
    }
    if (!ignored.isEmpty())
        std::fprintf(stderr, "marquill: %s\n", qPrintable(ignored));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("marquill: no display: set DISPLAY (X11) or WAYLAND_DISPLAY\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    try {
        // Without an emulated controller, the hidapi controller is used.
        if (!hid)
            hid = std::make_unique<qvx::platform::HidapiController>();
        qvx::platform::DialogPrompts prompts;
        auto injector = qvx::platform::createInputInjector();
        qvx::canvas::Marquill marquill(clock, hid.get(), *injector, prompts);
        qvx::canvas::TForm1 form(marquill, prompts);
        prompts.setParent(&form);
        form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                             form.screen()->availableGeometry()));
        marquill.start();
        form.show();
        return app.exec();
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Marquill"),
                              qvx::platform::exceptionText(std::current_exception()));
    }
    return 0;
}
