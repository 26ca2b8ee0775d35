/*
 * Loads the demo profile file the build supplies, copied into a temporary folder, through
 * ProfileStore with the start-up upgrade on. A complete file raises no prompt and stays byte for
 * byte as it was. Three named demo profiles are then loaded into the live profile, and their
 * geometry, channels, range and device image are checked.
 */
#include "platform/prompts.h"
#include "profiles/configimage.h"
#include "profiles/profilestore.h"
#include "tests/support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;

// The sample file a build places in Data/ is complete and loads as it is.
TEST(DemoProfiles, LoadWithoutUpgradeAndHoldRealisticPanels)
{
    QFile demo(QStringLiteral(QVX_DEMO_PROFILES));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray original = demo.readAll();
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("profiles.xml"), original);

    PanelProfile live;
    ScriptedPrompts prompts;
    ProfileStore store(live, prompts);
    MemoryProfileList list;
    store.setList(ProfileTarget::Main, &list);
    store.ProfilesPath = dir.file(QStringLiteral("profiles.xml"));
    ProfileDocument doc;
    ASSERT_EQ(store.OpenProfiles(doc, ProfileTarget::Main, true), ProfileStore::Opened::Loaded);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("profiles.xml")), original); // nothing to upgrade
    ASSERT_GE(list.count(), 2);

    PanelGeometry g;
    ASSERT_TRUE(store.LoadProfile(doc, QStringLiteral("Demo 20x12 Panel")));
    g.refresh(live);
    // Twenty X and twelve Y channels with no keys, at a resolution of 1280 by 768.
    EXPECT_EQ(g, (PanelGeometry{20, 12, 0, 1280, 768}));
    EXPECT_EQ(live.DeviceCfg.Range1, 8.0f);

    ASSERT_TRUE(store.LoadProfile(doc, QStringLiteral("Demo 12x8 Panel with Keys")));
    g.refresh(live);
    EXPECT_EQ(g, (PanelGeometry{12, 8, 4, 384, 256}));
    // The channel table is filled up to index 23 and is zero from 24 on.
    EXPECT_EQ(live.PanelCfg.channel(23), 23);
    EXPECT_EQ(live.PanelCfg.channel(24), 0);

    ASSERT_TRUE(store.LoadProfile(doc, QStringLiteral("Demo 8-Key Module")));
    EXPECT_EQ(live.DeviceCfg.Type, ProductType::TouchKey);
    const DeviceConfig image = BuildDeviceCopy(live);
    // Image bytes 10 and 17 match the first and last entries of the chip-0 key table, 7 and 18.
    EXPECT_EQ(image[10], 7);
    EXPECT_EQ(image[17], 18);
}
