#include "profiles/profiledocument.h"

#include "platform/prefault.h"
#include "profiles/profilekeys.h"
#include "profiles/stricttokenizer.h"
#include "profiles/utf8sequence.h"
#include "profiles/xmlname.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace qvx::profiles {

namespace {

enum Kind : char16_t { Start, End, Text, Blank, CData, Comment, Instruction };

// Reads the numbers and texts that ProfileDocument::put wrote.
struct Cursor {
    const QChar *at;
    const QChar *end;

    qsizetype number()
    {
        const qsizetype n = (at++)->unicode();
        if (n < 0x8000)
            return n;
        const qsizetype high = (n & 0x7fff) << 32;
        const qsizetype middle = qsizetype((at++)->unicode()) << 16;
        return high | middle | (at++)->unicode();
    }
    QStringView text()
    {
        const qsizetype size = number();
        at += size;
        return {at - size, size};
    }
};

// "(line L, column C)" of a unit of the file, counting characters as the
// parser does: a UTF-8 sequence or a surrogate pair is one.
template <typename Unit>
QString position(const Unit *s, qsizetype at)
{
    qsizetype line = 1, column = 1;
    for (qsizetype i = 0; i < at; ++i) {
        if (s[i] == Unit('\n')) {
            ++line;
            column = 1;
        } else if constexpr (sizeof(Unit) == 1) {
            column += (uchar(s[i]) & 0xC0) != 0x80;
        } else {
            column += !QChar::isLowSurrogate(s[i]);
        }
    }
    return QStringLiteral("(line %1, column %2)").arg(line).arg(column);
}

QString controlCharacter(uint c)
{
    return c == 0 ? QStringLiteral("a NUL byte")
                  : QStringLiteral("control character 0x%1")
                        .arg(QString::number(c, 16).rightJustified(2, u'0').toUpper());
}

// Where and what the first byte is that UTF-8 cannot hold, or a character
// XML does not allow; empty when there is none. The parser reading the file
// piece by piece reports a stray byte as a premature end, and on another
// line.
QString utf8Fault(const QByteArray &file)
{
    const auto *b = reinterpret_cast<const unsigned char *>(file.constData());
    const qsizetype size = file.size();
    // 0: passes alone; 1: a control character; 2: begins a sequence.
    static const auto kinds = [] {
        std::array<uchar, 256> k{};
        for (int c = 0; c < 0x20; ++c)
            k[c] = 1;
        k['\t'] = k['\n'] = k['\r'] = 0;
        for (int c = 0x80; c < 0x100; ++c)
            k[c] = 2;
        return k;
    }();
    const auto fault = [&](qsizetype i, const QString &what) {
        return what + u' ' + position(file.constData(), i);
    };
    for (qsizetype i = 0; i < size;) {
        while (i < size && kinds[b[i]] == 0)
            ++i;
        if (i == size)
            break;
        const unsigned char c = b[i];
        if (kinds[c] == 1)
            return fault(i, controlCharacter(c));
        char32_t code = 0;
        const int length = utf8Sequence(b + i, b + size, &code);
        if (length == 0)
            return fault(i, QStringLiteral("byte 0x%1 is not UTF-8")
                                .arg(QString::number(c, 16).toUpper()));
        // U+FFFE and U+FFFF are no characters of XML.
        if (code == 0xFFFE || code == 0xFFFF)
            return fault(i, QStringLiteral("character U+FFF%1 is not allowed in XML")
                                .arg(QChar(code == 0xFFFE ? u'E' : u'F')));
        i += length;
    }
    return {};
}

// The same for a text decoded here: control characters, a surrogate
// without its pair (a UTF-16 file's), U+FFFE and U+FFFF.
QString textFault(QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0xD800)
            continue;
        QString what;
        if (c < 0x20) {
            if (c == '\t' || c == '\n' || c == '\r')
                continue;
            what = controlCharacter(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(s[i + 1])) {
            ++i;
            continue;
        } else if (QChar::isSurrogate(c)) {
            what = QStringLiteral("a surrogate without its pair");
        } else if (c == 0xFFFE || c == 0xFFFF) {
            what = QStringLiteral("character U+%1 is not allowed in XML")
                       .arg(QString::number(c, 16).toUpper());
        } else {
            continue;
        }
        return what + u' ' + position(s, i);
    }
    return {};
}

// The encoding the XML declaration names; empty when it names none.
QByteArray declaredEncoding(const QByteArray &file)
{
    const qsizetype from = file.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (file.mid(from, 5) != "<?xml")
        return {};
    const qsizetype close = file.indexOf("?>", from);
    const QByteArray declaration = file.mid(from + 5, close < 0 ? -1 : close - from - 5);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (qsizetype at = declaration.indexOf("encoding"); at >= 0;
         at = declaration.indexOf("encoding", at + 1)) {
        if (at == 0 || !blank(declaration[at - 1]))
            continue;
        qsizetype i = at + 8;
        while (i < declaration.size() && blank(declaration[i]))
            ++i;
        if (i >= declaration.size() || declaration[i] != '=')
            continue;
        ++i;
        while (i < declaration.size() && blank(declaration[i]))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            continue;
        const qsizetype end = declaration.indexOf(declaration[i], i + 1);
        if (end > i)
            return declaration.mid(i + 1, end - i - 1);
    }
    return {};
}

