#pragma once

namespace qvx::profiles {

// The length of the UTF-8 sequence of a character beyond ASCII at p, and the
// character in *code; 0 where none begins there. The lead byte gives the
// length and the range of the second byte, which shuts out overlong forms,
// surrogates and values past U+10FFFF.
inline int utf8Sequence(const unsigned char *p, const unsigned char *end, char32_t *code)
{
    const unsigned char c = *p;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    char32_t value = c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (p[k] & 0x3F);
    }
    *code = value;
    return length;
}

} // namespace qvx::profiles
