/*
 * Reads an .xlsx file entirely in process. The whole file is loaded and its zip members are
 * unpacked in memory with zlib. Then workbook.xml supplies the sheet names, sharedStrings.xml
 * supplies the shared texts, and each sheetN.xml becomes a map from cell reference text such as
 * "F1" to its text. ok turns true only once workbook.xml has been found.
 */
#include "tests/support/xlsxreader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cstring>
#include <zlib.h>

namespace qvxtest {

namespace {

quint32 le(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    // Little-endian read of 1 to 4 bytes. The bytes 0x34 0x12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// The members of a zip archive by name (stored or deflated).
QMap<QString, QByteArray> unzip(const QByteArray &zip)
{
    QMap<QString, QByteArray> files;
    // This is the end-of-central-directory record, searched for from the back. Its fixed part is
    // 22 bytes.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return files;
    // Offset 10 holds the total number of entries, and offset 16 holds where the central directory
    // starts.
    const int count = int(le(zip, end + 10, 2));
    qsizetype at = le(zip, end + 16, 4);
    // Each central entry has a 46-byte fixed part, followed by its name, extra field and comment.
    for (int i = 0; i < count && at + 46 <= zip.size(); ++i) {
        const int method = int(le(zip, at + 10, 2));
        const quint32 packed = le(zip, at + 20, 4);
        const quint32 size = le(zip, at + 24, 4);
        const int nameLen = int(le(zip, at + 28, 2));
        const int extraLen = int(le(zip, at + 30, 2));
        const int commentLen = int(le(zip, at + 32, 2));
        const quint32 local = le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        at += 46 + nameLen + extraLen + commentLen;
        // The local header is 30 bytes plus its own name and extra lengths. Those can differ from
        // the central ones, so they are read from the local header itself.
        const qsizetype data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        const QByteArray raw = zip.mid(data, packed);
        // Method 0 is stored, so the bytes are used as they are.
        if (method == 0) {
            files[name] = raw;
            continue;
        }
        // The output is sized to the uncompressed size from the central entry. It is inflated in
        // one Z_FINISH call, and any result other than Z_STREAM_END leaves the member out.
        QByteArray out(qsizetype(size), '\0');
        z_stream z = {};
        // A negative window size means raw deflate with no zlib header, which is how zip stores
        // deflated data.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            continue;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        const int r = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (r == Z_STREAM_END)
            files[name] = out;
    }
    return files;
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader r(xml);
    QString current;
    bool inSi = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) {
            // Every <t> anywhere inside the item is appended, nested ones included.
            current += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            strings << current;
            inSi = false;
        }
    }
    return strings;
}

QMap<QString, QString> sheetCells(const QByteArray &xml, const QStringList &strings)
{
    QMap<QString, QString> cells;
    QXmlStreamReader r(xml);
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            // A cell with no "t" has an empty type and is taken as not shared.
            type = r.attributes().value(QLatin1String("t")).toString();
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            // Only cells with a <v> enter the map, so a cell holding an inline <is> is absent.
            cells[ref] = type == QLatin1String("s") ? strings.value(v.toInt()) : v;
        }
    }
    return cells;
}

} // namespace

XlsxContent readXlsx(const QString &path)
{
    XlsxContent content;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return content;
    const QMap<QString, QByteArray> files = unzip(f.readAll());
    // Without workbook.xml, ok stays false and both lists stay empty.
    if (!files.contains(QStringLiteral("xl/workbook.xml")))
        return content;
    QXmlStreamReader r(files[QStringLiteral("xl/workbook.xml")]);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("sheet"))
            content.sheetNames << r.attributes().value(QLatin1String("name")).toString();
    }
    const QStringList strings = sharedStrings(files.value(QStringLiteral("xl/sharedStrings.xml")));
    for (int i = 1; i <= content.sheetNames.size(); ++i)
        content.cells << sheetCells(files.value(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i)),
                                    strings);
    // ok is true even when some sheet or the shared strings are missing. Those give empty maps or
    // texts.
    content.ok = true;
    return content;
}

} // namespace qvxtest