// A UTF-16 file decoded, its byte order mark left out; what it cannot hold
// is refused by line and column.
QString decodeUtf16(const QByteArray &file, bool bigEndian, QString *text)
{
    const auto *b = reinterpret_cast<const unsigned char *>(file.constData());
    const qsizetype units = file.size() / 2;
    text->resize(units);
    char16_t *out = reinterpret_cast<char16_t *>(text->data());
    for (qsizetype i = 0; i < units; ++i)
        out[i] = bigEndian ? char16_t(b[2 * i] << 8 | b[2 * i + 1])
                           : char16_t(b[2 * i + 1] << 8 | b[2 * i]);
    if (units > 0 && out[0] == 0xFEFF)
        text->remove(0, 1);
    if (file.size() % 2)
        return QStringLiteral("the file ends in half a character ") +
               position(text->utf16(), text->size());
    return textFault(*text);
}

// A file in a single-byte encoding that keeps ASCII, decoded byte by byte
// as the parser would; a byte the encoding does not define is refused by
// line and column, where the parser made it a replacement character that
// the next save wrote. Null when the encoding is none of that kind.
std::optional<QString> decodeSingleByte(const QByteArray &file, const QByteArray &name,
                                        QString *text)
{
    QStringDecoder probe(name.constData());
    if (!probe.isValid())
        return std::nullopt;
    QByteArray ascii(128, '\0');
    for (int c = 0; c < 128; ++c)
        ascii[c] = char(c);
    const QString asText = probe(ascii);
    if (probe.hasError() || asText != QLatin1StringView(ascii))
        return std::nullopt;
    std::array<char16_t, 256> map{};
    for (int c = 0; c < 256; ++c) {
        if (c < 128) {
            map[c] = char16_t(c);
            continue;
        }
        QStringDecoder one(name.constData());
        const QString decoded = one(QByteArray(1, char(c)));
        const bool single = !one.hasError() && decoded.size() == 1 && !decoded[0].isSurrogate() &&
                            decoded[0] != QChar::ReplacementCharacter;
        map[c] = single ? decoded[0].unicode() : 0xFFFF;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(file.constData());
    text->resize(file.size());
    char16_t *out = reinterpret_cast<char16_t *>(text->data());
    for (qsizetype i = 0; i < file.size(); ++i) {
        out[i] = map[b[i]];
        if (out[i] == 0xFFFF)
            return QStringLiteral("byte 0x%1 is not %2 %3")
                .arg(QString::number(b[i], 16).toUpper(), QString::fromLatin1(name),
                     position(out, i));
    }
    return textFault(*text);
}

// A file's units with the looks its scans share.
template <typename Unit>
struct Units {
    const Unit *s;
    qsizetype size;

    // Whether the ASCII text stands at i.
    bool at(qsizetype i, const char *text) const
    {
        for (qsizetype k = 0; text[k]; ++k)
            if (i + k >= size || s[i + k] != Unit(text[k]))
                return false;
        return true;
    }
    // Where the first `end` from i ends.
    qsizetype after(qsizetype i, const char *end) const
    {
        while (i < size && !at(i, end))
            ++i;
        return i + qsizetype(std::strlen(end));
    }
};

// Where the DOCTYPE's internal subset begins, before the root element; -1
// when there is none. The parser expands parameter entities while it reads
// the subset, before it reports the DOCTYPE: a few kilobytes of them held it
// for seconds. Literals are skipped, so that no '>' in one ends the look.
template <typename Unit>
qsizetype internalSubset(const Unit *s, qsizetype size)
{
    const Units<Unit> u{s, size};
    qsizetype i = 0;
    while (i < size) {
        if (s[i] == Unit(' ') || s[i] == Unit('\t') || s[i] == Unit('\r') || s[i] == Unit('\n') ||
            s[i] == Unit(0xFEFF) || (sizeof(Unit) == 1 && (s[i] & 0x80))) {
            ++i;
        } else if (u.at(i, "<?")) {
            i = u.after(i, "?>");
        } else if (u.at(i, "<!--")) {
            i = u.after(i, "-->");
        } else if (u.at(i, "<!DOCTYPE")) {
            for (i += 9; i < size && s[i] != Unit('>'); ++i) {
                if (s[i] == Unit('[')) // the subset
                    return i;
                if (s[i] == Unit('"') || s[i] == Unit('\''))
                    for (const Unit quote = s[i++]; i < size && s[i] != quote;)
                        ++i;
            }
            return -1;
        } else {
            return -1; // the root element, or what the parser refuses anyway
        }
    }
    return -1;
}

// Where the first element begins that has more than `most` attributes;
// -1 when there is none. The parser compares each attribute with all before
// it: 100,000 on one element held it for half a minute. The XML declaration
// counts as well, as the parser reads its attributes alike. An attribute
// needs a '=' outside quotes, so that counting those bounds the parser's
// count whatever else the tag holds.
template <typename Unit>
qsizetype crowdedElement(const Unit *s, qsizetype size, int most)
{
    const Units<Unit> u{s, size};
    const auto nextOpen = [&](qsizetype i) {
        // A comment, CDATA or instruction left open ends past the file.
        if (i >= size)
            return size;
        if constexpr (sizeof(Unit) == 1) {
            const void *p = std::memchr(s + i, '<', size_t(size - i));
            return p ? qsizetype(static_cast<const Unit *>(p) - s) : size;
        } else {
            while (i < size && s[i] != Unit('<'))
                ++i;
            return i;
        }
    };
    for (qsizetype i = nextOpen(0); i < size; i = nextOpen(i)) {
        const qsizetype tag = i;
        if (u.at(i, "<!--")) {
            i = u.after(i + 4, "-->");
            continue;
        }
        if (u.at(i, "<![CDATA[")) {
            i = u.after(i + 9, "]]>");
            continue;
        }
        const bool declaration = u.at(i, "<?xml") && i + 5 < size &&
                                 (s[i + 5] == Unit(' ') || s[i + 5] == Unit('\t') ||
                                  s[i + 5] == Unit('\r') || s[i + 5] == Unit('\n'));
        if (u.at(i, "<?") && !declaration) {
            i = u.after(i + 2, "?>");
            continue;
        }
        int attributes = 0;
        for (++i; i < size && s[i] != Unit('>'); ++i) {
            if (s[i] == Unit('=')) {
                if (++attributes > most)
                    return tag;
            } else if (s[i] == Unit('"') || s[i] == Unit('\'')) {
                for (const Unit quote = s[i++]; i < size && s[i] != quote;)
                    ++i;
            }
        }
    }
    return -1;
}

// Whether a text is of blanks only, as XML counts them.
bool blank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    });
}

