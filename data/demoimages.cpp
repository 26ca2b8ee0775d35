#include "data/demoimages.h"

#include "emulator/imagesignatures.h"
#include "moduledata/firmwareheader.h"

#include <algorithm>
#include <cstring>

namespace qvx::demo {

namespace FwHeaderAt = moduledata::FwHeaderAt;

namespace {

constexpr int LoaderSize = 512;

// Versions of the demo images, high nibble major, low nibble minor.
constexpr uint8_t AutotuneVersion = 0x12;
constexpr uint8_t TouchVersion = 0x21;
constexpr uint8_t UartVersion = 0x10;

// Deterministic bytes that differ from image to image by `seed`.
QByteArray pattern(int size, uint32_t seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(uint8_t(seed + uint32_t(i) * 13u + (uint32_t(i) >> 9) * 7u));
    return bytes;
}

void put(QByteArray &image, int at, const char *text)
{
    std::memcpy(image.data() + at, text, std::strlen(text));
}

void putU16(QByteArray &image, int at, uint16_t value)
{
    image[at] = char(value >> 8);
    image[at + 1] = char(value);
}

QByteArray markedLoader(const char *mark, uint32_t seed)
{
    QByteArray image = pattern(LoaderSize, seed);
    put(image, 0, mark);
    return image;
}

// The clock calibration image: its parameter block at 944..1023 gives the
// station eight measurements to compare, a 2.5 % tolerance and four attempts;
// the emulated module knows it by its mark.
QByteArray uartCalibrationImage()
{
    QByteArray image = firmwareImage(UartVersion, 5001, 3900);
    put(image, 0, emulator::CalibrationImageMark);
    std::memset(image.data() + 944, 0, 1024 - 944);
    for (int a = 0; a < 16; ++a)
        image[944 + a] = char(0x20 + a); // voltage setting of attempt a
    for (int i = 0; i < 8; ++i) {
        putU16(image, 960 + 2 * i, uint16_t(1000 + 250 * i)); // expected value
        image[976 + 2 * i] = char(0x40 + i);                  // setting pair
        image[977 + 2 * i] = char(0x08 * i);
    }
    image[992] = 8; // measured records
    image[993] = 1; // further records per measured one
    image[994] = 1; // count byte of the register writes
    image[995] = 4; // attempts at most
    image[996] = 2; // tolerance 2.5 %
    image[997] = 5;
    put(image, 1021, "1.0");
    return image;
}

// The UART-to-I2C bridge image; the station writes its calibration result
// into bytes 1000..1007, which stay zero here.
QByteArray uartBridgeImage()
{
    QByteArray image = firmwareImage(UartVersion, 5002, 5300);
    std::memset(image.data() + 1000, 0, 8);
    return image;
}

} // namespace

QByteArray jumpImage()
{
    QByteArray image = markedLoader(emulator::JumpImageMark, 0x4A);
    put(image, 502, "1.3");
    return image;
}

QByteArray loaderImage()
{
    QByteArray image = markedLoader(emulator::LoaderImageMark, 0x4C);
    image[emulator::LoaderI2CAddressAt] = char(0x55);
    put(image, 501, "1.02");
    return image;
}

QByteArray firmwareImage(uint8_t version, int32_t revision, int size)
{
    QByteArray image = pattern(std::max(size, int(FwHeaderAt::End)), uint32_t(revision));
    std::memset(image.data() + 1024, 0, 16);
    image[FwHeaderAt::Version] = char(version);
    put(image, FwHeaderAt::Tag, "SBIC");
    const auto r = uint32_t(revision);
    putU16(image, FwHeaderAt::Revision, uint16_t(r >> 16));
    putU16(image, FwHeaderAt::Revision + 2, uint16_t(r));
    return image;
}

QList<DemoImage> demoImages()
{
    QList<DemoImage> images;
    const auto add = [&](const char *folder, const QString &name, QByteArray bytes) {
        images.append({QLatin1String(folder), name, std::move(bytes)});
    };
    add("ISP", QStringLiteral("isp_jump.bin"), jumpImage());
    add("ISP", QStringLiteral("isp_i2c.bin"), loaderImage());

    // Each firmware has its own revision, so a module shows which one it holds.
    const auto autotune = [&](const char *name, int32_t revision) {
        QByteArray image = firmwareImage(AutotuneVersion, revision, 8448);
        put(image, 0, emulator::AutotuneImageMark);
        add("AUTOTUNE", QLatin1String(name), std::move(image));
    };
    autotune("autotune.bin", 1200);
    autotune("autotune_m2_QFN48.bin", 1202);
    autotune("autotune_m3_QFN48.bin", 1203);

    const auto touch = [&](const QString &name, int32_t revision, int size) {
        add("TOUCH", name, firmwareImage(TouchVersion, revision, size));
    };
    touch(QStringLiteral("touch_panel_T20.bin"), 2020, 14720);
    touch(QStringLiteral("touch_panel_T25.bin"), 2025, 14720);
    const QLatin1String outputs[] = {QLatin1String("raw"), QLatin1String("ps2"),
                                     QLatin1String("uart")};
    // Touch-pad firmware says which output it reports in, so that the
    // emulated module that runs it reports in that output too.
    const auto pad = [&](const QString &name, int32_t revision, QLatin1String output) {
        QByteArray image = firmwareImage(TouchVersion, revision, 13184);
        const QByteArray mark = emulator::OutputMark + QByteArray(output.data(), output.size());
        std::memcpy(image.data() + emulator::OutputMarkAt, mark.constData(), size_t(mark.size()));
        add("TOUCH", name, std::move(image));
    };
    for (int o = 0; o < 3; ++o) {
        const QString name = QStringLiteral("touch_pad_i2c_%1_m%2.bin").arg(outputs[o]);
        for (int scan = 0; scan < 4; ++scan)
            pad(name.arg(scan), 3100 + 10 * o + scan, outputs[o]);
    }
    for (int scan = 0; scan < 4; ++scan)
        pad(QStringLiteral("touch_pad_ps2_ps2_m%1.bin").arg(scan), 3200 + scan, outputs[1]);
    for (int scan = 0; scan < 2; ++scan)
        touch(QStringLiteral("touch_key_m%1.bin").arg(scan), 4000 + scan, 12160);

    add("UART", QStringLiteral("uart_clk_cal.bin"), uartCalibrationImage());
    add("UART", QStringLiteral("uart_i2c_bridge.bin"), uartBridgeImage());
    add("HV7650Q", QStringLiteral("hv7650q_demo.bin"), pattern(9000, 0x76));
    return images;
}

} // namespace qvx::demo
