#include "profiles/profiledocument.h"

#include "profiles/profilekeys.h"

#include <QList>
#include <QXmlStreamReader>
#include <algorithm>

namespace qvx::profiles {

namespace {

// Puts the nodes of a document together as the parser reported them.
class TreeBuilder {
public:
    explicit TreeBuilder(QDomDocument &doc) : m_doc(doc) {}

    void start(const QDomElement &e)
    {
        if (!m_open.empty()) {
            Open &top = m_open.back();
            top.hasElements = true;
            for (const QDomNode &blank : std::as_const(top.blanks))
                top.element.removeChild(blank);
            top.blanks.clear();
        }
        append(e);
        m_open.push_back({e});
    }
    void end() { m_open.pop_back(); }
    void text(const QString &text, bool cdata, bool blank)
    {
        if (m_open.empty())
            return;
        Open &top = m_open.back();
        if (blank && top.hasElements)
            return;
        QDomNode node =
            cdata ? QDomNode(m_doc.createCDATASection(text)) : QDomNode(m_doc.createTextNode(text));
        top.element.appendChild(node);
        if (blank)
            top.blanks.append(node);
    }
    // Takes a node already made: a document holds no tree before its first
    // node is made, and a parent taken earlier lost a leading comment.
    void append(const QDomNode &node)
    {
        (m_open.empty() ? QDomNode(m_doc) : QDomNode(m_open.back().element)).appendChild(node);
    }

private:
    struct Open {
        QDomElement element;
        bool hasElements = false;
        QList<QDomNode> blanks; // dropped again once an element follows
    };
    QDomDocument &m_doc;
    std::vector<Open> m_open;
};

} // namespace

QDomElement findProfile(const QDomElement &root, const QString &name)
{
    for (QDomElement e = root.firstChildElement(ProfileTag); !e.isNull();
         e = e.nextSiblingElement(ProfileTag)) {
        const QString stored = e.attribute(NameAttr);
        if (!stored.isEmpty() && stored == name)
            return e;
    }
    return {};
}

void ProfileDocument::clear()
{
    m_loaded = false;
    m_built = false;
    m_rootTag.clear();
    m_parsed = QString();
    std::vector<Stored>().swap(m_profiles);
    m_byName.clear();
    m_one = QDomDocument();
    m_oneOf = nullptr;
    m_tree = QDomDocument();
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

QString ProfileDocument::read(QIODevice &file, const QString &path, QStringList *duplicates)
{
    clear();
    // Names and texts take less room than the file's markup around them.
    m_parsed.reserve(file.size());
    const auto &keys = profileKeys();
    std::vector<char> found(keys.size());
    std::vector<char> hasElements; // of each open element
    int leftOut = -1;              // the depth of a profile left out, while inside it
    bool inProfile = false, factorSeen = false, inFactor = false;
    const auto fail = [&](const QString &message) {
        clear();
        return message;
    };

    // From the device, the reader decodes the file a piece at a time; given
    // all its bytes, it would hold all of them decoded as well.
    QXmlStreamReader xml(&file);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const int depth = int(hasElements.size());
            if (depth >= MaxDepth)
                return fail(
                    QStringLiteral("%1 nests elements more than %2 deep (line %3, column %4)")
                        .arg(path)
                        .arg(MaxDepth)
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber()));
            if (depth > 0)
                hasElements.back() = 1;
            hasElements.push_back(0);
            if (leftOut >= 0)
                break;
            const QStringView tag = xml.qualifiedName();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (depth == 0) {
                m_rootTag = tag.toString();
            } else if (depth == 1 && tag == ProfileTag && m_rootTag == RootTag) {
                const QString name = attributes.value(NameAttr).toString();
                if (!name.isEmpty()) {
                    // Only the first of a name is ever found; a save of it
                    // used to bring a later one to the front.
                    if (m_byName.contains(name)) {
                        if (!duplicates->contains(name))
                            duplicates->append(name);
                        leftOut = depth;
                        break;
                    }
                    m_byName.insert(name, qsizetype(m_profiles.size()));
                }
                m_profiles.push_back({name, m_parsed.size()});
                inProfile = true;
                factorSeen = false;
            } else if (depth == 2 && inProfile && !factorSeen && tag == FactorTag) {
                factorSeen = inFactor = true;
                std::fill(found.begin(), found.end(), 0);
            } else if (depth == 3 && inFactor) {
                if (const ProfileKey *key = findProfileKey(tag))
                    found[size_t(key - keys.data())] = 1;
            }
            put(Start);
            put(tag);
            put(attributes.size());
            for (const QXmlStreamAttribute &a : attributes) {
                put(a.qualifiedName());
                put(a.value());
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            hasElements.pop_back();
            const int depth = int(hasElements.size());
            if (leftOut >= 0) {
                if (depth == leftOut)
                    leftOut = -1;
                break;
            }
            put(End);
            if (depth == 2 && inFactor) {
                inFactor = false;
            } else if (depth == 1 && inProfile) {
                Stored &p = m_profiles.back();
                p.last = m_parsed.size();
                for (size_t i = 0; factorSeen && i < keys.size(); ++i)
                    p.lacksDefaults = p.lacksDefaults || (keys[i].hasDefault && !found[i]);
                inProfile = false;
            }
            break;
        }
        case QXmlStreamReader::Characters: {
            if (leftOut >= 0 || hasElements.empty())
                break;
            const bool blank = xml.isWhitespace() && !xml.isCDATA();
            if (blank && hasElements.back())
                break;
            put(xml.isCDATA() ? CData : blank ? Blank : Text);
            put(xml.text());
            break;
        }
        case QXmlStreamReader::Comment:
            if (leftOut < 0) {
                put(Comment);
                put(xml.text());
            }
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (leftOut < 0) {
                put(Instruction);
                put(xml.processingInstructionTarget());
                put(xml.processingInstructionData());
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("%1 is not well-formed XML: %2 (line %3, column %4)")
                        .arg(path, xml.errorString())
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber()));
    m_loaded = true;
    return {};
}

