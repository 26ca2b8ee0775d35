#pragma once

#include "profiles/panelprofile.h"

#include <QString>
#include <vector>

namespace qvx::profiles {

// How a key's value is held.
enum class KeyKind {
    Byte,   // PanelCfg byte
    UInt16, // PanelCfg 16-bit field
    Bit,    // bits of PanelCfg byte 54
    Int32,  // DeviceCfg signed number
    Flag,   // DeviceCfg 0/1 byte
    Text,   // DeviceCfg text
    Real,   // DeviceCfg 32-bit real
};

// One stored key of a profile: its name, its kind, where it lives in the
// record and what the upgrade gives it when a stored profile lacks it.
// The table lists the keys in the order they are saved.
struct ProfileKey {
    const char *name;
    KeyKind kind;
    int at = -1;   // Byte/UInt16/Bit: byte offset in PanelCfg; Real: its square's place
    int shift = 0; // Bit: first bit
    int width = 1; // Bit: bit count
    bool hasDefault = false;
    qint64 defaultNumber = 0;
    const char *defaultText = "";
    // DeviceCfg kinds: the field itself.
    int32_t &(*int32Ref)(DeviceCfg &) = nullptr;
    uint8_t &(*flagRef)(DeviceCfg &) = nullptr;
    QString &(*textRef)(DeviceCfg &) = nullptr;
    float &(*realRef)(DeviceCfg &) = nullptr;

    bool isNumeric() const { return kind != KeyKind::Text && kind != KeyKind::Real; }

    // Numeric kinds: the field's value, widened (Byte/UInt16/Bit unsigned).
    qint64 number(const PanelProfile &p) const;
    // Numeric kinds: stores the low bits the field holds; a flag becomes v != 0.
    void setNumber(PanelProfile &p, qint64 v) const;
    QString text(const PanelProfile &p) const;
    void setText(PanelProfile &p, const QString &v) const;
    float real(const PanelProfile &p) const;
    void setReal(PanelProfile &p, float v) const;
};

// The 164 keys in save order.
const std::vector<ProfileKey> &profileKeys();
// nullptr when no key has that name (exact match).
const ProfileKey *findProfileKey(QStringView name);
const ProfileKey *findProfileKey(const QString &name);

} // namespace qvx::profiles
