#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <iterator>
#include <random>

namespace qvxtest {

// Generated well-formed files with what a hand-edited file may hold: texts
// with escapes and blanks, CDATA, comments, instructions, unknown elements,
// profiles of one name and of none. Files of elements and texts alone,
// the form the station writes, with `elementsOnly`.
class FileGenerator {
public:
    explicit FileGenerator(unsigned seed, bool elementsOnly = false)
        : m_rng(seed), m_elementsOnly(elementsOnly)
    {
    }

    QByteArray file()
    {
        QByteArray out = pick({"", "<?xml version=\"1.0\"?>\n", "<?xml version='1.0' encoding='utf-8'?>"});
        out += outside();
        out += "<TouchProfiles>";
        for (int n = int(below(8)); n > 0; --n)
            out += below(3) ? profile() : node(1);
        out += blanks() + "</TouchProfiles>" + outside();
        return out;
    }
    QString text()
    {
        static const char16_t *const parts[] = {u"a", u" ", u"\t", u"\r\n", u"\n", u"<", u"&",
                                                u">", u"]]>", u"\"", u"'", u"\r", u"Ω", u"漢",
                                                u"😀", u"-", u""};
        QString out;
        for (int n = int(below(4)); n > 0; --n)
            out += QString::fromUtf16(parts[below(std::size(parts))]);
        return out;
    }
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    QString name() { return QString::fromLatin1(pick({"A", "B", "", "Twin"})); }

private:
    QByteArray pick(std::initializer_list<const char *> from)
    {
        return *(from.begin() + below(from.size()));
    }
    QByteArray blanks() { return pick({"", "", " ", "\n  ", "\r\n\t"}); }
    QByteArray escaped()
    {
        QByteArray out;
        for (int n = int(below(4)); n > 0; --n)
            out += pick({"a", " ", "\t", "\r\n", "\n", "&lt;", "&amp;", "&gt;", "]]&gt;", "&quot;",
                         "'", "x>y", "&#13;", "&#x9;", "&#10;", "\xCE\xA9", "\xF0\x9F\x98\x80"});
        return out;
    }
    QByteArray outside()
    {
        QByteArray out;
        for (int n = int(below(3)); n > 0; --n)
            out += m_elementsOnly ? blanks()
                                  : pick({"<!-- c -->", "<?pi data?>", "<?q?>", "\n",
                                          "<!--\xCE\xA9-x-->"});
        return out;
    }
    QByteArray profile()
    {
        QByteArray out = blanks() + "<Profile Name=\"" + name().toUtf8() + "\">" + blanks();
        if (below(4))
            out += "<NormalizationFactor>" + children(3) + "</NormalizationFactor>";
        return out + children(2) + "</Profile>";
    }
    QByteArray children(int depth)
    {
        QByteArray out;
        for (int n = int(below(5)); n > 0; --n)
            out += node(depth);
        return out;
    }
    QByteArray node(int depth)
    {
        const size_t kind = below(depth < 6 ? 8 : 5);
        if (m_elementsOnly && kind >= 2 && kind <= 4)
            return escaped();
        switch (kind) {
        case 0:
            return escaped();
        case 1:
            return blanks();
        case 2:
            return "<![CDATA[" + pick({"", "a<&>", " ", "]]", "\n"}) + "]]>";
        case 3:
            return pick({"<!-- c -->", "<!--x-y-->", "<!---->", "<!--&lt;\n-->"});
        case 4:
            return pick({"<?pi data?>", "<?q?>", "<?r  x=\"1\" ?>"});
        default: {
            const QByteArray tag = pick({"Gain", "Memo", "Other", "a", "b:c", "Channel"});
            QByteArray out = "<" + tag;
            if (below(2))
                out += pick({" ID", " Name", " x"}) + "=\"" + escaped() + "\"";
            if (below(3) == 0)
                return out + "/>";
            return out + ">" + children(depth + 1) + "</" + tag + ">";
        }
        }
    }
    std::mt19937 m_rng;
    bool m_elementsOnly;
};

// What a reader of the file sees, element by element in file order: its
// path, its attributes and its text (all texts inside it, as a profile's
// value is read). Comments, instructions and the layout are left out.
inline void valuesOf(const QDomNode &node, const QString &path, QStringList &out)
{
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString at = path + u'/' + e.tagName();
        QStringList attributes;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << map.item(i).nodeName() + u'=' + map.item(i).nodeValue();
        attributes.sort();
        out << at + u'[' + attributes.join(u' ') + u']' + u'=' + e.text();
        valuesOf(e, at, out);
    }
}
inline QStringList valuesOf(const QDomDocument &doc)
{
    QStringList out;
    valuesOf(doc, {}, out);
    return out;
}

// Whether Qt's DOM writer writes the nodes back without changing a value:
// it breaks lines and indents among the children of an element that holds
// no element, and ends the line after an instruction, before a text too.
inline bool domWriterKeepsValues(const QDomNode &node)
{
    bool element = false, other = false;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        element = element || n.isElement();
        other = other || n.isComment() || n.isProcessingInstruction();
        if (n.isProcessingInstruction() && !n.nextSibling().isNull() &&
            (n.nextSibling().isText() || n.nextSibling().isCDATASection()))
            return false;
        if (!domWriterKeepsValues(n))
            return false;
    }
    return !node.isElement() || element || !other;
}

} // namespace qvxtest
