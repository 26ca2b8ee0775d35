/*
 * Checked access to a tune block's bytes: index() guards single bytes, channelAt() and
 * crossingAt() check a table entry before adding the table's base, and block A's 16-bit baseline
 * is stored high byte first.
 */
#include "moduledata/tuneblock.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace qvx::moduledata {

size_t TuneBlockBytes::index(int at)
{
    if (at < 0 || at >= Size)
        throw std::out_of_range("tune block byte " + std::to_string(at) + " out of range");
    return size_t(at);
}

int TuneBlockBytes::channelAt(int table, int c)
{
    if (c < 0 || c >= Channels)
        throw std::out_of_range("tune block channel " + std::to_string(c) + " out of range");
    return table + c;
}

int TuneBlockBytes::crossingAt(int table, int i)
{
    if (i < 0 || i >= Crossings)
        throw std::out_of_range("tune block crossing " + std::to_string(i) + " out of range");
    return table + i;
}

void TuneBlockBytes::assign(int at, QByteArrayView data)
{
    // Written as size > Size - at so that no sum is formed; at 512 only empty data fits, and empty
    // data copies nothing.
    if (at < 0 || data.size() > Size - at)
        throw std::out_of_range("tune block data does not fit");
    if (!data.isEmpty())
        std::memcpy(m_bytes.data() + at, data.data(), size_t(data.size()));
}

QByteArray TuneBlockBytes::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), Size);
}

uint16_t TuneBlockA::p3(int c) const
{
    // Two bytes per channel: channel 2 uses 0xC4 and 0xC5, and channel 31 ends at 0xFF, just below
    // M3.
    const int at = TuneAt::P3 + 2 * (channelAt(0, c));
    return uint16_t((byte(at) << 8) | byte(at + 1));
}

void TuneBlockA::setP3(int c, uint16_t v)
{
    const int at = TuneAt::P3 + 2 * (channelAt(0, c));
    setByte(at, uint8_t(v >> 8));
    setByte(at + 1, uint8_t(v & 0xff));
}

} // namespace qvx::moduledata
