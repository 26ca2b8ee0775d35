#include "profiles/writtenbound.h"

#include <QByteArrayView>
#include <QStringConverter>
#include <cstring>

namespace qvx::profiles {

namespace {

// The shortest each is written as: "<a/>", "<?a ?>", "<!---->", "<![CDATA[]]>",
// a line end, and the declaration with its line end.
constexpr qsizetype ElementSize = 4;
constexpr qsizetype InstructionSize = 6;
constexpr qsizetype CommentSize = 7;
constexpr qsizetype CDataSize = 12;
constexpr qsizetype LineEndSize = 2;
constexpr qsizetype DeclarationSize = 40;

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Look {
public:
    explicit Look(const QByteArray &file)
        : m_file(file), m_p(file.constData()), m_end(m_p + file.size())
    {
    }

    qsizetype bound()
    {
        qsizetype size = DeclarationSize;
        bool afterStartTag = false; // the last markup began an element that holds more
        for (;;) {
            const auto *less = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            const char *const textEnd = less ? less : m_end;
            if (textEnd > m_p) {
                // A text of blanks alone that is all an element holds is
                // written as it stands; other blanks beside elements are not.
                const bool closes = less && less + 1 < m_end && less[1] == '/';
                if ((afterStartTag && closes) || holdsMoreThanBlanks(m_p, textEnd))
                    size += LineEndSize * lineEnds(m_p, textEnd);
            }
            if (!less)
                return size;
            m_p = less;
            afterStartTag = false;
            if (at("<!--")) {
                if (!skipPast("-->", 4))
                    return size;
                size += CommentSize;
            } else if (at("<![CDATA[")) {
                if (!skipPast("]]>", 9))
                    return size;
                size += CDataSize;
            } else if (at("<!")) {
                // A DOCTYPE, which is not written; one with declarations is
                // never read.
                const char *const close = tagEnd(m_p + 2, true);
                if (!close)
                    return 0;
                if (close == m_end)
                    return size;
                m_p = close + 1;
            } else if (at("<?")) {
                const char *target = m_p + 2, *targetEnd = target;
                while (targetEnd < m_end && !blank(*targetEnd) && *targetEnd != '?')
                    ++targetEnd;
                if (!skipPast("?>", 2))
                    return size;
                // The declaration is written anew, as counted above.
                if (QByteArrayView(target, targetEnd - target).compare("xml", Qt::CaseInsensitive) != 0)
                    size += InstructionSize;
            } else if (at("</")) {
                const auto *close =
                    static_cast<const char *>(std::memchr(m_p, '>', size_t(m_end - m_p)));
                if (!close)
                    return size;
                m_p = close + 1;
                size += lineEndAfterElement();
            } else {
                const char *const close = tagEnd(m_p + 1, false);
                if (close == m_end)
                    return size;
                size += ElementSize;
                m_p = close + 1;
                if (close[-1] == '/')
                    size += lineEndAfterElement();
                else
                    afterStartTag = true;
            }
        }
    }

private:
    bool at(const char *text) const
    {
        const size_t n = std::strlen(text);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, text, n) == 0;
    }
    // Moves past the first `close` after the opening's `skip` bytes.
    bool skipPast(const char *close, qsizetype skip)
    {
        const qsizetype from = (m_p - m_file.constData()) + skip;
        const qsizetype found = m_file.indexOf(close, from);
        if (found < 0)
            return false;
        m_p = m_file.constData() + found + qsizetype(std::strlen(close));
        return true;
    }
    // The '>' that ends a tag, past quoted values; the file's end when none
    // does, and null at a '[' outside quotes when `subset`.
    const char *tagEnd(const char *p, bool subset) const
    {
        char quote = 0;
        for (; p < m_end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return p;
            } else if (subset && c == '[') {
                return nullptr;
            }
        }
        return m_end;
    }
    // The line end written after an element unless a text follows it: where
    // markup follows, past blanks, that is surely no text.
    qsizetype lineEndAfterElement() const
    {
        const char *p = m_p;
        while (p < m_end && blank(*p))
            ++p;
        if (p == m_end)
            return LineEndSize;
        if (*p != '<' || p + 1 == m_end)
            return 0;
        const char next = p[1];
        const bool markup = next == '/' || next == '?' ||
                            (next == '!' && QByteArrayView(p, m_end - p).startsWith("<!--")) ||
                            (next != '!' && !blank(next));
        return markup ? LineEndSize : 0;
    }
    // Whether a text holds something other than blanks outside its references.
    static bool holdsMoreThanBlanks(const char *p, const char *end)
    {
        while (p < end) {
            if (blank(*p)) {
                ++p;
            } else if (*p == '&') {
                const auto *semicolon = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
                if (!semicolon)
                    return true;
                p = semicolon + 1;
            } else {
                return true;
            }
        }
        return false;
    }
    // The line ends a reader makes of a text: LF, CR LF and CR alone.
    static qsizetype lineEnds(const char *p, const char *end)
    {
        qsizetype n = 0;
        for (; p < end; ++p)
            n += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
        return n;
    }

    const QByteArray &m_file;
    const char *m_p;
    const char *const m_end;
};

} // namespace

qsizetype writtenSizeAtLeast(const QByteArray &file)
{
    // UTF-16 and UTF-32 are written in fewer bytes than they hold; the
    // encodings of one byte a character keep ASCII, which alone is looked at.
    const auto encoding = QStringConverter::encodingForData(file, u'<');
    if (encoding && *encoding != QStringConverter::Utf8)
        return 0;
    return Look(file).bound();
}

} // namespace qvx::profiles
