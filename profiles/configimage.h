#pragma once

#include "profiles/panelprofile.h"

#include <QString>
#include <array>
#include <cstdint>

namespace qvx::profiles {

// The configuration block as the controller receives it (flash 0x3E00) and as
// "panel.cfg" holds it.
using DeviceConfig = std::array<uint8_t, PanelCfg::Size>;

// The touch-key chip's channel for ChannelMap value v, by the record's CId.
// Values the 8-key table does not cover pass unchanged.
uint8_t MapKeyChannel(uint8_t cid, uint8_t v);

// v truncated toward zero, its low 16 bits (wrapping like a two's-complement integer).
uint16_t truncLow16(double v);

// The device copy of the record's PanelCfg: byte 1 set, 16-bit fields
// big-endian, the squares of Range1 and Range2, and for a Touch Key product the
// first KCh channel entries mapped to the key chip.
DeviceConfig BuildDeviceCopy(const PanelProfile &profile);

// Writes the device copy to debugDir + "/panel.cfg", replacing the whole file
// at once. false when it could not be written.
bool WriteConfigToFile(const PanelProfile &profile, const QString &debugDir);

} // namespace qvx::profiles
