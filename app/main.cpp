/*
 * Starts the station program. It reads the emulator and robot settings from the environment and
 * checks that a display is set. It then builds the station over either the emulated or the hidapi
 * controller, creates the main, editor and version windows, and runs the Qt event loop. Refusals
 * found before any window exists go to stderr and end with exit code 1. An exception during
 * start-up is shown in a message box.
 */
#include "app/context/executablecontext.h"
#include "app/ui/application.h"
#include "app/ui/tform1.h"
#include "app/ui/tform2.h"
#include "app/ui/tlogo.h"
#include "app/ui/tversionform.h"
#include "app/variant.h"
#include "benches/robot/robotframes.h"
#include "benches/ui/trobotpage.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/robotpeer.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/hid/hidapihid.h"
#include "platform/ui/dialogprompts.h"

#include <QMessageBox>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    qvx::platform::SystemClock clock;
    // QUORVEX_EMULATE=N puts N emulated bridges in place of the real devices;
    // scenarios the emulator refuses stop the program before anything shows.
    QString refused, ignored;
    std::unique_ptr<qvx::emulator::EmulatedHidController> emulated =
        qvx::emulator::EmulatedHidController::fromEnvironment(clock, &refused, &ignored);
    // The raw pointer is kept because ownership of emulated moves into hid below, while the
    // context still needs the emulator's own type.
    qvx::emulator::EmulatedHidController *emulator = emulated.get();
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "quorvex: %s\n", qPrintable(refused));
        return 1;
    }
    if (!ignored.isEmpty())
        std::fprintf(stderr, "quorvex: %s\n", qPrintable(ignored));
    // Checked before QvxApplication is built. A set QT_QPA_PLATFORM counts as a display, so an
    // explicitly chosen platform still starts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(
            "quorvex: no display: set DISPLAY (X11) or WAYLAND_DISPLAY to start the station\n",
            stderr);
        return 1;
    }
    QvxApplication app(argc, argv);
    // QUORVEX_EMULATE_ROBOT puts a robot on a pseudo-terminal; the robot
    // page's port is set to it.
    std::unique_ptr<qvx::emulator::RobotPeer> robot =
        qvx::emulator::RobotPeer::fromEnvironment(clock, qvx::benches::routeDurationMs, &refused);
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "quorvex: %s\n", qPrintable(refused));
        return 1;
    }
    try {
        auto logo = std::make_unique<TLogo>();
        logo->show();
        logo->repaint();
        QApplication::setApplicationName(QStringLiteral("Quorvex"));

        qvx::platform::DialogPrompts prompts;
        // With emulation on, hid takes over the emulator; otherwise a hidapi controller is made.
        // The station gets only a raw pointer, and hid is declared before station, so it is
        // destroyed after it.
        std::unique_ptr<qvx::platform::HidController> hid = std::move(emulated);
        if (!hid)
            hid = std::make_unique<qvx::platform::HidapiController>();
        qvx::station::Station station(clock, prompts, hid.get(), qvx::app::operatorVariant);
        const qvx::app::StationContext ctx =
            qvx::app::executableContext(station, emulator, QCoreApplication::applicationDirPath());
        TForm1 form1(ctx);
        // Prompts get the main window as parent as soon as that window exists.
        prompts.setParent(&form1);
        form1.setWindowTitle(QStringLiteral("Quorvex"));
        // The robot page's port is set before FormCreate, so the start-up sees the
        // pseudo-terminal's name.
        if (robot)
            form1.robotPage->ComPort.settings.portName = robot->portName();
        form1.FormCreate();
        // FormCreate can reach EndProgram through the store's endProgram hook, which sets
        // ProgramEnding; the program then returns 0 without showing a window.
        if (form1.ProgramEnding)
            return 0;
        // Checked again after the editor is built, since the editor works on the same store.
        TForm2 form2(station, form1.store, form1.ProfileXMLDoc);
        if (form1.ProgramEnding)
            return 0;
        TVersionForm versionForm(station);
        form1.Form2 = &form2;
        form1.VersionForm = &versionForm;

        form1.show();
        // The logo is dropped only after the main window is shown.
        logo.reset();
        return app.exec();
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvex"),
                              qvx::platform::exceptionText(std::current_exception()));
    }
    // Reached only after a caught exception, which still exits with 0.
    return 0;
}
