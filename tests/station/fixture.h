#pragma once

#include "app/ui/tform1.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/ui/hotkeys.h"
#include "profiles/panelprofile.h"
#include "station/station.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <memory>

// A main window over a scratch executable folder, with scripted prompts,
// a manual clock and keys that only tests press.
struct StationFixture {
    explicit StationFixture(bool operatorVariant = false, bool withDataDir = true)
        : station(clock, prompts, nullptr, operatorVariant)
    {
        if (withDataDir) {
            QDir(dir.path()).mkdir(QStringLiteral("Data"));
            writeProfiles("<TouchProfiles/>");
        }
    }

    TForm1 &create() { return create(qvx::app::StationContext{station, nullptr, dir.path()}); }
    // The window on a context of its own (as an executable builds it), with
    // the keys only tests press.
    TForm1 &create(qvx::app::StationContext base)
    {
        base.makeHotKeys = [this](QWidget *) {
            auto keys = std::make_unique<qvx::platform::ManualHotKeys>();
            hotKeys = keys.get();
            return keys;
        };
        ctx = std::make_unique<qvx::app::StationContext>(std::move(base));
        form = std::make_unique<TForm1>(*ctx);
        form->FormCreate();
        return *form;
    }

    // Replaces Data/profiles.xml; the default holds no profile.
    void writeProfiles(const QByteArray &xml) const
    {
        dir.write(QStringLiteral("Data/profiles.xml"), xml);
    }
    QString profilesPath() const { return dir.file(QStringLiteral("Data/profiles.xml")); }

    qvxtest::TempDir dir;
    qvx::platform::ManualClock clock;
    qvx::platform::ScriptedPrompts prompts;
    qvx::station::Station station;
    qvx::profiles::PanelProfile &profile = station.profile;
    qvx::profiles::PanelGeometry &geometry = station.geometry;
    qvx::platform::ManualHotKeys *hotKeys = nullptr;
    std::unique_ptr<qvx::app::StationContext> ctx;
    std::unique_ptr<TForm1> form;
};
