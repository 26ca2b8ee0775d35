#pragma once

// The main window and the profile editor built on a data folder as the
// station's start-up builds them, with no bridges; torn down editor first.
#include "app/ui/tform1.h"
#include "app/ui/tform2.h"
#include "station/station.h"

#include <memory>

struct StationWindows {
    StationWindows(qvx::platform::Clock &clock, qvx::platform::Prompts &prompts,
                   const QString &dir)
        : station(clock, prompts, nullptr, false),
          form1(std::make_unique<TForm1>(qvx::app::StationContext{station, nullptr, dir}))
    {
        form1->FormCreate();
        form2 = std::make_unique<TForm2>(station, form1->store, form1->ProfileXMLDoc);
        form1->Form2 = form2.get();
    }
    ~StationWindows()
    {
        form2.reset();
        form1.reset();
    }
    StationWindows(const StationWindows &) = delete;
    StationWindows &operator=(const StationWindows &) = delete;

    qvx::station::Station station;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};
