#pragma once

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace qvx::touchview {
class SlotImage;
} // namespace qvx::touchview
namespace Ui {
class TMainPage;
}

namespace qvx::app {

// The controls of one device slot on the main page.
struct SlotControls {
    touchview::SlotImage *Image = nullptr;
    QLabel *Pass = nullptr;
    QLabel *NG = nullptr;
    QLabel *Broken = nullptr;
    QLineEdit *EdtErr = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *BtnClear = nullptr;
    QPushButton *BtnAutotune = nullptr;
    QPushButton *BtnUpdate = nullptr;
    QPushButton *BtnReadReg = nullptr;
    QPushButton *BtnDraw = nullptr;
    QPushButton *BtnStopGetValue = nullptr;
    QGroupBox *GbReg = nullptr;
    QLabel *LVersion = nullptr;
    QLabel *LTimeOut = nullptr;
    QLabel *LXRes = nullptr;
    QLabel *LYRes = nullptr;
    QLabel *LMaxDrift = nullptr;
    QLabel *LRevision = nullptr;
    std::array<QLabel *, 8> Keys{};
};

using SlotControlTable = std::array<SlotControls, 4>;

// Fills the four slot tables from the main page's controls.
void InitControlTables(Ui::TMainPage &page, SlotControlTable &table);

} // namespace qvx::app
