#pragma once

#include <QDomDocument>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <vector>

namespace qvx::profiles {

// The names in "profiles.xml" that the store looks for.
inline const QString RootTag = QStringLiteral("TouchProfiles");
inline const QString ProfileTag = QStringLiteral("Profile");
inline const QString FactorTag = QStringLiteral("NormalizationFactor");
inline const QString NameAttr = QStringLiteral("Name");

// The first profile under root of exactly that name; a profile without a
// name is never found.
QDomElement findProfile(const QDomElement &root, const QString &name);

// "profiles.xml" as the store holds it. Reading checks and indexes the file
// in one pass and keeps what the parser reported, compactly; a profile
// becomes an element tree only when it is loaded, and the whole file only
// when it is changed. A tree of every profile took most of the start-up
// with thousands of profiles and over a gigabyte of memory.
//
// The trees built are those the parser's nodes make, but for texts of
// blanks only (a Memo of "  "), which Qt 6.4's DOM parser drops: they are
// kept. Blanks between elements are left out, as the writer indents anew.
class ProfileDocument {
public:
    // Nesting the file may have; deeper is refused before it can fill the memory.
    static constexpr int MaxDepth = 16;

    // Reads a whole file from its start, replacing what the document held.
    // A later profile with the name of an earlier one is left out and its
    // name added to *duplicates. Empty when the file was read; otherwise the
    // message, and the document is then empty.
    QString read(QIODevice &file, const QString &path, QStringList *duplicates);
    void clear();

    // Whether a file was read into it.
    bool isLoaded() const { return m_loaded; }
    // Whether the root element is "TouchProfiles".
    bool hasRoot() const;
    // The names of the root's profiles, in file order.
    QStringList profileNames() const;
    // The first NormalizationFactor of the first profile of exactly that name;
    // null when there is none. Valid until the document is read, changed or
    // asked for another profile.
    QDomElement factor(const QString &name);
    // False only when the stored profile of that name is known to hold every
    // key that has a default, or when there is no such profile.
    bool mayLackDefaults(const QString &name) const;
    // The tree of the whole file, built on first use: the store edits it and
    // writes it. An empty tree when nothing was read.
    QDomDocument &tree();

private:
    enum Kind : char16_t { Start, End, Text, Blank, CData, Comment, Instruction };
    struct Stored {
        QString name;
        qsizetype first = 0, last = 0; // its part of m_parsed
        bool lacksDefaults = false;
    };

    void put(Kind kind) { m_parsed.append(QChar(kind)); }
    void put(qsizetype number);
    void put(QStringView text);
    void replay(qsizetype first, qsizetype last, QDomDocument &doc) const;
    const Stored *find(const QString &name) const;

    bool m_loaded = false;
    QString m_rootTag;
    // What the parser reported, one after the other: a start tag (its name,
    // its attribute count, then each attribute's name and value), an end tag,
    // a text, a comment or an instruction (its target and data). A text is
    // its length, then its characters.
    QString m_parsed;
    std::vector<Stored> m_profiles;
    QHash<QString, qsizetype> m_byName; // names that are not empty
    // The tree of one profile, as factor() last built it.
    QDomDocument m_one;
    const Stored *m_oneOf = nullptr;
    // Once built, the tree is the document and m_parsed is let go.
    bool m_built = false;
    QDomDocument m_tree;
};

} // namespace qvx::profiles