// Puts the nodes of a document together as the parser reported them.
class TreeBuilder {
public:
    explicit TreeBuilder(QDomDocument &doc) : m_doc(doc) {}

    void start(const QDomElement &e)
    {
        if (!m_open.empty() && m_open.back().firstChildElement().isNull()) {
            for (QDomNode n = m_open.back().firstChild(); !n.isNull();) {
                const QDomNode next = n.nextSibling();
                if (n.isText() && !n.isCDATASection() && blank(n.nodeValue()))
                    m_open.back().removeChild(n);
                n = next;
            }
        }
        append(e);
        m_open.push_back(e);
    }
    void end() { m_open.pop_back(); }
    void text(const QString &text, bool cdata, bool blank)
    {
        // Blanks count as a text only where no element is beside them, as
        // when the file is read.
        if (m_open.empty() || (blank && !m_open.back().firstChildElement().isNull()))
            return;
        m_open.back().appendChild(cdata ? QDomNode(m_doc.createCDATASection(text))
                                        : QDomNode(m_doc.createTextNode(text)));
    }
    // Takes a node already made: a document holds no tree before its first
    // node is made, and a parent taken earlier lost a leading comment.
    void append(const QDomNode &node)
    {
        (m_open.empty() ? QDomNode(m_doc) : QDomNode(m_open.back())).appendChild(node);
    }

private:
    QDomDocument &m_doc;
    std::vector<QDomElement> m_open;
};

// Writes nodes as Qt's DOM writer does with an indent of 2, in UTF-8 with
// CR LF: an element, comment or instruction after a text follows it on the
// same line; one before a text, or an element whose first child is a text,
// is not followed by a line end. Instructions are never indented.
template <typename Out>
class Writer {
public:
    explicit Writer(Out &out) : m_out(out) {}

