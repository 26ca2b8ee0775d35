#pragma once

#include "profiles/firmwareversion.h"
#include "profiles/ui/modalwindow.h"
#include "ui_tversionform.h"

#include <QWidget>
#include <functional>

namespace qvx::station {
class Station;
}

// "Version Control": the program's version and the version and revision of
// the profile's autotune and touch firmware images.
class TVersionForm : public ModalWindow {
    Q_OBJECT
public:
    explicit TVersionForm(qvx::station::Station &station, QWidget *parent = nullptr);

    void FormCreate();
    void ShowFileVersions();
    void UpdateClick();
    void ExitClick();

    Ui::TVersionForm ui;

private:
    qvx::profiles::FirmwareVersions::Image autotuneImage() const;
    qvx::profiles::FirmwareVersions::Image touchImage() const;

    qvx::station::Station &m_station;
    qvx::profiles::FirmwareVersions m_versions;
};
