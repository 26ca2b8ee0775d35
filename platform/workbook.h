#pragma once

#include <QString>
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
class Workbook {
public:
    enum class Align { General, Left };
    struct Cell {
        QString text;
        double number = 0;
        bool isNumber = false;
        Align align = Align::General;
    };
    struct Sheet {
        QString name;
        std::map<std::pair<int, int>, Cell> cells; // (row, column)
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

    // Adds a worksheet at the end; its index for the setters.
    int addSheet(const QString &name);
    void setText(int sheet, int row, int column, const QString &text, Align align = Align::General);
    void setNumber(int sheet, int row, int column, double number, Align align = Align::General);
    // Sheet `sheet` becomes sheet `from` of `source`, its name included.
    void takeSheet(int sheet, const Workbook &source, int from);

    Sheets sheets() const { return Sheets(m_sheets); }

private:
    // The sheet, no longer shared with any copy.
    Sheet &writable(int sheet);
    Cell &cell(int sheet, int row, int column);
    Sheets::Ptrs m_sheets;
};

// Writes a workbook as one file.
class WorkbookWriter {
public:
    virtual ~WorkbookWriter() = default;
    // Writes `book` as the whole new content of `path`; an old file there is
    // replaced only when everything was written. Empty when it was; otherwise
    // why not.
    virtual QString save(const Workbook &book, const QString &path) = 0;
};

} // namespace qvx::platform
