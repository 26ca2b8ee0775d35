/*
 * Checks the firmware images the build generates under QVX_DEMO_IMAGES, and the CMake step that
 * copies them into a Data folder. Small helpers read one generated file by folder and name, list
 * every generated file as a sorted folder/name path, and build the list of firmware names a
 * profile can select. Four tests read the images and check their sizes, header fields, marks and
 * digit bytes at fixed offsets. The last test runs the placing script twice on a temporary Data
 * folder and compares what the folder then holds with the generated files.
 */
#include "emulator/imagesignatures.h"
#include "moduledata/firmwareheader.h"
#include "platform/datafile.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::moduledata;

namespace {

const QString Generated = QStringLiteral(QVX_DEMO_IMAGES);

// A missing or unreadable file yields an empty array, which the callers' isEmpty and size checks
// then report as a failure.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray generated(const QString &folder, const QString &name)
{
    return readFile(Generated + QLatin1Char('/') + folder + QLatin1Char('/') + name);
}

// folder/name of every image the build makes.
QStringList generatedFiles()
{
    QStringList files;
    // Subdirectories lets the walk reach the images inside each folder; relativeFilePath turns
    // each one into a path such as TOUCH/touch_key_m0.bin, and sort gives the tests a fixed order.
    QDirIterator it(Generated, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(Generated).relativeFilePath(it.next()));
    files.sort();
    return files;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct Firmware {
    QString folder;
    QString name;
};

// Every name the station's firmware choice can give.
QList<Firmware> selectableFirmware()
{
    QList<Firmware> all;
    for (const char *name : {"autotune.bin", "autotune_m2_QFN48.bin", "autotune_m3_QFN48.bin"})
        all.append({QStringLiteral("AUTOTUNE"), QLatin1String(name)});
    const auto touch = [&](const QString &name) { all.append({QStringLiteral("TOUCH"), name}); };
    touch(QStringLiteral("touch_panel_T20.bin"));
    touch(QStringLiteral("touch_panel_T25.bin"));
    // Four scan values times three outputs, plus one ps2 name per scan, give 16 pad names; with 3
    // AUTOTUNE, 2 panel and 2 key names, the list holds 23 entries.
    for (int scan = 0; scan < 4; ++scan) {
        for (const char *output : {"raw", "ps2", "uart"})
            touch(QStringLiteral("touch_pad_i2c_%1_m%2.bin").arg(QLatin1String(output)).arg(scan));
        touch(QStringLiteral("touch_pad_ps2_ps2_m%1.bin").arg(scan));
    }
    touch(QStringLiteral("touch_key_m0.bin"));
    touch(QStringLiteral("touch_key_m1.bin"));
    return all;
}

} // namespace

// Each firmware a profile can select is there with a header the station reads,
// within the write limit, and tells itself apart from the others by its revision.
TEST(DemoImages, EverySelectableFirmwareCarriesItsOwnValidHeader)
{
    // Collects each header's revision; the final check needs 23 distinct values for 23 images, so
    // any two images that share a revision shrink the set and fail.
    QSet<int32_t> revisions;
    const QList<Firmware> all = selectableFirmware();
    for (const Firmware &fw : all) {
        SCOPED_TRACE(fw.name.toStdString());
        const QByteArray image = generated(fw.folder, fw.name);
        ASSERT_FALSE(image.isEmpty());
        EXPECT_LE(image.size(), 15360);
        // Each TOUCH image must be at least 1120 bytes, so that the curve area falls inside the
        // bytes that are written.
        if (fw.folder == QLatin1String("TOUCH")) { // the curve area lies inside what is written
            EXPECT_GE(image.size(), 1120);
        }
        const auto header = readFirmwareHeader(image);
        ASSERT_TRUE(header.has_value());
        // Each nibble of the version must be at most 9, so 0x12 passes as 1 and 2, while 0x1A
        // fails on its low nibble.
        EXPECT_LE(header->version >> 4, 9);
        EXPECT_LE(header->version & 0x0f, 9);
        EXPECT_FALSE(emulator::hasMark(image, emulator::JumpImageMark));
        EXPECT_FALSE(emulator::hasMark(image, emulator::LoaderImageMark));
        revisions.insert(header->revision);
    }
    EXPECT_EQ(revisions.size(), all.size());
}

TEST(DemoImages, LoaderImagesCarryMarksVersionsAndAddress)
{
    const QByteArray jump = generated(QStringLiteral("ISP"), QStringLiteral("isp_jump.bin"));
    // A size above 504 makes index 504 valid for the digit check below, and the image must still
    // fit in 512 bytes.
    ASSERT_GT(jump.size(), 504);
    EXPECT_LE(jump.size(), 512);
    EXPECT_TRUE(emulator::hasMark(jump, emulator::JumpImageMark));
    EXPECT_FALSE(emulator::hasMark(jump, emulator::LoaderImageMark));
    EXPECT_TRUE(isDigit(jump[502]) && isDigit(jump[504]));

    const QByteArray loader = generated(QStringLiteral("ISP"), QStringLiteral("isp_i2c.bin"));
    ASSERT_GT(loader.size(), 504);
    EXPECT_LE(loader.size(), 512);
    EXPECT_TRUE(emulator::hasMark(loader, emulator::LoaderImageMark));
    EXPECT_FALSE(emulator::hasMark(loader, emulator::JumpImageMark));
    // The byte at LoaderI2CAddressAt must hold exactly 0x55.
    EXPECT_EQ(uint8_t(loader[emulator::LoaderI2CAddressAt]), 0x55);
    EXPECT_TRUE(isDigit(loader[501]) && isDigit(loader[503]) && isDigit(loader[504]));
}

// The calibration reads its parameters from the image and divides by the
// expected values; the bridge image takes the result at 1000..1007.
TEST(DemoImages, UartAndBridgeImagesHoldWhatTheirUsersRead)
{
    const QByteArray cal = generated(QStringLiteral("UART"), QStringLiteral("uart_clk_cal.bin"));
    // At least 1024 bytes keeps every fixed offset read below, up to 1023, inside the image.
    ASSERT_GE(cal.size(), 1024);
    EXPECT_LE(cal.size(), 15872);
    // cal[992] gives how many 16-bit values lie before it; each value is read high byte first from
    // 960 + 2i, so the third one (i = 2) takes bytes 964 and 965, and none of them may be zero.
    const int measured = cal[992];
    EXPECT_GE(measured, 1);
    EXPECT_LE(measured, 8);
    for (int i = 0; i < measured; ++i)
        EXPECT_NE(uint8_t(cal[960 + 2 * i]) << 8 | uint8_t(cal[961 + 2 * i]), 0) << i;
    EXPECT_GE(cal[995], 1);                 // attempts
    // Bytes 996 and 997 combine as tens and units, so 2 and 5 give 25.
    EXPECT_GT(cal[996] * 10 + cal[997], 0); // tolerance
    EXPECT_TRUE(isDigit(cal[1021]) && isDigit(cal[1023]));

    const QByteArray bridge =
        generated(QStringLiteral("UART"), QStringLiteral("uart_i2c_bridge.bin"));
    // At least 1008 bytes keeps offsets 1000..1007 inside the bridge image.
    EXPECT_GE(bridge.size(), 1008);
    EXPECT_LE(bridge.size(), 15872);

    const QStringList chip = QDir(Generated + QStringLiteral("/HV7650Q"))
                                 .entryList({QStringLiteral("*.bin")}, QDir::Files);
    // The HV7650Q folder must hold exactly one .bin file, whatever its name.
    ASSERT_EQ(chip.size(), 1);
    const QByteArray firmware = generated(QStringLiteral("HV7650Q"), chip[0]);
    EXPECT_GT(firmware.size(), 0);
    EXPECT_LE(firmware.size(), 24576);
}

TEST(DemoImages, BuildDataFolderHoldsEveryImage)
{
    const QStringList files = generatedFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        // The first path section is the folder, and section from index 1 keeps everything after
        // the first slash as the name.
        const QString folder = file.section(QLatin1Char('/'), 0, 0);
        const QString name = file.section(QLatin1Char('/'), 1);
        EXPECT_FALSE(findDataFile(QStringLiteral(QVX_DEMO_DATA "/") + folder, name).isEmpty())
            << file.toStdString();
    }
}

