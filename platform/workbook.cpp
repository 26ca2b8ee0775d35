#include "platform/workbook.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qvx::platform {

// A packed cell: a tag byte, where it is, then its value.
//   tag: the kind of value (bits 0-2), left-aligned (bit 3), first of its
//        row in the chunk (bit 4)
//   where: on a new row the rows since the chunk's last one and the column,
//          else the columns since the last cell; each a varint
//   value: a whole number as a zigzag varint, another number as its 8
//          bytes, a text as the varint of its place in the sheet's texts
// Each chunk starts from row 0, column 0, so it is read without the others.
struct Workbook::Cells::Chunk {
    std::vector<quint8> bytes;
    quint64 lastKey = 0; // the key of its last cell
};

namespace {

enum Kind : quint8 { WholeNumber, OtherNumber, WholeText, SharedText };
constexpr quint8 KindBits = 0x07;
constexpr quint8 LeftBit = 0x08;
constexpr quint8 NewRowBit = 0x10;
// Tag, two varints of 32 bits and one of 64.
constexpr size_t MaxCellBytes = 1 + 5 + 5 + 10;
// Large enough that the chunks' own overhead is small, small enough that a
// cell written out of order repacks little.
constexpr size_t ChunkBytes = 16384;

quint64 keyOf(int row, int column)
{
    return quint64(quint32(row)) << 32 | quint32(column);
}
int rowOf(quint64 key)
{
    return int(key >> 32);
}
int columnOf(quint64 key)
{
    return int(quint32(key));
}

void putVarint(std::vector<quint8> &out, quint64 v)
{
    while (v >= 0x80) {
        out.push_back(quint8(v) | 0x80);
        v >>= 7;
    }
    out.push_back(quint8(v));
}

quint64 getVarint(const quint8 *&p)
{
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 b = *p++;
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
    }
}

quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
qint64 unzigzag(quint64 v)
{
    return qint64(v >> 1) ^ -qint64(v & 1);
}

// Appends a cell after the one at `before` (0 at a chunk's start).
void encode(std::vector<quint8> &out, quint64 before, quint64 key, quint8 tag, quint64 payload)
{
    const bool newRow = rowOf(key) != rowOf(before);
    out.push_back(quint8(tag | (newRow ? NewRowBit : 0)));
    if (newRow) {
        putVarint(out, quint64(rowOf(key) - rowOf(before)));
        putVarint(out, quint64(columnOf(key)));
    } else {
        putVarint(out, quint64(columnOf(key) - columnOf(before)));
    }
    if ((tag & KindBits) == OtherNumber) {
        quint8 raw[8];
        std::memcpy(raw, &payload, 8);
        out.insert(out.end(), raw, raw + 8);
    } else {
        putVarint(out, payload);
    }
}

// Reads the cell at p, which follows the one at `before`; p moves past it.
void decode(const quint8 *&p, quint64 before, quint64 &key, quint8 &tag, quint64 &payload)
{
    const quint8 head = *p++;
    tag = head & quint8(KindBits | LeftBit);
    if (head & NewRowBit) {
        const int row = rowOf(before) + int(getVarint(p));
        key = keyOf(row, int(getVarint(p)));
    } else {
        key = keyOf(rowOf(before), columnOf(before) + int(getVarint(p)));
    }
    if ((tag & KindBits) == OtherNumber) {
        std::memcpy(&payload, p, 8);
        p += 8;
    } else {
        payload = getVarint(p);
    }
}

// A text that QString::number() would spell for its value: held as that.
bool wholeText(const QString &text, qint64 &value)
{
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text[0] == QLatin1Char('-') ? 1 : 0;
    const qsizetype digits = n - i;
    // 18 digits cannot overflow.
    if (digits < 1 || digits > 18)
        return false;
    // No leading zero, no "-0".
    if (text[i] == QLatin1Char('0') && (digits > 1 || i == 1))
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    value = text[0] == QLatin1Char('-') ? -v : v;
    return true;
}

} // namespace

Workbook::Cells::const_iterator::const_iterator(const Cells *cells, size_t chunk, size_t at,
                                                quint64 before)
    : m_cells(cells), m_chunk(chunk), m_at(at), m_value(Key(), Cell())
{
    if (m_chunk < m_cells->m_chunks.size())
        decode(before);
}