    void indent(qsizetype depth) { m_out.append(depth * 2, ' '); }
    void newline() { m_out.append("\r\n", 2); }
    void latin1(const char *text) { m_out.append(text, qsizetype(std::strlen(text))); }
    // Texts escape what a parser would take as markup; attributes also their
    // quotes and the blanks that it would turn into spaces. The bytes gather
    // in a small buffer: appending them one by one to the output cost more
    // than all the rest of a save.
    void text(QStringView s, bool attribute = false, bool escape = true)
    {
        // ASCII that is written as it stands in any text.
        static const auto plain = [] {
            std::array<bool, 128> p{};
            for (int c = 0x20; c < 0x80; ++c)
                p[c] = true;
            p['<'] = p['&'] = p['>'] = p['"'] = false;
            return p;
        }();
        char buf[1024];
        int n = 0;
        const auto put = [&](const char *t, int k) {
            std::memcpy(buf + n, t, size_t(k));
            n += k;
        };
        const QChar *const begin = s.data();
        const QChar *const end = begin + s.size();
        for (const QChar *p = begin; p < end; ++p) {
            // Room for the longest a character is written as.
            if (n > int(sizeof buf) - 8) {
                m_out.append(buf, n);
                n = 0;
            }
            const char16_t u = p->unicode();
            if (u < 0x80) {
                const char c = char(u);
                if (plain[u] || (!escape && c != '\n')) {
                    buf[n++] = c;
                } else if (c == '\n' && !(escape && attribute)) {
                    put("\r\n", 2);
                } else if (c == '<') {
                    put("&lt;", 4);
                } else if (c == '&') {
                    put("&amp;", 5);
                } else if (c == '>' && p - begin >= 2 && p[-1] == u']' && p[-2] == u']') {
                    put("&gt;", 4);
                } else if (c == '\r') {
                    put("&#xd;", 5);
                } else if (attribute && c == '"') {
                    put("&quot;", 6);
                } else if (attribute && c == '\n') {
                    put("&#xa;", 5);
                } else if (attribute && c == '\t') {
                    put("&#x9;", 5);
                } else {
                    buf[n++] = c;
                }
                continue;
            }
            char32_t code = u;
            if (QChar::isHighSurrogate(u) && p + 1 < end && p[1].isLowSurrogate())
                code = QChar::surrogateToUcs4(u, (++p)->unicode());
            if (code < 0x800) {
                buf[n++] = char(0xC0 | (code >> 6));
            } else if (code < 0x10000) {
                buf[n++] = char(0xE0 | (code >> 12));
                buf[n++] = char(0x80 | ((code >> 6) & 0x3F));
            } else {
                buf[n++] = char(0xF0 | (code >> 18));
                buf[n++] = char(0x80 | ((code >> 12) & 0x3F));
                buf[n++] = char(0x80 | ((code >> 6) & 0x3F));
            }
            buf[n++] = char(0x80 | (code & 0x3F));
        }
        m_out.append(buf, n);
    }
    // Names, comments and instructions, which hold no markup to escape.
    void markup(QStringView s) { text(s, false, false); }

private:
    Out &m_out;
};

// Counts the bytes a write would give, without holding them.
struct ByteCount {
    qsizetype size = 0;
    void append(const char *, qsizetype n) { size += n; }
    void append(qsizetype n, char) { size += n; }
    void append(char) { ++size; }
};

// Puts the nodes of m_parsed between first and last into a tree.
void replay(QStringView parsed, TreeBuilder &tree, QDomDocument &doc)
{
    Cursor c{parsed.data(), parsed.data() + parsed.size()};
    while (c.at < c.end) {
        switch ((c.at++)->unicode()) {
        case Start: {
            QDomElement e = doc.createElement(c.text().toString());
            for (qsizetype n = c.number(); n > 0; --n) {
                const QString name = c.text().toString();
                e.setAttribute(name, c.text().toString());
            }
            tree.start(e);
            break;
        }
        case End:
            tree.end();
            break;
        case Text:
            tree.text(c.text().toString(), false, false);
            break;
        case Blank:
            tree.text(c.text().toString(), false, true);
            break;
        case CData:
            tree.text(c.text().toString(), true, false);
            break;
        case Comment:
            tree.append(doc.createComment(c.text().toString()));
            break;
        case Instruction: {
            const QString target = c.text().toString();
            tree.append(doc.createProcessingInstruction(target, c.text().toString()));
            break;
        }
        }
    }
}

} // namespace

void ProfileDocument::clear()
{
    m_loaded = false;
    m_rootTag.clear();
    m_parsed = QString();
    std::vector<Stored>().swap(m_profiles);
    std::vector<Piece>().swap(m_pieces);
    m_byName.clear();
    m_writtenAtMost = -1;
    m_one = QDomDocument();
    m_oneOf = -1;
}

bool ProfileDocument::sameAs(const ProfileDocument &other) const
{
    return m_loaded == other.m_loaded && m_rootTag == other.m_rootTag &&
           m_parsed == other.m_parsed && m_profiles == other.m_profiles &&
           m_pieces == other.m_pieces && m_byName == other.m_byName;
}

void ProfileDocument::put(qsizetype number)
{
    // One unit for the usual small number, three for a large one.
    if (number < 0x8000) {
        m_parsed.append(QChar(char16_t(number)));
        return;
    }
    m_parsed.append(QChar(char16_t(0x8000 | ((number >> 32) & 0x7fff))));
    m_parsed.append(QChar(char16_t((number >> 16) & 0xffff)));
    m_parsed.append(QChar(char16_t(number & 0xffff)));
}

void ProfileDocument::put(QStringView text)
{
    put(text.size());
    m_parsed.append(text);
}

void ProfileDocument::dropBlanks(qsizetype from)
{
    // Only texts, comments and instructions lie here: the first element
    // inside a parent is about to start.
    QString kept;
    Cursor c{m_parsed.constData() + from, m_parsed.constData() + m_parsed.size()};
    while (c.at < c.end) {
        const QChar *const node = c.at;
        const char16_t kind = (c.at++)->unicode();
        c.text();
        if (kind == Instruction)
            c.text();
        if (kind != Blank)
            kept.append(node, c.at - node);
    }
    m_parsed.truncate(from);
    m_parsed.append(kept);
}

void ProfileDocument::cut(qsizetype at)
{
    if (at > m_pieceFrom)
        m_pieces.push_back({m_pieceFrom, at});
    m_pieceFrom = at;
}

