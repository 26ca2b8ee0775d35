#pragma once

#include "moduledata/sbjimage.h"

#include <QByteArray>
#include <QtEndian>
#include <optional>

// Result images for the analysis tests: the blocks as a fill function leaves
// them, and a firmware with the header tag and the given revision, or none.
template <typename Fill>
QByteArray sbjImage(Fill fill, std::optional<uint32_t> revision = 0x01020304u)
{
    using namespace qvx::moduledata;
    QByteArray firmware(SbjImage::FirmwareSize, '\0');
    if (revision) {
        firmware.replace(FwHeaderAt::Tag, 4, "SBIC");
        qToBigEndian(*revision, firmware.data() + FwHeaderAt::Revision);
    }
    TuneBlockA a;
    TuneBlockB b;
    fill(a, b);
    return BuildSbjImage(firmware, a, b);
}

inline QByteArray sbjImageWithCounts(std::initializer_list<uint8_t> p1,
                                     std::initializer_list<int> m2Channels = {})
{
    return sbjImage([&](qvx::moduledata::TuneBlockA &a, qvx::moduledata::TuneBlockB &) {
        int c = 0;
        for (const uint8_t v : p1)
            a.setP1Byte(c++, v);
        for (const int m2 : m2Channels)
            a.setChannelByte(m2, 0x20);
    });
}