// A Data folder in use gets only the images it lacks: a file of the user's,
// under the image's name in any case, stays as it is and alone.
TEST(DemoImages, PlacingKeepsWhatTheDataFolderHolds)
{
    qvxtest::TempDir data;
    // Seeds the folder with a profile file, a user file under a generated name, and an upper-case
    // variant of another generated name.
    data.write(QStringLiteral("profiles.xml"), "<TouchProfiles/>");
    data.write(QStringLiteral("TOUCH/touch_key_m0.bin"), "mine");
    data.write(QStringLiteral("ISP/ISP_JUMP.BIN"), "mine too");

    // Runs the placing script in CMake script mode (-P), passing the Data folder, profiles and
    // images as definitions; the run must end within 60 seconds with exit code 0, and stderr is
    // printed on failure.
    const auto place = [&] {
        QProcess cmake;
        cmake.start(QStringLiteral(QVX_CMAKE),
                    {QStringLiteral("-DDATA_DIR=") + data.path(),
                     QStringLiteral("-DDEMO_PROFILES=" QVX_DEMO_PROFILES),
                     QStringLiteral("-DDEMO_IMAGES=") + Generated, QStringLiteral("-P"),
                     QStringLiteral(QVX_PLACE_DATA)});
        ASSERT_TRUE(cmake.waitForFinished(60000));
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    };
    place();
    place(); // a second build changes nothing

    EXPECT_EQ(data.read(QStringLiteral("profiles.xml")), "<TouchProfiles/>");
    EXPECT_EQ(data.read(QStringLiteral("TOUCH/touch_key_m0.bin")), "mine");
    EXPECT_EQ(data.read(QStringLiteral("ISP/ISP_JUMP.BIN")), "mine too");
    // The user's ISP_JUMP.BIN counts as the same image, so no lower-case copy is added beside it.
    EXPECT_FALSE(QFile::exists(data.file(QStringLiteral("ISP/isp_jump.bin"))));
    // Apart from the two names the user already holds, every generated file must now match its
    // source byte for byte.
    for (const QString &file : generatedFiles()) {
        if (file == QLatin1String("TOUCH/touch_key_m0.bin") ||
            file == QLatin1String("ISP/isp_jump.bin"))
            continue;
        EXPECT_EQ(data.read(file), readFile(Generated + QLatin1Char('/') + file))
            << file.toStdString();
    }
}