// Keeps what a reader reports, as ProfileDocument::read describes.
class ProfileDocument::Reading final : public XmlEvents {
public:
    Reading(ProfileDocument &doc, QStringList *duplicates, qsizetype fileSize)
        : m_doc(doc), m_duplicates(duplicates), m_found(profileKeys().size())
    {
        // Names and texts take less room than the file's markup around them;
        // in the station's form about half of it. That half is faulted in at
        // once: page by page, as the nodes reached it, took a fifth of a
        // large file's read.
        m_doc.m_parsed.reserve(fileSize);
        platform::prefault(m_doc.m_parsed.data(), size_t(fileSize / 2) * sizeof(QChar));
        m_doc.m_pieceFrom = 0;
    }

    int depth() const { return int(m_open.size()); }

    void start(QStringView tag, const Attribute *attributes, qsizetype count) override
    {
        ProfileDocument &d = m_doc;
        const int depth = int(m_open.size());
        if (depth > 0 && !m_open.back().hasElements) {
            m_open.back().hasElements = true;
            // Blanks only count as a text where no element follows.
            if (m_open.back().blanks)
                d.dropBlanks(m_open.back().children);
        }
        if (depth == 0) {
            d.m_rootTag = tag.toString();
        } else if (depth == 1 && tag == ProfileTag && d.m_rootTag == RootTag) {
            d.cut(d.m_parsed.size());
            QString name;
            for (qsizetype i = 0; i < count; ++i) {
                if (attributes[i].name == NameAttr) {
                    name = attributes[i].value.toString();
                    break;
                }
            }
            if (!name.isEmpty()) {
                // Only the first of a name is ever found; a later one is
                // kept as it stands.
                if (d.m_byName.contains(name)) {
                    if (!m_duplicates->contains(name))
                        m_duplicates->append(name);
                } else {
                    d.m_byName.insert(name, qsizetype(d.m_profiles.size()));
                }
            }
            d.m_profiles.push_back({name, d.m_parsed.size()});
            m_inProfile = true;
            m_factorSeen = false;
        } else if (depth == 2 && m_inProfile && !m_factorSeen && tag == FactorTag) {
            m_factorSeen = m_inFactor = true;
            std::fill(m_found.begin(), m_found.end(), 0);
        } else if (depth == 3 && m_inFactor) {
            // Keys mostly come in the order the station writes them, and
            // what is no key (a channel) again and again.
            const auto &keys = profileKeys();
            const ProfileKey *key = nullptr;
            if (m_nextKey < keys.size() && tag == QLatin1StringView(keys[m_nextKey].name))
                key = &keys[m_nextKey];
            else if (tag != m_noKey && !(key = findProfileKey(tag)))
                m_noKey = tag.toString();
            if (key) {
                m_nextKey = size_t(key - keys.data()) + 1;
                m_found[m_nextKey - 1] = 1;
            }
        }
        d.putKind(Start);
        d.put(tag);
        d.put(count);
        for (qsizetype i = 0; i < count; ++i) {
            d.put(attributes[i].name);
            d.put(attributes[i].value);
        }
        m_open.push_back({d.m_parsed.size()});
    }

    void end() override
    {
        ProfileDocument &d = m_doc;
        m_open.pop_back();
        const int depth = int(m_open.size());
        if (depth == 0)
            d.cut(d.m_parsed.size());
        d.putKind(End);
        if (depth == 2 && m_inFactor) {
            m_inFactor = false;
        } else if (depth == 1 && m_inProfile) {
            Stored &p = d.m_profiles.back();
            p.last = d.m_parsed.size();
            const auto &keys = profileKeys();
            for (size_t i = 0; m_factorSeen && i < keys.size(); ++i)
                p.lacksDefaults = p.lacksDefaults || (keys[i].hasDefault && !m_found[i]);
            m_inProfile = false;
            d.m_pieces.push_back({p.first, p.last, qsizetype(d.m_profiles.size()) - 1});
            d.m_pieceFrom = p.last;
        }
    }

    void characters(QStringView text, bool cdata) override
    {
        if (m_open.empty())
            return;
        // By what it holds: blanks written as references are blanks all
        // the same once written back.
        const bool isBlank = !cdata && blank(text);
        if (isBlank && m_open.back().hasElements)
            return;
        m_open.back().blanks = m_open.back().blanks || isBlank;
        m_doc.putKind(cdata ? CData : isBlank ? Blank : Text);
        m_doc.put(text);
    }

    void comment(QStringView text)
    {
        m_doc.putKind(Comment);
        m_doc.put(text);
    }

    void instruction(QStringView target, QStringView data)
    {
        m_doc.putKind(Instruction);
        m_doc.put(target);
        m_doc.put(data);
    }

    void finish()
    {
        m_doc.cut(m_doc.m_parsed.size());
        m_doc.m_loaded = true;
    }

private:
    struct Open {
        qsizetype children; // where its children begin in m_parsed
        bool hasElements = false, blanks = false;
    };
    ProfileDocument &m_doc;
    QStringList *m_duplicates;
    std::vector<char> m_found; // the keys the profile's factor holds
    size_t m_nextKey = 0;      // the key after the last one found
    QString m_noKey;           // the last name that was no key
    std::vector<Open> m_open;
    bool m_inProfile = false, m_factorSeen = false, m_inFactor = false;
};

