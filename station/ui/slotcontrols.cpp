/*
 * Binds the widgets of the main page's four device slots into the slot control table, so run and
 * bench code reach a slot's controls by index instead of by widget name. Slot n (0 to 3) takes the
 * widgets whose names end in n+1 and its key indicators Key(n+1)_0 to Key(n+1)_7 in that order.
 * Its clear and autotune buttons are numbered apart from it: clear is Button(n+2) and autotune is
 * Button(n+6).
 */
#include "station/ui/slotcontrols.h"

#include "ui_tmainpage.h"

namespace qvx {

// Call this only after setupUi has run on the page, because the Ui widget members are set there.
// The table must have room for indexes 0 to 3, and it takes the pointers as they are at this call.
void InitControlTables(Ui::TMainPage &page, SlotControlTable &table)
{
    {
        auto &s = table[0];
        s.Image = page.Image1;
        s.Pass = page.Pass1;
        s.NG = page.NG1;
        s.Broken = page.Broken1;
        s.EdtErr = page.EdtErr1;
        s.ProgressBar = page.ProgressBar1;
        // The clear buttons are Button2 to Button5, one ahead of the slot's own number.
        s.BtnClear = page.Button2;
        // The autotune buttons are Button6 to Button9. TForm1's Button6Click to Button9Click pass
        // slots 0 to 3 to AutotuneDevice, so the two mappings must change together.
        s.BtnAutotune = page.Button6;
        s.BtnUpdate = page.Update1;
        s.BtnReadReg = page.BtnReadReg1;
        s.BtnDraw = page.BtnDraw1;
        s.BtnStopGetValue = page.BtnStopGetValue1;
        s.GbReg = page.GbReg1;
        s.LVersion = page.LVersion1;
        s.LTimeOut = page.LTimeOut1;
        s.LXRes = page.LXRes1;
        s.LYRes = page.LYRes1;
        s.LMaxDrift = page.LMaxDrift1;
        s.LRevision = page.LRevision1;
        // Keys[k] is the widget named Key1_k.
        s.Keys = {page.Key1_0, page.Key1_1, page.Key1_2, page.Key1_3,
                  page.Key1_4, page.Key1_5, page.Key1_6, page.Key1_7};
    }
    {
        // Same layout as slot 0 with suffix 2, using Button3 for clear and Button7 for autotune.
        auto &s = table[1];
        s.Image = page.Image2;
        s.Pass = page.Pass2;
        s.NG = page.NG2;
        s.Broken = page.Broken2;
        s.EdtErr = page.EdtErr2;
        s.ProgressBar = page.ProgressBar2;
        s.BtnClear = page.Button3;
        s.BtnAutotune = page.Button7;
        s.BtnUpdate = page.Update2;
        s.BtnReadReg = page.BtnReadReg2;
        s.BtnDraw = page.BtnDraw2;
        s.BtnStopGetValue = page.BtnStopGetValue2;
        s.GbReg = page.GbReg2;
        s.LVersion = page.LVersion2;
        s.LTimeOut = page.LTimeOut2;
        s.LXRes = page.LXRes2;
        s.LYRes = page.LYRes2;
        s.LMaxDrift = page.LMaxDrift2;
        s.LRevision = page.LRevision2;
        s.Keys = {page.Key2_0, page.Key2_1, page.Key2_2, page.Key2_3,
                  page.Key2_4, page.Key2_5, page.Key2_6, page.Key2_7};
    }
    {
        auto &s = table[2];
        s.Image = page.Image3;
        s.Pass = page.Pass3;
        s.NG = page.NG3;
        s.Broken = page.Broken3;
        s.EdtErr = page.EdtErr3;
        s.ProgressBar = page.ProgressBar3;
        s.BtnClear = page.Button4;
        s.BtnAutotune = page.Button8;
        s.BtnUpdate = page.Update3;
        s.BtnReadReg = page.BtnReadReg3;
        s.BtnDraw = page.BtnDraw3;
        s.BtnStopGetValue = page.BtnStopGetValue3;
        s.GbReg = page.GbReg3;
        s.LVersion = page.LVersion3;
        s.LTimeOut = page.LTimeOut3;
        s.LXRes = page.LXRes3;
        s.LYRes = page.LYRes3;
        s.LMaxDrift = page.LMaxDrift3;
        s.LRevision = page.LRevision3;
        s.Keys = {page.Key3_0, page.Key3_1, page.Key3_2, page.Key3_3,
                  page.Key3_4, page.Key3_5, page.Key3_6, page.Key3_7};
    }
    {
        auto &s = table[3];
        s.Image = page.Image4;
        s.Pass = page.Pass4;
        s.NG = page.NG4;
        s.Broken = page.Broken4;
        s.EdtErr = page.EdtErr4;
        s.ProgressBar = page.ProgressBar4;
        s.BtnClear = page.Button5;
        s.BtnAutotune = page.Button9;
        s.BtnUpdate = page.Update4;
        s.BtnReadReg = page.BtnReadReg4;
        s.BtnDraw = page.BtnDraw4;
        s.BtnStopGetValue = page.BtnStopGetValue4;
        s.GbReg = page.GbReg4;
        s.LVersion = page.LVersion4;
        s.LTimeOut = page.LTimeOut4;
        s.LXRes = page.LXRes4;
        s.LYRes = page.LYRes4;
        s.LMaxDrift = page.LMaxDrift4;
        s.LRevision = page.LRevision4;
        s.Keys = {page.Key4_0, page.Key4_1, page.Key4_2, page.Key4_3,
                  page.Key4_4, page.Key4_5, page.Key4_6, page.Key4_7};
    }
}

} // namespace qvx
