/*
 * Reads an .xlsx workbook by running the external unzip tool once for each member it needs.
 * workbook.xml gives the sheet names in order, and sharedStrings.xml gives a list indexed by
 * string number. styles.xml gives the horizontal alignment of each cell format. Then sheetN.xml
 * fills the N-th named sheet's map, keyed by (row, column). A cell's text comes from the shared
 * list when its type is "s", from an inline <is>, and otherwise from <v> as written. XML errors
 * are stored in the sheet instead of stopping the read.
 */
#include "tests/support/xlsxread.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace qvxtest {

namespace {

QByteArray member(const QString &path, const QString &name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
    // A missing member, a failing unzip or one that takes over 30 s gives empty bytes, which then
    // parse as nothing.
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// "AB12" -> (12, 28).
std::pair<int, int> cellRef(const QString &ref)
{
    int col = 0, i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt(), col};
}

// A text with its "_xHHHH_" escapes made the UTF-16 units they stand for,
// as spreadsheets read them.
QString unescaped(const QString &text)
{
    // Static, so the pattern is compiled only once. Matches must be exactly four hex digits.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(from, m.capturedStart() - from);
        // Example: "_x0041_" becomes "A". Any text between matches is copied unchanged.
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    out += QStringView(text).sliced(from);
    return out;
}

// The text of a string item (<si>, or a cell's <is>) the reader is at the
// start of: its runs' texts, without the phonetic guides; the reader ends at
// its end.
QString stringItem(QXmlStreamReader &r)
{
    QString text;
    int guides = 0;
    // depth starts at 1 for the item itself. readElementText consumes </t>, which is why the
    // continue skips the depth count.
    for (int depth = 1; depth > 0 && !r.atEnd();) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("rPh"))
                ++guides;
            // A <t> inside an <rPh> is read past as an ordinary element, so its text is left out.
            if (r.name() == QLatin1String("t") && guides == 0) {
                text += unescaped(r.readElementText());
                continue;
            }
            ++depth;
        } else if (r.isEndElement()) {
            if (r.name() == QLatin1String("rPh"))
                --guides;
            --depth;
        }
    }
    return text;
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        // Items are appended in document order, so each list index matches the shared-string
        // number the cells use.
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            strings << stringItem(r);
    }
    return strings;
}

// The horizontal alignment of each cell format, by index.
QStringList alignments(const QByteArray &xml)
{
    QStringList aligns;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf"))
            aligns << QString();
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("alignment"))
            aligns.last() = r.attributes().value(QLatin1String("horizontal")).toString();
    }
    return aligns;
}

void readCells(const QByteArray &xml, const QStringList &strings, const QStringList &aligns,
               XlsxSheet &sheet)
{
    QXmlStreamReader r(xml);
    std::pair<int, int> at;
    XlsxSheet::Cell cell;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            const auto a = r.attributes();
            at = cellRef(a.value(QLatin1String("r")).toString());
            // A missing "s" reads as 0, which selects format 0. A format index past the list gives
            // no alignment.
            const int style = a.value(QLatin1String("s")).toInt();
            QString type = a.value(QLatin1String("t")).toString();
            cell = {QString(), style < aligns.size() ? aligns[style] : QString(),
                    type.isEmpty() ? QStringLiteral("n") : type};
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            // A shared index that is out of range gives empty text.
            cell.text = cell.type == QLatin1String("s") ? strings.value(v.toInt()) : v;
        } else if (r.isStartElement() && r.name() == QLatin1String("is")) {
            cell.text = stringItem(r);
        } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
            // The cell is stored at its end tag, so a cell without <v> or <is> keeps empty text,
            // and a repeated reference replaces the earlier cell.
            sheet.cells[at] = cell;
        }
    }
    if (r.hasError())
        sheet.error = QStringLiteral("%1 (line %2, column %3)")
                          .arg(r.errorString())
                          .arg(r.lineNumber())
                          .arg(r.columnNumber());
}

} // namespace

QList<XlsxSheet> readXlsx(const QString &path)
{
    QList<XlsxSheet> sheets;
    QXmlStreamReader book(member(path, QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == QLatin1String("sheet"))
            sheets << XlsxSheet{book.attributes().value(QLatin1String("name")).toString(), {}, {}};
    }
    const QStringList strings = sharedStrings(member(path, QStringLiteral("xl/sharedStrings.xml")));
    const QStringList aligns = alignments(member(path, QStringLiteral("xl/styles.xml")));
    for (int i = 0; i < sheets.size(); ++i) {
        // The i-th name in workbook.xml is read from sheet<i+1>.xml, by position only.
        readCells(member(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1)), strings,
                  aligns, sheets[i]);
    }
    return sheets;
}

} // namespace qvxtest
