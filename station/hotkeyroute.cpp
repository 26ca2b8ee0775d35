/*
 * Maps function key ids 1..10 to a button and slot; for example, id 3 gives Autotune slot 2, id 7
 * gives Draw slot 2, and ids outside 1..10 give None.
 */
#include "station/hotkeyroute.h"

namespace qvx::station {

HotKeyAction routeHotKey(int id, bool connectShown, bool fpcTestShown)
{
    if (id >= 1 && id <= 4)
        return {HotKeyTarget::Autotune, id - 1};
    if (id >= 5 && id <= 8)
        return {HotKeyTarget::Draw, id - 5};
    if (id == 9)
        return {HotKeyTarget::WriteFW, -1};
    if (id == 10) {
        if (connectShown)
            return {HotKeyTarget::Connect, -1};
        if (fpcTestShown)
            return {HotKeyTarget::BtnFPCTest2, -1};
    }
    return {};
}

} // namespace qvx::station
