/*
 * Tests how a list of per-module scenario names is parsed and applied. parseScenarios splits
 * comma-separated text into one named scenario per emulated module, padding with pass. On bad
 * input it returns no modules and a one-line error naming every valid form.
 * EmulatedHidController::fromEnvironment reads QUORVEX_EMULATE and QUORVEX_EMULATE_SCENARIO and
 * sets each bridge's flash and fault settings from them. The last test checks that the status a
 * no-mutual module reports depends on the image it boots.
 */
#include "data/demoimages.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/imagesignatures.h"
#include "emulator/scenarios.h"
#include "platform/clock.h"
#include "qvx_config.h"

#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::emulator;

namespace {
// Collects the names in module order, so each case compares the whole list, padding included.
QStringList namesOf(const ScenarioChoice &choice)
{
    QStringList names;
    for (const auto &m : choice.modules)
        names << m.name();
    return names;
}
} // namespace

TEST(Scenarios, OneNamePerModuleTheRestPass)
{
    // Spaces around names are trimmed, and missing names are padded with pass up to the module
    // count. A module and a fault may be joined by one '+', and K may reach 2147483647, the
    // largest 32-bit int.
    const struct {
        const char *text;
        int modules;
        QStringList names;
    } cases[] = {
        {"", 2, {"pass", "pass"}},
        {"pass,counts-out-of-range", 2, {"pass", "counts-out-of-range"}},
        {" configured , err@40", 3, {"configured", "err@40", "pass"}},
        {"no-mutual,never-ready,header-mismatch-once,unplug@1,silent@2147483647",
         5,
         {"no-mutual", "never-ready", "header-mismatch-once", "unplug@1", "silent@2147483647"}},
        // A module and a fault together.
        {"canvas-hvn+err@40, configured+unplug@3,pass+silent@1", 3,
         {"canvas-hvn+err@40", "configured+unplug@3", "pass+silent@1"}},
    };
    for (const auto &c : cases) {
        const ScenarioChoice choice = parseScenarios(QString::fromLatin1(c.text), c.modules);
        EXPECT_TRUE(choice.error.isEmpty()) << c.text;
        EXPECT_EQ(namesOf(choice), c.names) << c.text;
    }
}

TEST(Scenarios, AnUnknownOrMalformedNameIsRefusedInOneLineNamingTheValidOnes)
{
    const QStringList valid = {"pass",      "configured",  "counts-out-of-range",
                               "no-mutual", "never-ready", "header-mismatch-once",
                               "unplug@K",  "err@K",       "silent@K",
                               "canvas-hvn+err@K"};
    // Refused here: names in another case; a K that is missing, zero, signed, suffixed or past the
    // int range; a K on pass; an empty entry; a fault before its module; two modules or two
    // faults; more than one '+'.
    for (const char *bad :
         {"fail", "PASS", "unplug", "unplug@", "unplug@0", "unplug@-1", "err@4x", "err@+4",
          "silent@99999999999", "pass@3", "pass,,pass", "err@4+canvas-hvn", "canvas-hvn+canvas-zt",
          "err@1+silent@2", "canvas-hvn+", "+err@1", "canvas-hvn+err@0", "pass+err@1+silent@2"}) {
        SCOPED_TRACE(bad);
        const ScenarioChoice choice = parseScenarios(QString::fromLatin1(bad), 4);
        EXPECT_TRUE(choice.modules.isEmpty());
        EXPECT_FALSE(choice.error.contains(u'\n'));
        for (const QString &name : valid)
            EXPECT_TRUE(choice.error.contains(name)) << choice.error.toStdString();
    }
    // The error opens with the bad entry in quotes, followed by a space.
    EXPECT_EQ(parseScenarios(u"err@1x", 1).error.left(9), "\"err@1x\" ");

    // Too many names are refused as a whole, and the message gives both counts.
    const ScenarioChoice tooMany = parseScenarios(u"pass,pass,pass", 2);
    EXPECT_TRUE(tooMany.modules.isEmpty());
    EXPECT_TRUE(tooMany.error.startsWith("3 scenarios for 2 emulated modules; valid: at most 2 "))
        << tooMany.error.toStdString();
}