QString ProfileDocument::read(const QByteArray &file, const QString &path,
                              QStringList *duplicates)
{
    if (readStrict(file, duplicates))
        return {};
    return readWithQt(file, path, duplicates);
}

bool ProfileDocument::readStrict(const QByteArray &file, QStringList *duplicates)
{
    clear();
    const qsizetype listed = duplicates->size();
    Reading reading(*this, duplicates, file.size());
    qsizetype writtenAtMost = -1;
    if (!readStrictForm(file, reading, MaxDepth, MaxAttributes, &writtenAtMost)) {
        clear();
        duplicates->resize(listed);
        return false;
    }
    reading.finish();
    m_writtenAtMost = writtenAtMost;
    return true;
}

QString ProfileDocument::readWithQt(const QByteArray &file, const QString &path,
                                    QStringList *duplicates)
{
    clear();
    m_writtenAtMost = -1;
    const auto fail = [&](const QString &message) {
        clear();
        return message;
    };
    // The checks read what the parser reads: a UTF-8 file's bytes, which the
    // parser decodes itself, or a text decoded here and handed over as such,
    // so that no encoding the file declares makes the parser read another.
    QString text;
    bool decoded = false;
    const auto detected = QStringConverter::encodingForData(file, u'<');
    QString fault;
    if (detected == QStringConverter::Utf32 || detected == QStringConverter::Utf32LE ||
        detected == QStringConverter::Utf32BE) {
        return fail(QStringLiteral("%1 is in UTF-32, which a profile file does not use").arg(path));
    } else if (detected == QStringConverter::Utf16 || detected == QStringConverter::Utf16LE ||
               detected == QStringConverter::Utf16BE) {
        const bool big = detected == QStringConverter::Utf16BE ||
                         (detected == QStringConverter::Utf16 && file.startsWith("\xFE\xFF"));
        fault = decodeUtf16(file, big, &text);
        decoded = true;
    } else if (const QByteArray name = declaredEncoding(file);
               name.isEmpty() || name.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
               name.compare("UTF8", Qt::CaseInsensitive) == 0) {
        fault = utf8Fault(file);
    } else if (const std::optional<QString> single = decodeSingleByte(file, name, &text)) {
        fault = *single;
        decoded = true;
    } else {
        return fail(QStringLiteral("%1 declares the encoding \"%2\", which a profile file does "
                                   "not use")
                        .arg(path, QString::fromLatin1(name)));
    }
    if (!fault.isEmpty())
        return fail(QStringLiteral("%1 is not well-formed XML: %2").arg(path, fault));

    const QString declarations = QStringLiteral(
        "%1 declares entities or other markup in its DOCTYPE, which a profile file does not use "
        "(line %2)");
    const qsizetype subset = decoded ? internalSubset(text.utf16(), text.size())
                                     : internalSubset(file.constData(), file.size());
    if (subset >= 0) {
        const qsizetype line = decoded ? QStringView(text).left(subset).count(u'\n')
                                       : QByteArrayView(file.constData(), subset).count('\n');
        return fail(declarations.arg(path).arg(line + 1));
    }
    const qsizetype crowded = decoded ? crowdedElement(text.utf16(), text.size(), MaxAttributes)
                                      : crowdedElement(file.constData(), file.size(), MaxAttributes);
    if (crowded >= 0)
        return fail(QStringLiteral("%1 gives an element more than %2 attributes, which a profile "
                                   "file does not use %3")
                        .arg(path)
                        .arg(MaxAttributes)
                        .arg(decoded ? position(text.utf16(), crowded)
                                     : position(file.constData(), crowded)));

    Reading reading(*this, duplicates, file.size());
    const auto where = [](const QXmlStreamReader &xml) {
        return QStringLiteral("(line %1, column %2)").arg(xml.lineNumber()).arg(xml.columnNumber());
    };

    // From a device, the reader decodes the file a piece at a time; given
    // all its bytes, it would hold all of them decoded as well.
    QBuffer device;
    QXmlStreamReader xml;
    if (decoded) {
        xml.addData(text);
        text = QString();
    } else {
        device.setData(file);
        device.open(QIODevice::ReadOnly);
        xml.setDevice(&device);
    }
    xml.setNamespaceProcessing(false);
    std::vector<XmlEvents::Attribute> attributes;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Entity texts would be expanded at every reference without
            // bound: a small file could fill the memory, and the next save
            // the disk. Refused above already, unless the look missed them.
            if (!xml.entityDeclarations().isEmpty())
                return fail(declarations.arg(path).arg(xml.lineNumber()));
            break;
        case QXmlStreamReader::StartElement: {
            if (reading.depth() >= MaxDepth)
                return fail(QStringLiteral("%1 nests elements more than %2 deep %3")
                                .arg(path)
                                .arg(MaxDepth)
                                .arg(where(xml)));
            const QXmlStreamAttributes given = xml.attributes();
            attributes.clear();
            for (const QXmlStreamAttribute &a : given)
                attributes.push_back({a.qualifiedName(), a.value()});
            reading.start(xml.qualifiedName(), attributes.data(), qsizetype(attributes.size()));
            break;
        }
        case QXmlStreamReader::EndElement:
            reading.end();
            break;
        case QXmlStreamReader::Characters:
            reading.characters(xml.text(), xml.isCDATA());
            break;
        case QXmlStreamReader::Comment:
            reading.comment(xml.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            // Without data the reader takes any target; written back, as a
            // target and its data always are, one that is not a name no
            // longer reads, and the next start-up would refuse the file.
            if (xml.processingInstructionData().isEmpty() &&
                !readsAsInstructionTarget(xml.processingInstructionTarget()))
                return fail(QStringLiteral("%1 is not well-formed XML: %2 is not a name %3")
                                .arg(path, xml.processingInstructionTarget().toString(),
                                     where(xml)));
            reading.instruction(xml.processingInstructionTarget(),
                                xml.processingInstructionData());
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("%1 is not well-formed XML: %2 %3")
                        .arg(path, xml.errorString(), where(xml)));
    reading.finish();
    return {};
}

