#pragma once

#include "bridge/transport.h"
#include "profiles/panelprofile.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qvx::station {

// The firmware names a profile asks for, and what a touch pad's interface
// changes in the window.
struct FirmwareChoice {
    QString AutotuneFile;
    QString TouchFile;
    std::optional<bridge::Interface> InterfaceMode; // none: unchanged
    bool ps2ModeEnabled = false;                    // "PS/2 Mode" group enabled
};

// Chooses the autotune and touch firmware names. previousTouchFile stays
// where the profile names none (a touch key in scan mode 2 or 3, a touch
// pad on I2C with an unknown output).
FirmwareChoice chooseFirmwareFiles(const profiles::PanelProfile &profile,
                                   const QString &previousTouchFile);

// Border curve rows by level 0..9, for a border offset of 16 or of 10.
extern const uint8_t BarBorderTable16[10][16];
extern const uint8_t BarBorderTable10[10][16];

// The end of a touch firmware image's curve area (bytes 1040..1119).
constexpr int CurveAreaEnd = 1120;

// Overwrites the curve area of a touch firmware image with the profile's
// exponent and temperature tables (Diamond) or its four bar border rows
// (Bar). The image must hold at least CurveAreaEnd bytes.
void patchCurveArea(QByteArray &image, const profiles::PanelProfile &profile);

} // namespace qvx::station