TEST(Scenarios, TheEnvironmentSetsUpEachBridge)
{
    ManualClock clock;
    qputenv("QUORVEX_EMULATE", "3");
    qputenv("QUORVEX_EMULATE_SCENARIO", "configured,err@40");
    QString refused;
    auto hid = EmulatedHidController::fromEnvironment(clock, &refused);
    ASSERT_NE(hid, nullptr);
    EXPECT_TRUE(refused.isEmpty());
    auto &configured = *hid->bridges()[0];
    EXPECT_TRUE(hasMark(configured.flash(ModuleMemory::LoaderRegion, 512), LoaderImageMark));
    // Still the application boots, with a tuned configuration behind it.
    configured.bridge().reboot();
    EXPECT_EQ(configured.bridge().mode(), BootMode::Application);
    // The configured scenario writes 0x14 and 0x0C, that is 20 and 12, at TuneModel::XChAt. Byte
    // 0x80 of the block holds channel 0's default p1.
    EXPECT_EQ(configured.flash(ModuleMemory::ConfigBlock + TuneModel::XChAt, 2), "\x14\x0c");
    EXPECT_EQ(quint8(configured.flash(ModuleMemory::ConfigBlock + 0x80, 1)[0]),
              TuneModel::defaultChannel(0).p1);
    // err@40 sets only its own bridge's errAtRead. The padded third module keeps 0 and gets no
    // loader image.
    EXPECT_EQ(hid->bridges()[1]->faults().errAtRead, 40);
    EXPECT_EQ(hid->bridges()[2]->faults().errAtRead, 0);
    EXPECT_FALSE(
        hasMark(hid->bridges()[2]->flash(ModuleMemory::LoaderRegion, 512), LoaderImageMark));
    // The first controller is dropped before the environment is read again.
    hid.reset();

    // A module for Marquill that fails: its protocol and its fault both.
    qputenv("QUORVEX_EMULATE_SCENARIO", "canvas-mtk-cy+unplug@7");
    hid = EmulatedHidController::fromEnvironment(clock, &refused);
    ASSERT_NE(hid, nullptr) << refused.toStdString();
    // The module part of the name sets the controller address, and the fault part sets
    // unplugAtRead.
    EXPECT_EQ(hid->bridges()[0]->controller().address(), 0x38);
    EXPECT_EQ(hid->bridges()[0]->faults().unplugAtRead, 7);

    qputenv("QUORVEX_EMULATE_SCENARIO", "pass,bogus");
    // One bad name refuses the whole environment: no controller is built, and the message names
    // the variable.
    EXPECT_EQ(EmulatedHidController::fromEnvironment(clock, &refused), nullptr);
    EXPECT_TRUE(refused.startsWith("QUORVEX_EMULATE_SCENARIO: \"bogus\" is not a scenario"))
        << refused.toStdString();

    // The real devices take no scenario.
    refused.clear();
    qputenv("QUORVEX_EMULATE", "0");
    // With QUORVEX_EMULATE at 0 no controller is built and nothing is refused, even though the
    // scenario variable is still set.
    EXPECT_EQ(EmulatedHidController::fromEnvironment(clock, &refused), nullptr);
    EXPECT_TRUE(refused.isEmpty());
    // Both variables are removed so that later tests in the process do not see them.
    qunsetenv("QUORVEX_EMULATE");
    qunsetenv("QUORVEX_EMULATE_SCENARIO");
}

// The no-mutual module's touch firmware says so from its first boot, tuned or
// not; its autotune firmware still reads ready, so that it can tune.
TEST(Scenarios, NoMutualTouchFirmwareRefusesFromTheStart)
{
    ManualClock clock;
    EmulatedBridge bridge(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    const auto scenario = ModuleScenario::fromName(u"no-mutual");
    ASSERT_TRUE(scenario);
    scenario->setUp(bridge);
    // Seeds an image at address 0, reboots into the application and returns the controller's
    // status byte.
    const auto bootWith = [&](const QByteArray &image) {
        bridge.seedFlash(0, image);
        bridge.bridge().reboot();
        EXPECT_EQ(bridge.bridge().mode(), BootMode::Application);
        return quint8(bridge.controller().read(TouchController::Status, 1)[0]);
    };
    const auto demoImage = [](const char *name) {
        for (const auto &image : demo::demoImages())
            if (image.name == QLatin1String(name))
                return image.bytes;
        return QByteArray();
    };
    // The first 2048 bytes, as setUp left them, already refuse. The autotune image reads Ready,
    // and no tune finishes at any point.
    EXPECT_EQ(bootWith(bridge.flash(0, 2048)), TuneModel::NoMutualStatus); // as it came
    EXPECT_EQ(bootWith(demoImage("autotune.bin")), TouchController::Ready);
    EXPECT_EQ(bootWith(demoImage("touch_panel_T20.bin")), TuneModel::NoMutualStatus);
    EXPECT_EQ(bridge.controller().tuneModel().tunesFinished(), 0);
}