QStringList ProfileDocument::profileNames() const
{
    QStringList names;
    if (!hasRoot())
        return names;
    names.reserve(qsizetype(m_profiles.size()));
    for (const Piece &piece : m_pieces) {
        if (piece.profile < 0)
            continue;
        const QString &name = m_profiles[size_t(piece.profile)].name;
        if (name.isEmpty() || m_byName.value(name) == piece.profile)
            names << name;
    }
    return names;
}

const ProfileDocument::Stored *ProfileDocument::find(const QString &name) const
{
    const qsizetype at = name.isEmpty() ? -1 : m_byName.value(name, -1);
    return at < 0 ? nullptr : &m_profiles[size_t(at)];
}

QDomElement ProfileDocument::factor(const QString &name)
{
    const Stored *p = find(name);
    if (!p)
        return {};
    const qsizetype index = p - m_profiles.data();
    if (m_oneOf != index) {
        m_one = QDomDocument();
        TreeBuilder tree(m_one);
        replay(QStringView(m_parsed).sliced(p->first, p->last - p->first), tree, m_one);
        m_oneOf = index;
    }
    return m_one.documentElement().firstChildElement(FactorTag);
}

bool ProfileDocument::mayLackDefaults(const QString &name) const
{
    const Stored *p = find(name);
    return p && p->lacksDefaults;
}

qsizetype ProfileDocument::pieceOf(qsizetype profile) const
{
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (m_pieces[i].profile == profile)
            return qsizetype(i);
    return -1;
}

bool ProfileDocument::remove(const QString &name)
{
    const Stored *p = find(name);
    if (!p)
        return false;
    const qsizetype index = p - m_profiles.data();
    m_writtenAtMost = -1;
    m_pieces.erase(m_pieces.begin() + pieceOf(index));
    m_byName.remove(name);
    // The next copy of that name, if any, is found from now on, as it will be
    // when the file is read again.
    for (const Piece &piece : m_pieces) {
        if (piece.profile >= 0 && m_profiles[size_t(piece.profile)].name == name) {
            m_byName.insert(name, piece.profile);
            break;
        }
    }
    if (m_oneOf == index) {
        m_one = QDomDocument();
        m_oneOf = -1;
    }
    return true;
}

void ProfileDocument::putElement(const QString &tag, const QString &attribute,
                                 const QString &value)
{
    putKind(Start);
    put(tag);
    put(attribute.isEmpty() ? 0 : 1);
    if (!attribute.isEmpty()) {
        put(attribute);
        put(value);
    }
}

void ProfileDocument::replace(const QString &name, const std::vector<Leaf> &factor)
{
    if (!hasRoot())
        return;
    m_writtenAtMost = -1;
    remove(name);
    // Copies of the name that are never found go behind the new one, so that
    // none of them comes first in the file.
    std::vector<Piece> kept;
    if (!name.isEmpty()) {
        for (auto it = m_pieces.begin(); it != m_pieces.end();) {
            if (it->profile >= 0 && m_profiles[size_t(it->profile)].name == name) {
                kept.push_back(*it);
                it = m_pieces.erase(it);
            } else {
                ++it;
            }
        }
    }
    const qsizetype first = m_parsed.size();
    putElement(ProfileTag, NameAttr, name);
    putElement(FactorTag, {}, {});
    for (const Leaf &leaf : factor) {
        putElement(leaf.tag, leaf.attribute, leaf.value);
        if (!leaf.text.isEmpty()) {
            putKind(Text);
            put(leaf.text);
        }
        putKind(End);
    }
    putKind(End);
    putKind(End);
    const qsizetype index = qsizetype(m_profiles.size());
    m_profiles.push_back({name, first, m_parsed.size(), false});
    if (!name.isEmpty())
        m_byName.insert(name, index);
    kept.insert(kept.begin(), {first, m_parsed.size(), index});
    // Before the root's end tag, which begins the last piece.
    m_pieces.insert(m_pieces.end() - 1, kept.begin(), kept.end());
}