void Workbook::Cells::const_iterator::decode(quint64 before)
{
    const auto &bytes = m_cells->m_chunks[m_chunk]->bytes;
    const quint8 *p = bytes.data() + m_at;
    qvx::platform::decode(p, before, m_key, m_tag, m_payload);
    m_next = size_t(p - bytes.data());
}

const Workbook::Cells::value_type &Workbook::Cells::const_iterator::operator*() const
{
    m_value = {{rowOf(m_key), columnOf(m_key)}, m_cells->unpack(Packed{m_tag, m_payload})};
    return m_value;
}

Workbook::Cells::const_iterator &Workbook::Cells::const_iterator::operator++()
{
    m_at = m_next;
    quint64 before = m_key;
    if (m_at == m_cells->m_chunks[m_chunk]->bytes.size()) {
        ++m_chunk;
        m_at = 0;
        before = 0;
    }
    if (m_chunk < m_cells->m_chunks.size())
        decode(before);
    return *this;
}

Workbook::Cells::const_iterator Workbook::Cells::begin() const
{
    return const_iterator(this, 0, 0, 0);
}

Workbook::Cells::const_iterator Workbook::Cells::end() const
{
    return const_iterator(this, m_chunks.size(), 0, 0);
}

Workbook::Cells::const_iterator Workbook::Cells::find(const Key &at) const
{
    if (at.first < 1 || at.second < 1)
        return end();
    const quint64 key = keyOf(at.first, at.second);
    const auto chunk = std::partition_point(
        m_chunks.begin(), m_chunks.end(),
        [key](const std::shared_ptr<const Chunk> &c) { return c->lastKey < key; });
    if (chunk == m_chunks.end())
        return end();
    const size_t index = size_t(chunk - m_chunks.begin());
    for (const_iterator i(this, index, 0, 0); i.m_chunk == index; ++i) {
        if (i.m_key == key)
            return i;
        if (i.m_key > key)
            break;
    }
    return end();
}

Workbook::Cell Workbook::Cells::at(const Key &at) const
{
    const auto found = find(at);
    if (found == end())
        throw std::out_of_range("workbook cell not held");
    return found->second;
}

Workbook::Cell Workbook::Cells::unpack(Packed cell) const
{
    const Align align = cell.tag & LeftBit ? Align::Left : Align::General;
    switch (Kind(cell.tag & KindBits)) {
    case WholeNumber:
        return Cell{QString(), double(unzigzag(cell.payload)), true, align};
    case OtherNumber: {
        double number;
        std::memcpy(&number, &cell.payload, 8);
        return Cell{QString(), number, true, align};
    }
    case WholeText:
        return Cell{QString::number(unzigzag(cell.payload)), 0, false, align};
    case SharedText:
        break;
    }
    return Cell{m_texts.value(qsizetype(cell.payload)), 0, false, align};
}

void Workbook::Cells::setText(int row, int column, const QString &text, Align align)
{
    const quint8 left = align == Align::Left ? LeftBit : 0;
    qint64 whole = 0;
    if (wholeText(text, whole)) {
        set(keyOf(row, column), Packed{quint8(WholeText | left), zigzag(whole)});
        return;
    }
    auto id = m_textIds.constFind(text);
    if (id == m_textIds.constEnd()) {
        id = m_textIds.insert(text, quint32(m_texts.size()));
        m_texts.append(text);
    }
    set(keyOf(row, column), Packed{quint8(SharedText | left), *id});
}

void Workbook::Cells::setNumber(int row, int column, double number, Align align)
{
    const quint8 left = align == Align::Left ? LeftBit : 0;
    // Whole numbers a double holds exactly; -0 keeps its sign.
    constexpr double Exact = 9007199254740992.0; // 2^53
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) <= Exact &&
        !(number == 0 && std::signbit(number))) {
        set(keyOf(row, column), Packed{quint8(WholeNumber | left), zigzag(qint64(number))});
        return;
    }
    quint64 raw;
    std::memcpy(&raw, &number, 8);
    set(keyOf(row, column), Packed{quint8(OtherNumber | left), raw});
}

Workbook::Cells::Chunk &Workbook::Cells::writable(size_t chunk)
{
    auto &at = m_chunks[chunk];
    if (at.use_count() > 1)
        at = std::make_shared<const Chunk>(*at);
    else
        // As for a sheet: a copy on another thread may just have let go.
        std::atomic_thread_fence(std::memory_order_acquire);
    return const_cast<Chunk &>(*at);
}

