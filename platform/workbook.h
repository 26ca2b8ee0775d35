#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qvx::platform {

// A spreadsheet workbook held in memory: named worksheets of cells, each a
// text or a number. Rows and columns count from 1, as spreadsheets number
// them. Reports fill one and hand it to a WorkbookWriter.
//
// Copies share their sheets until one of them writes a sheet, so a copy
// taken for a writer on another thread costs the window thread nothing,
// however many rows the book holds.
//
// A sheet holds no more rows than its file can: cells past the last row are
// not kept, and the sheet says from where it was cut.
class Workbook {
public:
    // The rows of an ".xlsx" worksheet, its header rows included.
    static constexpr int MaxRows = 1048576;

    enum class Align { General, Left };
    struct Cell {
        QString text;
        double number = 0;
        bool isNumber = false;
        Align align = Align::General;
    };

    // A sheet's cells in (row, column) order. A robot route leaves a million
    // rows on a sheet, so they are held packed: a few bytes a cell, a text
    // that spells a whole number as that number, every other text once per
    // sheet. Rows written in order are added at the end at once; a cell
    // written before the last one costs a repack of its part of the sheet.
    // A cell is handed out as a Cell made on the spot.
    class Cells {
    public:
        using Key = std::pair<int, int>; // (row, column)
        using value_type = std::pair<Key, Cell>;

        class const_iterator {
        public:
            const value_type &operator*() const;
            const value_type *operator->() const { return &**this; }
            const_iterator &operator++();
            bool operator==(const const_iterator &o) const
            {
                return m_chunk == o.m_chunk && m_at == o.m_at;
            }

        private:
            friend class Cells;
            const_iterator(const Cells *cells, size_t chunk, size_t at, quint64 before);
            void decode(quint64 before);

            const Cells *m_cells = nullptr;
            size_t m_chunk = 0; // == chunks: the end
            size_t m_at = 0;    // where the cell starts in its chunk
            size_t m_next = 0;
            quint64 m_key = 0;
            quint8 m_tag = 0;
            quint64 m_payload = 0;
            mutable value_type m_value;
        };

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const_iterator begin() const;
        const_iterator end() const;
        const_iterator find(const Key &at) const;
        // Throws std::out_of_range for a cell not held.
        Cell at(const Key &at) const;

    private:
        friend class Workbook;
        struct Chunk;
        struct Packed {
            quint8 tag = 0;
            quint64 payload = 0;
        };
        void setText(int row, int column, const QString &text, Align align);
        void setNumber(int row, int column, double number, Align align);
        void set(quint64 key, Packed cell);
        void insert(quint64 key, Packed cell);
        Chunk &writable(size_t chunk);
        Cell unpack(Packed cell) const;

        std::vector<std::shared_ptr<const Chunk>> m_chunks;
        // The sheet's texts, each once, and where each is.
        QList<QString> m_texts;
        QHash<QString, quint32> m_textIds;
        size_t m_size = 0;
    };

    struct Sheet {
        QString name;
        Cells cells;
        // Rows after this one were left out (0: none were).
        int cutAfterRow = 0;
    };

    // The sheets in order, read-only.
    class Sheets {
    public:
        using Ptrs = std::vector<std::shared_ptr<const Sheet>>;
        class const_iterator {
        public:
            explicit const_iterator(Ptrs::const_iterator at) : m_at(at) {}
            const Sheet &operator*() const { return **m_at; }
            const Sheet *operator->() const { return m_at->get(); }
            const_iterator &operator++()
            {
                ++m_at;
                return *this;
            }
            bool operator==(const const_iterator &o) const { return m_at == o.m_at; }

        private:
            Ptrs::const_iterator m_at;
        };
        explicit Sheets(const Ptrs &sheets) : m_sheets(sheets) {}
        qsizetype size() const { return qsizetype(m_sheets.size()); }
        const Sheet &operator[](qsizetype i) const { return *m_sheets[size_t(i)]; }
        const_iterator begin() const { return const_iterator(m_sheets.begin()); }
        const_iterator end() const { return const_iterator(m_sheets.end()); }

    private:
        const Ptrs &m_sheets;
    };

    Workbook() = default;
    // Rows after maxRows are left out of every sheet.
    explicit Workbook(int maxRows) : m_maxRows(maxRows) {}

    // Adds a worksheet at the end; its index for the setters.
    int addSheet(const QString &name);
    // A cell past the last row is not kept; the sheet notes the cut.
    void setText(int sheet, int row, int column, const QString &text, Align align = Align::General);
    void setNumber(int sheet, int row, int column, double number, Align align = Align::General);
    // Sheet `sheet` becomes sheet `from` of `source`, its name included.
    void takeSheet(int sheet, const Workbook &source, int from);

    Sheets sheets() const { return Sheets(m_sheets); }

private:
    // The sheet, no longer shared with any copy.
    Sheet &writable(int sheet);
    // The sheet to write the cell on; null for a row past the last, which
    // is left out.
    Sheet *sheetFor(int sheet, int row, int column);
    Sheets::Ptrs m_sheets;
    int m_maxRows = MaxRows;
};

// Writes a workbook as one file.
class WorkbookWriter {
public:
    virtual ~WorkbookWriter() = default;
    // Writes `book` as the whole new content of `path`; an old file there is
    // replaced only when everything was written. Empty when it was; otherwise
    // why not.
    virtual QString save(const Workbook &book, const QString &path) = 0;
    // As save(), but a cell the file cannot hold (or that the book left
    // out) does not cost the others: it is left out, and `leftOut` gets one
    // line for each sheet that lost some. This one does as save() does.
    virtual QString saveAll(const Workbook &book, const QString &path, QStringList &leftOut)
    {
        Q_UNUSED(leftOut);
        return save(book, path);
    }
};

} // namespace qvx::platform
