#pragma once

#include "profiles/ui/tform2.h"
#include "tests/station/runfixture.h"

#include <QTimer>
#include <memory>

// The main window on emulated modules with the demo profiles and images, and
// the profile editor created after it as the program creates it.
struct EditorFixture : RunFixture {
    explicit EditorFixture(int bridges = 0) : RunFixture(bridges) {}

    TForm2 &open()
    {
        TForm1 &w = create();
        w.HidCtlDeviceChange();
        editor = std::make_unique<TForm2>(station, [&w] { w.EndProgram(); });
        w.Form2 = editor.get();
        return *editor;
    }
    // Shows a stored profile in the editor as its profile combo does.
    void pick(const QString &name)
    {
        editor->ui.ProfileCB->setCurrentText(name);
        editor->ProfileCBSelect();
    }
    // The editor's collect as "Save" runs it.
    bool collect()
    {
        bool ok = false;
        try {
            ok = editor->CollectProfile();
        } catch (const std::exception &) {
            prompts.messages << QStringLiteral("thrown");
        }
        return ok;
    }
    // Clicks a button of a window shown modally once the window is up.
    static void whenShown(const std::function<void()> &step) { QTimer::singleShot(0, step); }

    std::unique_ptr<TForm2> editor;
};