void Workbook::Cells::set(quint64 key, Packed cell)
{
    if (!m_chunks.empty() && key <= m_chunks.back()->lastKey) {
        insert(key, cell);
        return;
    }
    // After the last cell: the common case, rows written in order.
    if (m_chunks.empty() || m_chunks.back()->bytes.size() + MaxCellBytes > ChunkBytes)
        m_chunks.push_back(std::make_shared<const Chunk>());
    Chunk &last = writable(m_chunks.size() - 1);
    if (last.bytes.capacity() < last.bytes.size() + MaxCellBytes)
        last.bytes.reserve(std::min(ChunkBytes, std::max<size_t>(256, 2 * last.bytes.capacity())));
    encode(last.bytes, last.lastKey, key, cell.tag, cell.payload);
    last.lastKey = key;
    ++m_size;
}

void Workbook::Cells::insert(quint64 key, Packed cell)
{
    const auto found = std::partition_point(
        m_chunks.begin(), m_chunks.end(),
        [key](const std::shared_ptr<const Chunk> &c) { return c->lastKey < key; });
    const size_t index = size_t(found - m_chunks.begin());
    // Unpacked, changed and packed again, in as many chunks as it takes.
    std::vector<std::pair<quint64, Packed>> cells;
    for (const_iterator i(this, index, 0, 0); i.m_chunk == index; ++i)
        cells.push_back({i.m_key, Packed{i.m_tag, i.m_payload}});
    const auto at = std::lower_bound(
        cells.begin(), cells.end(), key,
        [](const std::pair<quint64, Packed> &c, quint64 k) { return c.first < k; });
    if (at != cells.end() && at->first == key) {
        at->second = cell;
    } else {
        cells.insert(at, {key, cell});
        ++m_size;
    }
    std::vector<std::shared_ptr<const Chunk>> packed;
    Chunk next;
    for (const auto &[k, c] : cells) {
        if (next.bytes.size() + MaxCellBytes > ChunkBytes) {
            next.bytes.shrink_to_fit();
            packed.push_back(std::make_shared<const Chunk>(std::move(next)));
            next = Chunk{};
        }
        encode(next.bytes, next.lastKey, k, c.tag, c.payload);
        next.lastKey = k;
    }
    next.bytes.shrink_to_fit();
    packed.push_back(std::make_shared<const Chunk>(std::move(next)));
    m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(index));
    m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(index), packed.begin(), packed.end());
}

int Workbook::addSheet(const QString &name)
{
    m_sheets.push_back(std::make_shared<const Sheet>(Sheet{name, {}, 0}));
    return int(m_sheets.size()) - 1;
}

Workbook::Sheet &Workbook::writable(int sheet)
{
    if (sheet < 0 || size_t(sheet) >= m_sheets.size())
        throw std::out_of_range("workbook sheet out of range");
    auto &at = m_sheets[size_t(sheet)];
    if (at.use_count() > 1)
        at = std::make_shared<const Sheet>(*at);
    else
        // A copy on another thread may just have let go of it: its reads
        // come before these writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    // Only this book holds it now.
    return const_cast<Sheet &>(*at);
}

Workbook::Sheet *Workbook::sheetFor(int sheet, int row, int column)
{
    if (row < 1 || column < 1)
        throw std::out_of_range("workbook cell out of range");
    if (row > m_maxRows) {
        // Looked at first, so that a sheet a saver still holds is not
        // copied for every row that goes nowhere.
        if (sheet >= 0 && size_t(sheet) < m_sheets.size() &&
            m_sheets[size_t(sheet)]->cutAfterRow == m_maxRows)
            return nullptr;
        writable(sheet).cutAfterRow = m_maxRows;
        return nullptr;
    }
    return &writable(sheet);
}

void Workbook::setText(int sheet, int row, int column, const QString &text, Align align)
{
    if (Sheet *s = sheetFor(sheet, row, column))
        s->cells.setText(row, column, text, align);
}

void Workbook::setNumber(int sheet, int row, int column, double number, Align align)
{
    if (Sheet *s = sheetFor(sheet, row, column))
        s->cells.setNumber(row, column, number, align);
}

void Workbook::takeSheet(int sheet, const Workbook &source, int from)
{
    if (sheet < 0 || size_t(sheet) >= m_sheets.size() || from < 0 ||
        size_t(from) >= source.m_sheets.size())
        throw std::out_of_range("workbook sheet out of range");
    m_sheets[size_t(sheet)] = source.m_sheets[size_t(from)];
}

} // namespace qvx::platform