void ProfileDocument::replay(qsizetype first, qsizetype last, QDomDocument &doc) const
{
    const QChar *at = m_parsed.constData() + first;
    const QChar *const end = m_parsed.constData() + last;
    const auto number = [&]() -> qsizetype {
        const qsizetype n = (at++)->unicode();
        if (n < 0x8000)
            return n;
        const qsizetype high = (n & 0x7fff) << 32;
        const qsizetype middle = qsizetype((at++)->unicode()) << 16;
        return high | middle | (at++)->unicode();
    };
    const auto text = [&] {
        const qsizetype size = number();
        at += size;
        return QString(at - size, size);
    };
    TreeBuilder tree(doc);
    while (at < end) {
        switch ((at++)->unicode()) {
        case Start: {
            QDomElement e = doc.createElement(text());
            for (qsizetype n = number(); n > 0; --n) {
                const QString name = text();
                e.setAttribute(name, text());
            }
            tree.start(e);
            break;
        }
        case End:
            tree.end();
            break;
        case Text:
            tree.text(text(), false, false);
            break;
        case Blank:
            tree.text(text(), false, true);
            break;
        case CData:
            tree.text(text(), true, false);
            break;
        case Comment:
            tree.append(doc.createComment(text()));
            break;
        case Instruction: {
            const QString target = text();
            tree.append(doc.createProcessingInstruction(target, text()));
            break;
        }
        }
    }
}

bool ProfileDocument::hasRoot() const
{
    if (m_built)
        return m_tree.documentElement().tagName() == RootTag;
    return m_loaded && m_rootTag == RootTag;
}

QStringList ProfileDocument::profileNames() const
{
    QStringList names;
    if (!m_built) {
        names.reserve(qsizetype(m_profiles.size()));
        for (const Stored &p : m_profiles)
            names << p.name;
        return names;
    }
    if (!hasRoot())
        return names;
    for (QDomElement e = m_tree.documentElement().firstChildElement(ProfileTag); !e.isNull();
         e = e.nextSiblingElement(ProfileTag))
        names << e.attribute(NameAttr);
    return names;
}

const ProfileDocument::Stored *ProfileDocument::find(const QString &name) const
{
    const qsizetype at = name.isEmpty() ? -1 : m_byName.value(name, -1);
    return at < 0 ? nullptr : &m_profiles[size_t(at)];
}

QDomElement ProfileDocument::factor(const QString &name)
{
    if (m_built)
        return hasRoot() ? findProfile(m_tree.documentElement(), name).firstChildElement(FactorTag)
                         : QDomElement();
    const Stored *p = find(name);
    if (!p)
        return {};
    if (m_oneOf != p) {
        m_one = QDomDocument();
        replay(p->first, p->last, m_one);
        m_oneOf = p;
    }
    return m_one.documentElement().firstChildElement(FactorTag);
}

bool ProfileDocument::mayLackDefaults(const QString &name) const
{
    if (m_built)
        return true;
    const Stored *p = find(name);
    return p && p->lacksDefaults;
}

QDomDocument &ProfileDocument::tree()
{
    if (m_loaded && !m_built) {
        replay(0, m_parsed.size(), m_tree);
        m_built = true;
        // The tree is the document from now on.
        m_parsed = QString();
        std::vector<Stored>().swap(m_profiles);
        m_byName.clear();
        m_one = QDomDocument();
        m_oneOf = nullptr;
    }
    return m_tree;
}

} // namespace qvx::profiles
