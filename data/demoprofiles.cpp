// Writes the sample "profiles.xml" a fresh build starts on, through the
// station's own store so that the file is exactly what the station writes.

#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "profiles/profilekeys.h"
#include "profiles/profilestore.h"

#include <QFile>
#include <cstdio>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;

namespace {

void set(PanelProfile &p, const char *key, qint64 v)
{
    findProfileKey(QLatin1String(key))->setNumber(p, v);
}

// Every key at the value an upgrade would give it, the rest zero.
PanelProfile withDefaults()
{
    PanelProfile p;
    for (const auto &key : profileKeys())
        applyKeyDefault(key, p);
    // The station writes the autotune firmware and lets the module tune itself.
    p.DeviceCfg.FWAutotune = 0;
    p.DeviceCfg.Range1 = 8;
    p.DeviceCfg.Range2 = 12;
    set(p, "F1", 0x40);
    set(p, "F2", 0x10);
    set(p, "Gain", 2);
    set(p, "DataThShift", 3);
    set(p, "DataThOffset", 40);
    set(p, "PointThShift", 2);
    set(p, "PointThOffset", 60);
    return p;
}

struct Sample {
    const char *name;
    int type;
    int xch, ych, kch;
    int xres, yres;
    bool keyOnFpc;
    const char *memo;
};

// A 20 x 12 mutual panel using all 32 channels, a small diamond panel with four
// sensor keys on the FPC, and an eight-key module on an 8-key chip.
const Sample samples[] = {
    {"Demo 20x12 Panel", ProductType::PanelT25, 20, 12, 0, 1280, 768, false,
     "Sample 20 x 12 mutual panel.\r\nAll channels on the sensor."},
    {"Demo 12x8 Panel with Keys", ProductType::PanelT20, 12, 8, 4, 384, 256, true,
     "Sample 12 x 8 panel with 4 keys."},
    {"Demo 8-Key Module", ProductType::TouchKey, 0, 0, 8, 0, 0, false, "Sample 8-key module."},
};

PanelProfile make(const Sample &s)
{
    PanelProfile p = withDefaults();
    p.DeviceCfg.Type = s.type;
    set(p, "XCh", s.xch);
    set(p, "YCh", s.ych);
    set(p, "KCh", s.kch);
    for (int i = 0; i < s.xch + s.ych + s.kch; ++i)
        p.PanelCfg.setChannel(i, uint8_t(i));
    set(p, "XRev", s.xres);
    set(p, "YRev", s.yres);
    p.DeviceCfg.KeyOnFPC = s.keyOnFpc ? 1 : 0;
    p.DeviceCfg.Memo = QString::fromLatin1(s.memo);
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: qvx_demoprofiles OUTPUT.xml\n", stderr);
        return 2;
    }
    PanelProfile live;
    ScriptedPrompts prompts;
    ProfileStore store(live, prompts);
    store.ProfilesPath = QFile::decodeName(argv[1]);

    // The file the station needs at least: the root element alone.
    ProfileDocument doc;
    QStringList duplicates;
    doc.read("<TouchProfiles/>", store.ProfilesPath, &duplicates);
    for (const Sample &s : samples) {
        live = make(s);
        if (!store.SaveProfile(doc, QLatin1String(s.name), ProfileTarget::Main)) {
            std::fprintf(stderr, "qvx_demoprofiles: %s\n", qPrintable(prompts.messages.join('\n')));
            return 1;
        }
    }
    return 0;
}
