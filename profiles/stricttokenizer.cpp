#include "profiles/stricttokenizer.h"

#include "profiles/utf8sequence.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qvx::profiles {

namespace {

// What a byte is to a text or an attribute value.
enum ByteKind : uchar { Passes, Ampersand, CarriageReturn, LineFeed, Tab, Greater, Less, High, Control };

const std::array<uchar, 256> &byteKinds()
{
    static const auto kinds = [] {
        std::array<uchar, 256> k{};
        for (int c = 0; c < 0x20; ++c)
            k[c] = Control;
        k['\t'] = Tab;
        k['\n'] = LineFeed;
        k['\r'] = CarriageReturn;
        k['&'] = Ampersand;
        k['>'] = Greater;
        k['<'] = Less;
        for (int c = 0x80; c < 0x100; ++c)
            k[c] = High;
        return k;
    }();
    return kinds;
}

// Names of ASCII only: a letter or '_', then also digits, '-' and '.'.
enum NameByte : uchar { Starts = 1, Continues = 2 };
const std::array<uchar, 256> &nameBytes()
{
    static const auto bytes = [] {
        std::array<uchar, 256> b{};
        for (int c = 0; c < 256; ++c) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
                b[c] = Starts | Continues;
            else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                b[c] = Continues;
        }
        return b;
    }();
    return bytes;
}
bool nameStart(uchar c)
{
    return nameBytes()[c] & Starts;
}
bool nameChar(uchar c)
{
    return nameBytes()[c] & Continues;
}
bool blankByte(uchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// A character XML allows, other than the blanks.
bool xmlCharacter(char32_t c)
{
    return (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE) || (c >= 0x10000 && c <= 0x10FFFF);
}

char16_t *putCode(char16_t *out, char32_t code)
{
    if (code < 0x10000) {
        *out++ = char16_t(code);
    } else {
        *out++ = char16_t(0xD7C0 + (code >> 10));
        *out++ = char16_t(0xDC00 | (code & 0x3FF));
    }
    return out;
}

// The escapes the writer makes of a reference are at most this much longer
// than the shortest reference ("&#9;" becomes "&#x9;", "&#34;" "&quot;").
constexpr qsizetype ReferenceGrowth = 2;
// A '>' in a text or value may be written as "&gt;".
constexpr qsizetype GreaterGrowth = 3;
// The declaration and its line end, which the writer always writes.
constexpr qsizetype DeclarationSize = 40;

class Tokenizer {
public:
    Tokenizer(const QByteArray &file, XmlEvents &events, int maxDepth, int maxAttributes)
        : m_begin(reinterpret_cast<const uchar *>(file.constData())), m_p(m_begin),
          m_end(m_begin + file.size()), m_events(events), m_maxDepth(maxDepth),
          m_maxAttributes(maxAttributes)
    {
    }

    bool run(qsizetype *writtenAtMost)
    {
        if (!skip("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
            skip("<?xml version=\"1.0\"?>");
        skipBlanks();
        if (m_p == m_end || *m_p != '<')
            return false;
        for (;;) {
            // At a '<' that opens a tag.
            if (!(m_p + 1 < m_end && m_p[1] == '/' ? endTag() : startTag()))
                return false;
            if (m_open.empty())
                break;
            const auto *less =
                static_cast<const uchar *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            if (!less)
                return false;
            if (less > m_p) {
                m_units.clear();
                if (!decode(m_p, less, false))
                    return false;
                // Blanks beside an element are not written: the writer indents anew.
                if ((m_afterEnd || (less + 1 < m_end && less[1] != '/')) &&
                    std::all_of(m_units.begin(), m_units.end(), [](char16_t c) {
                        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
                    }))
                    m_growth -= less - m_p;
                m_events.characters({m_units.data(), qsizetype(m_units.size())}, false);
                m_p = less;
            }
        }
        skipBlanks();
        if (m_p != m_end)
            return false;
        *writtenAtMost = (m_end - m_begin) + m_growth + DeclarationSize;
        return true;
    }

private:
    struct Open {
        const uchar *name;
        qsizetype size;
    };
    // Where an attribute's name and value lie in m_units, and its name in the file.
    struct Place {
        const uchar *raw;
        qsizetype rawSize;
        size_t name, value, valueEnd;
    };

    bool skip(const char *text)
    {
        const size_t size = std::strlen(text);
        if (size_t(m_end - m_p) < size || std::memcmp(m_p, text, size) != 0)
            return false;
        m_p += size;
        return true;
    }
    void skipBlanks()
    {
        while (m_p < m_end && blankByte(*m_p))
            ++m_p;
    }
    // The end of a name that begins at p; null when none does.
    const uchar *nameEnd(const uchar *p) const
    {
        if (p == m_end || !nameStart(*p))
            return nullptr;
        const auto &bytes = nameBytes();
        while (++p < m_end && (bytes[*p] & Continues)) {
        }
        return p;
    }
    void widen(const uchar *from, const uchar *to)
    {
        for (; from < to; ++from)
            m_units.push_back(*from);
    }

    bool startTag()
    {
        const uchar *const name = m_p + 1;
        const uchar *p = nameEnd(name);
        // Names beginning with "xml" are reserved; the namespace ones among them.
        if (!p || (p - name >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' &&
                   (name[2] | 0x20) == 'l'))
            return false;
        const qsizetype depth = qsizetype(m_open.size());
        if (depth >= m_maxDepth)
            return false;
        const qsizetype tagSize = p - name;
        m_units.clear();
        widen(name, p);
        m_places.clear();
        bool empty = false;
        for (;;) {
            if (p == m_end)
                return false;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 == m_end || p[1] != '>')
                    return false;
                p += 2;
                empty = true;
                break;
            }
            if (*p != ' ')
                return false;
            while (++p < m_end && *p == ' ') {
            }
            if (p < m_end && (*p == '>' || *p == '/'))
                continue;
            const uchar *const attribute = p;
            p = nameEnd(p);
            if (!p || p + 1 >= m_end || p[0] != '=' || p[1] != '"' ||
                int(m_places.size()) == m_maxAttributes)
                return false;
            const qsizetype rawSize = p - attribute;
            if (rawSize >= 3 && (attribute[0] | 0x20) == 'x' && (attribute[1] | 0x20) == 'm' &&
                (attribute[2] | 0x20) == 'l')
                return false;
            for (const Place &other : m_places)
                if (other.rawSize == rawSize && std::memcmp(other.raw, attribute, size_t(rawSize)) == 0)
                    return false;
            const uchar *const value = p + 2;
            const auto *quote =
                static_cast<const uchar *>(std::memchr(value, '"', size_t(m_end - value)));
            if (!quote)
                return false;
            Place place{attribute, rawSize, m_units.size(), 0, 0};
            widen(attribute, p);
            place.value = m_units.size();
            if (!decode(value, quote, true))
                return false;
            place.valueEnd = m_units.size();
            m_places.push_back(place);
            p = quote + 1;
            if (p < m_end && *p != ' ' && *p != '>' && *p != '/')
                return false;
        }
        m_attributes.clear();
        const char16_t *const units = m_units.data();
        for (const Place &place : m_places)
            m_attributes.push_back(
                {QStringView(units + place.name, qsizetype(place.value - place.name)),
                 QStringView(units + place.value, qsizetype(place.valueEnd - place.value))});
        m_p = p;
        // Its indents and line ends, before its start and its end tag.
        m_growth += 4 * depth + 4;
        m_events.start(QStringView(units, tagSize), m_attributes.data(),
                       qsizetype(m_attributes.size()));
        if (empty)
            m_events.end();
        else
            m_open.push_back({name, tagSize});
        m_afterEnd = empty;
        return true;
    }

    bool endTag()
    {
        if (m_open.empty())
            return false;
        const Open open = m_open.back();
        const uchar *p = m_p + 2;
        if (m_end - p < open.size || std::memcmp(p, open.name, size_t(open.size)) != 0)
            return false;
        p += open.size;
        if (p < m_end && nameChar(*p))
            return false;
        while (p < m_end && *p == ' ')
            ++p;
        if (p == m_end || *p != '>')
            return false;
        m_p = p + 1;
        m_open.pop_back();
        m_events.end();
        m_afterEnd = true;
        return true;
    }

    // Appends a text or an attribute value to m_units as a reader gets it;
    // false where it holds what this reader leaves to Qt's.
    bool decode(const uchar *p, const uchar *const end, bool attribute)
    {
        const size_t from = m_units.size();
        // A character never takes more units than bytes.
        m_units.resize(from + size_t(end - p));
        char16_t *const first = m_units.data() + from;
        char16_t *out = first;
        const auto &kinds = byteKinds();
        while (p < end) {
            const uchar c = *p;
            switch (kinds[c]) {
            case Passes:
                *out++ = c;
                ++p;
                continue;
            case Tab:
                // A value's blanks become spaces for a reader; left to Qt's.
                if (attribute)
                    return false;
                *out++ = c;
                ++p;
                continue;
            case LineFeed:
                if (attribute)
                    return false;
                *out++ = c;
                ++p;
                ++m_growth; // written as CR LF
                continue;
            case CarriageReturn:
                if (attribute || p + 1 == end || p[1] != '\n')
                    return false;
                *out++ = '\n';
                p += 2;
                continue;
            case Greater:
                // "]]>" may not stand in a text. Qt's reader refuses it with
                // brackets written as references too, though not always.
                if (!attribute && out - first >= 2 && out[-1] == u']' && out[-2] == u']')
                    return false;
                *out++ = c;
                ++p;
                m_growth += GreaterGrowth;
                continue;
            case Ampersand:
                p = reference(p, end, out);
                if (!p)
                    return false;
                m_growth += ReferenceGrowth;
                continue;
            case High:
                p = sequence(p, end, out);
                if (!p)
                    return false;
                continue;
            default:
                return false;
            }
        }
        m_units.resize(size_t(out - m_units.data()));
        return true;
    }

    // A UTF-8 sequence at p decoded into out; null when it is not one of a
    // character XML allows.
    static const uchar *sequence(const uchar *p, const uchar *end, char16_t *&out)
    {
        char32_t code = 0;
        const int length = utf8Sequence(p, end, &code);
        if (length == 0 || code == 0xFFFE || code == 0xFFFF)
            return nullptr;
        out = putCode(out, code);
        return p + length;
    }

    // The reference at p resolved into out; null when it is none of the
    // five named ones or a number of a character XML allows.
    static const uchar *reference(const uchar *p, const uchar *end, char16_t *&out)
    {
        // "&#x10FFFF;" with a few leading zeros at most.
        constexpr qsizetype Longest = 14;
        const auto *semicolon = static_cast<const uchar *>(
            std::memchr(p, ';', size_t(std::min<qsizetype>(end - p, Longest))));
        if (!semicolon)
            return nullptr;
        const QByteArrayView name(p + 1, semicolon - p - 1);
        char32_t code = 0;
        if (name == "lt") {
            code = '<';
        } else if (name == "gt") {
            code = '>';
        } else if (name == "amp") {
            code = '&';
        } else if (name == "quot") {
            code = '"';
        } else if (name == "apos") {
            code = '\'';
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const qsizetype first = hex ? 2 : 1;
            if (first == name.size())
                return nullptr;
            for (qsizetype i = first; i < name.size(); ++i) {
                const char d = name[i];
                uint digit;
                if (d >= '0' && d <= '9')
                    digit = uint(d - '0');
                else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f')
                    digit = uint((d | 0x20) - 'a' + 10);
                else
                    return nullptr;
                code = code * (hex ? 16 : 10) + digit;
                if (code > 0x10FFFF)
                    return nullptr;
            }
            if (!xmlCharacter(code) && code != '\t' && code != '\n' && code != '\r')
                return nullptr;
        } else {
            return nullptr;
        }
        out = putCode(out, code);
        return semicolon + 1;
    }

    const uchar *const m_begin;
    const uchar *m_p;
    const uchar *const m_end;
    XmlEvents &m_events;
    const int m_maxDepth, m_maxAttributes;
    std::vector<Open> m_open;
    std::vector<char16_t> m_units; // the tag or text being told
    std::vector<Place> m_places;
    std::vector<XmlEvents::Attribute> m_attributes;
    qsizetype m_growth = 0; // what writing may add to the file's size, less what it drops
    bool m_afterEnd = false; // the last tag ended an element
};

} // namespace

bool readStrictForm(const QByteArray &file, XmlEvents &events, int maxDepth, int maxAttributes,
                    qsizetype *writtenAtMost)
{
    return Tokenizer(file, events, maxDepth, maxAttributes).run(writtenAtMost);
}

} // namespace qvx::profiles
