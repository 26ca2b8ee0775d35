#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qvx::emulator {

// The emulated controller knows the demo loader images by these marks at
// their start; any other image in block 0 or the loader region is foreign
// code it does not run.
inline constexpr char JumpImageMark[] = "QVX-JUMP";
inline constexpr char LoaderImageMark[] = "QVX-LOADER";
inline constexpr char CalibrationImageMark[] = "QVX-UARTCAL";
// The demo autotune firmware starts with this mark, so the module knows it
// runs the firmware that tunes rather than a touch firmware.
inline constexpr char AutotuneImageMark[] = "QVX-AUTOTUNE";

inline bool hasMark(QByteArrayView image, const char *mark)
{
    return image.startsWith(QByteArrayView(mark));
}

// Touch firmware images may tell the output they report in: this mark,
// then "raw", "ps2" or "uart", at OutputMarkAt. The station patches the
// border and temperature tables at 1040 to 1119 into every touch firmware
// it writes, so the mark lies behind them.
inline constexpr char OutputMark[] = "QVX-OUT:";
inline constexpr int OutputMarkAt = 1152;

// Loader images carry the controller's 7-bit I2C address at this byte.
inline constexpr int LoaderI2CAddressAt = 495;

} // namespace qvx::emulator
