#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// Image files of our own making for a demo Data folder, so that a station
// without any product's files can still program the emulated module.
namespace qvx::demo {

struct DemoImage {
    QString folder; // subfolder of Data/, e.g. "TOUCH"
    QString name;
    QByteArray bytes;
};

// "isp_jump.bin": the jump mark first, version characters at 502 and 504.
QByteArray jumpImage();

// "isp_i2c.bin": the loader mark first, the controller address 0x55 at byte
// 495 and version characters at 501, 503 and 504.
QByteArray loaderImage();

// A firmware image of `size` bytes (never shorter than the header): version byte,
// tag and big-endian revision in the header, a pattern drawn from the
// revision everywhere else.
QByteArray firmwareImage(uint8_t version, int32_t revision, int size);

// Every image of the demo Data folder, in a fixed order.
QList<DemoImage> demoImages();

} // namespace qvx::demo
