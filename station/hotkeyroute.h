#pragma once

namespace qvx::station {

// Which button a function key presses.
enum class HotKeyTarget {
    None,
    Autotune, // Button6..Button9, slot = id - 1
    Draw,     // BtnDraw1..BtnDraw4, slot = id - 5
    WriteFW,
    Connect,
    BtnFPCTest2,
};

struct HotKeyAction {
    HotKeyTarget target = HotKeyTarget::None;
    int slot = -1;
};

// id 1..10; F10 presses Connect when it is shown, else BtnFPCTest2 when that
// is shown, else nothing.
HotKeyAction routeHotKey(int id, bool connectShown, bool fpcTestShown);

} // namespace qvx::station
