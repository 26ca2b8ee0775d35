#pragma once

#include "ui_tdisplaypage.h"

#include <QWidget>

namespace qvx::profiles {
struct PanelProfile;
} // namespace qvx::profiles

class TDisplayPage : public QWidget {
    Q_OBJECT
public:
    explicit TDisplayPage(QWidget *parent = nullptr);
    // Header row "Ch", "X", "Y", "K" and rows 0..19 with zeros.
    void prepareRawGrid();
    // The eight shift and offset edits from the profile's threshold bytes.
    void showThresholds(const qvx::profiles::PanelProfile &profile);

    Ui::TDisplayPage ui;
};
