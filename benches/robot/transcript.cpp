/*
 * Keeps the robot page's COM memo as text lines. Received bytes are only queued, and become pairs
 * of hexadecimal digits, 16 bytes to a line, when sent text arrives or the window reads. take
 * gives the window only what it has not shown yet, or the whole text once lines it had shown were
 * dropped.
 */
#include "benches/robot/transcript.h"

#include <algorithm>

namespace qvx::benches {

void Transcript::endLine()
{
    m_lines.append(QString());
    m_lineBytes = 0;
    if (m_lines.size() <= MaxLines)
        return;
    m_lines.removeFirst();
    // Dropping the first line moves the taken line down one; if the taken line was the one
    // dropped, the memo must get the whole text.
    if (--m_takenLine < 0) {
        m_replace = true;
        m_takenLine = m_takenColumn = 0;
    }
}

void Transcript::addReceived(QByteArrayView bytes)
{
    // Only copied here: the digits are made when the window takes them, of
    // the last lines alone.
    m_pending += bytes;
    constexpr qsizetype Kept = qsizetype(MaxLines) * LineBytes;
    // Nothing is dropped until more than 6400 bytes wait.
    if (m_pending.size() <= 2 * Kept)
        return;
    // Every line kept or shown now scrolls out: the lines start anew where
    // the last ones that stay begin, broken where they would have been.
    qsizetype from = m_pending.size() - Kept;
    // Moves from up to the next line break, counting the open line's bytes: with 5 bytes open and
    // 6500 pending, from goes from 3300 to 3307, and 5 + 3307 is a multiple of 16.
    from += (LineBytes - (m_lineBytes + from) % LineBytes) % LineBytes;
    m_pending.remove(0, from);
    m_lines = QStringList{QString()};
    m_lineBytes = 0;
    m_takenLine = m_takenColumn = 0;
    m_replace = true;
}

void Transcript::format()
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QByteArrayView bytes = m_pending;
    while (!bytes.isEmpty()) {
        // A full line stays open until more bytes come, so sent text arriving then joins that
        // line.
        if (m_lineBytes == LineBytes)
            endLine();
        const qsizetype n = std::min<qsizetype>(bytes.size(), LineBytes - m_lineBytes);
        // n is at most 16, so 32 digits fit.
        char digits[2 * LineBytes];
        for (qsizetype i = 0; i < n; ++i) {
            digits[2 * i] = Digits[uchar(bytes[i]) >> 4];
            digits[2 * i + 1] = Digits[uchar(bytes[i]) & 0xF];
        }
        m_lines.last().append(QLatin1StringView(digits, 2 * n));
        m_lineBytes += int(n);
        bytes = bytes.sliced(n);
    }
    m_pending.clear();
}

void Transcript::addSent(QByteArrayView text)
{
    format();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as a single break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endLine();
        } else {
            m_lines.last().append(QLatin1Char(c));
        }
    }
}

void Transcript::clear()
{
    m_pending.clear();
    m_lines = QStringList{QString()};
    m_lineBytes = 0;
    m_takenLine = m_takenColumn = 0;
    // No replace is needed: the memo is empty, so nothing it shows can be lost.
    m_replace = false;
}

QString Transcript::text()
{
    format();
    return m_lines.join(QLatin1Char('\n'));
}

std::optional<Transcript::Update> Transcript::take()
{
    format();
    const qsizetype last = m_lines.size() - 1;
    // Nothing is new when the memo already ends where the last line does.
    if (!m_replace && m_takenLine == last && m_takenColumn == m_lines.last().size())
        return std::nullopt;
    Update update;
    update.replace = m_replace;
    if (m_replace) {
        update.text = text();
    } else {
        // The rest of the partly taken line, then each later line after a line feed.
        update.text = m_lines[m_takenLine].sliced(m_takenColumn);
        for (qsizetype i = m_takenLine + 1; i <= last; ++i)
            update.text += QLatin1Char('\n') + m_lines[i];
    }
    m_replace = false;
    m_takenLine = last;
    m_takenColumn = m_lines.last().size();
    return update;
}

} // namespace qvx::benches
