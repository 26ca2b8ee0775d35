/*
 * Keeps an INI file as its raw lines, each with the line end it was read with, and edits only
 * those lines, so that save() writes every untouched byte back. Lookups go through findSection and
 * findKey, which call index() to parse the lines once into the first line of each section and of
 * each key within it. Every write changes m_lines and then calls changed(), which drops the parse,
 * so the next lookup rebuilds it from the edited lines.
 */
#include "platform/inifile.h"

#include "platform/datafile.h"
#include "platform/numtext.h"

#include <QFile>

namespace qvx::platform {

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// The last line of a file without a final newline has no line end and gives an empty result.
QByteArray lineEnd(const QByteArray &line)
{
    if (line.endsWith(kCrLf))
        return kCrLf;
    if (line.endsWith('\n'))
        return QByteArrayLiteral("\n");
    return QByteArray();
}

bool isBlank(const QByteArray &line)
{
    return line.trimmed().isEmpty();
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_readFailed = true;
        return;
    }
    const QByteArray all = file.readAll();
    qsizetype start = 0;
    // Each line keeps its '\n'; a final line without one is kept as it is, and an empty file gives
    // no lines.
    while (start < all.size()) {
        const qsizetype nl = all.indexOf('\n', start);
        const qsizetype end = nl < 0 ? all.size() : nl + 1;
        m_lines << all.mid(start, end - start);
        start = end;
    }
}

IniFile::Parsed IniFile::parse(const QByteArray &line)
{
    Parsed p;
    const QString text = QString::fromLocal8Bit(line).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        // A header without ']' takes the rest of the line as its name: "[Main" gives "Main".
        qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = text.size();
        p.kind = Kind::Section;
        p.name = text.mid(1, close - 1).trimmed();
        return p;
    }
    // Comment lines and lines without '=' stay Other, and lookups never match them.
    if (text.startsWith(QLatin1Char(';')))
        return p;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return p;
    p.kind = Kind::Key;
    p.name = text.left(eq).trimmed();
    p.value = text.mid(eq + 1).trimmed();
    // Strips one pair of matching quotes: "\"abc\"" gives abc, but "'abc\"" and a lone quote are
    // left as they are.
    if (p.value.size() >= 2 && p.value.front() == p.value.back() &&
        (p.value.front() == QLatin1Char('"') || p.value.front() == QLatin1Char('\'')))
        p.value = p.value.mid(1, p.value.size() - 2);
    return p;
}

void IniFile::index() const
{
    // A non-empty parse is still current, because every change of the lines clears it.
    if (!m_parsed.isEmpty() || m_lines.isEmpty())
        return;
    m_sections.clear();
    m_keys.clear();
    m_parsed.reserve(m_lines.size());
    // Keys above the first section header are never indexed, so they cannot be read.
    int section = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_parsed << parse(m_lines[i]);
        const Parsed &p = m_parsed.last();
        if (p.kind == Kind::Section) {
            section = i;
            const QString name = p.name.toCaseFolded();
            // Only the first of several same-named sections is found. Keys in a later duplicate
            // are indexed under that section's own line, which findSection never returns.
            if (!m_sections.contains(name))
                m_sections.insert(name, i);
        } else if (p.kind == Kind::Key && section >= 0) {
            const auto name = qMakePair(section, p.name.toCaseFolded());
            if (!m_keys.contains(name))
                m_keys.insert(name, i);
        }
    }
}

int IniFile::findSection(const QString &section) const
{
    index();
    return m_sections.value(section.toCaseFolded(), -1);
}

int IniFile::findKey(int sectionLine, const QString &key, int *end) const
{
    index();
    if (end) {
        // The end is the next section header or the end of the file. It relies on m_parsed, so
        // index() must run first.
        int i = sectionLine + 1;
        while (i < m_lines.size() && m_parsed[i].kind != Kind::Section)
            ++i;
        *end = i;
    }
    return m_keys.value(qMakePair(sectionLine, key.toCaseFolded()), -1);
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    return m_parsed[k].value;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &fallback) const
{
    return value(section, key).value_or(fallback);
}

int32_t IniFile::readInteger(const QString &section, const QString &key, int32_t fallback) const
{
    const auto text = value(section, key);
    if (!text)
        return fallback;
    // "$10" gives 16; "12abc" gives the fallback.
    return tryParseInt(*text).value_or(fallback);
}

void IniFile::ensureLastLineEnded()
{
    // Without this, a line appended after a final line with no line end would join it.
    if (!m_lines.isEmpty() && lineEnd(m_lines.last()).isEmpty()) {
        m_lines.last() += kCrLf;
        changed();
    }
}

void IniFile::writeString(const QString &section, const QString &key, const QString &text)
{
    // Every way out below changes the lines, or none.
    struct Changed {
        IniFile &file;
        // The destructor runs after every return, including the ones that leave the lines
        // unchanged, so the index used by the lookups above is dropped only once the edit is done.
        ~Changed() { file.changed(); }
    } changedAtEnd{*this};
    const int s = findSection(section);
    if (s < 0) {
        ensureLastLineEnded();
        // A blank line separates the new section from what comes before it, unless the file
        // already ends with one.
        if (!m_lines.isEmpty() && !isBlank(m_lines.last()))
            m_lines << kCrLf;
        m_lines << (QLatin1Char('[') + section + QLatin1Char(']')).toLocal8Bit() + kCrLf;
        m_lines << (key + QLatin1Char('=') + text).toLocal8Bit() + kCrLf;
        return;
    }
    int end = 0;
    const int k = findKey(s, key, &end);
    if (k >= 0) {
        const Parsed old = m_parsed[k];
        // Equal text leaves the line untouched, so a quoted value such as "\"abc\"" survives a
        // write of abc. A different value loses its quotes and any spacing around '='.
        if (old.value == text)
            return;
        // The key keeps the spelling the file gave it.
        m_lines[k] = (old.name + QLatin1Char('=') + text).toLocal8Bit() + lineEnd(m_lines[k]);
        return;
    }
    // After the section's last non-blank line, so blank lines before the next
    // section stay where they are.
    int last = end - 1;
    while (last > s && isBlank(m_lines[last]))
        --last;
    if (last == m_lines.size() - 1)
        ensureLastLineEnded();
    m_lines.insert(last + 1, (key + QLatin1Char('=') + text).toLocal8Bit() + kCrLf);
}

void IniFile::writeInteger(const QString &section, const QString &key, int32_t number)
{
    writeString(section, key, QString::number(number));
}

QByteArray IniFile::bytes() const
{
    QByteArray all;
    for (const auto &line : m_lines)
        all += line;
    return all;
}

bool IniFile::save()
{
    if (m_readFailed)
        return false;
    // An empty result from writeWholeFile counts as success.
    return writeWholeFile(m_path, bytes()).isEmpty();
}

} // namespace qvx::platform