QByteArray ProfileDocument::toBytes() const
{
    QByteArray out;
    if (!m_loaded)
        return out;
    out.reserve(m_parsed.size() + m_parsed.size() / 4);
    write(out);
    return out;
}

qsizetype ProfileDocument::writtenSize() const
{
    ByteCount count;
    if (m_loaded)
        write(count);
    return count.size;
}

bool ProfileDocument::writtenLargerThan(qsizetype most) const
{
    if (m_writtenAtMost >= 0 && m_writtenAtMost <= most)
        return false;
    return writtenSize() > most;
}

template <typename Out>
void ProfileDocument::write(Out &out) const
{
    Writer<Out> w(out);
    w.latin1("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w.newline();

    // The nodes of the pieces in turn, with looks ahead across pieces.
    struct Nodes {
        const ProfileDocument &doc;
        size_t piece = 0;
        Cursor c{nullptr, nullptr};

        bool next()
        {
            while (c.at == c.end && piece < doc.m_pieces.size()) {
                const Piece &p = doc.m_pieces[piece++];
                c = {doc.m_parsed.constData() + p.first, doc.m_parsed.constData() + p.last};
            }
            return c.at < c.end;
        }
        int peek() { return next() ? c.at->unicode() : -1; }
        // Asked only among elements, where blanks are left out.
        bool nextIsText()
        {
            while (peek() == Blank) {
                ++c.at;
                c.text();
            }
            const int kind = peek();
            return kind == Text || kind == CData;
        }
        // Whether the element just started holds no element, only texts,
        // comments and instructions.
        bool holdsNoElement() const
        {
            Nodes ahead = *this;
            while (ahead.next()) {
                switch ((ahead.c.at++)->unicode()) {
                case Start:
                    return false;
                case End:
                    return true;
                case Instruction:
                    ahead.c.text();
                    [[fallthrough]];
                default:
                    ahead.c.text();
                }
            }
            return true;
        }
    } nodes{*this};
    Cursor &c = nodes.c;

    // The children of an element that holds no element are written as they
    // are: a line end or indent among them is read back as part of its text,
    // a value that grew "12" into "12\n      " at every save.
    struct Open {
        QStringView tag;
        bool asIs;
    };
    std::vector<Open> open;
    bool afterText = false; // the previous sibling was a text
    while (nodes.next()) {
        const qsizetype depth = qsizetype(open.size());
        const bool asIs = depth > 0 && open.back().asIs; // the parent's
        const auto indent = [&](qsizetype d) {
            if (!afterText && !asIs)
                w.indent(d);
        };
        const auto lineEnd = [&] {
            if (!asIs && !nodes.nextIsText())
                w.newline();
        };
        switch ((c.at++)->unicode()) {
        case Start: {
            indent(depth);
            const QStringView tag = c.text();
            out.append('<');
            w.markup(tag);
            for (qsizetype n = c.number(); n > 0; --n) {
                out.append(' ');
                w.markup(c.text());
                out.append("=\"", 2);
                w.text(c.text(), true);
                out.append('"');
            }
            if (nodes.peek() == End) {
                ++c.at;
                out.append("/>", 2);
                lineEnd();
                afterText = false;
                break;
            }
            out.append('>');
            const bool childrenAsIs = nodes.holdsNoElement();
            if (!childrenAsIs && !nodes.nextIsText())
                w.newline();
            open.push_back({tag, childrenAsIs});
            afterText = false;
            break;
        }
        case End: {
            // Its indent is the element's own, its line end the parent's.
            const QStringView tag = open.back().tag;
            open.pop_back();
            indent(depth - 1);
            out.append("</", 2);
            w.markup(tag);
            out.append('>');
            if ((open.empty() || !open.back().asIs) && !nodes.nextIsText())
                w.newline();
            afterText = false;
            break;
        }
        case Blank:
            // Where an element is beside them the reader drops them.
            if (!asIs) {
                c.text();
                break;
            }
            [[fallthrough]];
        case Text:
            w.text(c.text());
            afterText = true;
            break;
        case CData:
            out.append("<![CDATA[", 9);
            w.markup(c.text());
            out.append("]]>", 3);
            afterText = true;
            break;
        case Comment: {
            indent(depth);
            const QStringView text = c.text();
            out.append("<!--", 4);
            w.markup(text);
            if (text.endsWith(u'-'))
                out.append(' ');
            out.append("-->", 3);
            lineEnd();
            afterText = false;
            break;
        }
        case Instruction:
            // Never indented; a line end before a text would join it.
            out.append("<?", 2);
            w.markup(c.text());
            out.append(' ');
            w.markup(c.text());
            out.append("?>", 2);
            lineEnd();
            afterText = false;
            break;
        }
    }
}

QDomDocument ProfileDocument::toTree() const
{
    QDomDocument doc;
    TreeBuilder tree(doc);
    for (const Piece &piece : m_pieces)
        replay(QStringView(m_parsed).sliced(piece.first, piece.last - piece.first), tree, doc);
    return doc;
}

} // namespace qvx::profiles
