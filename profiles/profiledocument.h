#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace qvx::profiles {

// The names in "profiles.xml" that the store looks for.
inline const QString RootTag = QStringLiteral("TouchProfiles");
inline const QString ProfileTag = QStringLiteral("Profile");
inline const QString FactorTag = QStringLiteral("NormalizationFactor");
inline const QString NameAttr = QStringLiteral("Name");

// "profiles.xml" as the store holds it. Reading checks and indexes the file
// in one pass and keeps what the parser reported, compactly; a profile
// becomes an element tree only when it is loaded or upgraded, and the file
// is written from what was kept, with the stored profile that changed in
// its new place. A tree of the whole file took seconds and a gigabyte with
// thousands of profiles, at the start and at the first save.
//
// The file written is the one Qt's DOM writer makes of the parser's nodes
// (indent 2, CR LF), but where that would change what a reader sees:
// texts of blanks only (a Memo of "  "), which Qt 6.4's DOM parser drops,
// are kept; the children of an element that holds no element (a value with
// a comment in it) are written as they are, and no line end follows an
// instruction before a text, as either would join the text. Blanks between
// elements are left out, as the writer indents anew. Attributes keep their
// order in the file, where the DOM writer's order changes from run to run.
class ProfileDocument {
public:
    // Nesting the file may have; deeper is refused before it can fill the memory.
    static constexpr int MaxDepth = 16;
    // Attributes an element may have: the store writes one at most, and the
    // parser's time grows with their square.
    static constexpr int MaxAttributes = 16;

    // One element of a profile's NormalizationFactor as the store writes it:
    // a tag, its text and at most one attribute.
    struct Leaf {
        QString tag, text;
        QString attribute, value; // no attribute when empty
    };

    // Reads a whole file, replacing what the document held. A later profile
    // with the name of an earlier one is kept in the document as it stands but
    // never found, and its name added to *duplicates. A file with bytes its
    // encoding does not define (UTF-8 when it declares none), control
    // characters or anything declared in its DOCTYPE (entities above all) is
    // refused, naming the line; so is one in an encoding other than UTF-8,
    // UTF-16 and those of one byte a character that keep ASCII, and one with
    // an element of more than MaxAttributes attributes. Empty when the file
    // was read; otherwise the message, and the document is then empty.
    //
    // A file in the form the station writes is read by a tokenizer of that
    // form alone; any other, or one it gives up on, by Qt's stream reader
    // from its start. Qt's reader took most of a start-up with thousands of
    // profiles.
    QString read(const QByteArray &file, const QString &path, QStringList *duplicates);
    // Each reader alone, for checks that they agree: the tokenizer (false
    // when it gives up, the document then empty) and Qt's reader.
    bool readStrict(const QByteArray &file, QStringList *duplicates);
    QString readWithQt(const QByteArray &file, const QString &path, QStringList *duplicates);
    // Whether both hold the same nodes, profiles and pieces.
    bool sameAs(const ProfileDocument &other) const;
    void clear();

    // Whether a file was read into it.
    bool isLoaded() const { return m_loaded; }
    // Whether the root element is "TouchProfiles".
    bool hasRoot() const { return m_loaded && m_rootTag == RootTag; }
    // The names of the root's profiles that can be found (and of those
    // without a name), in file order.
    QStringList profileNames() const;
    // The first NormalizationFactor of the first profile of exactly that name;
    // null when there is none. Valid until the document is read, changed or
    // asked for another profile.
    QDomElement factor(const QString &name);
    // False only when the stored profile of that name is known to hold every
    // key that has a default, or when there is no such profile.
    bool mayLackDefaults(const QString &name) const;

    // Stores a profile under name at the end of the root, in place of the one
    // found by that name. Copies of that name that are never found move behind
    // it as they are, so that the next read finds the new one. Only on a
    // document with its root.
    void replace(const QString &name, const std::vector<Leaf> &factor);
    // Removes the profile found by that name; false when there is none.
    bool remove(const QString &name);

    // The file as it is written: XML declaration for UTF-8, then the nodes.
    QByteArray toBytes() const;
    // The size toBytes() would give, found without building the bytes.
    qsizetype writtenSize() const;
    // Whether toBytes() would give more than `most` bytes. A file the
    // tokenizer read bounds that size itself, mostly well below `most`,
    // sparing a pass over all it holds.
    bool writtenLargerThan(qsizetype most) const;
    // The same nodes as a DOM tree, as the file was written before; for checks.
    QDomDocument toTree() const;

private:
    class Reading;
    struct Stored {
        QString name;
        qsizetype first = 0, last = 0; // its part of m_parsed
        bool lacksDefaults = false;
        bool operator==(const Stored &) const = default;
    };
    // A part of m_parsed that is written in its turn: a stored profile (an
    // index of m_profiles) or whatever lies between them.
    struct Piece {
        qsizetype first = 0, last = 0;
        qsizetype profile = -1;
        bool operator==(const Piece &) const = default;
    };

    void putKind(char16_t kind) { m_parsed.append(QChar(kind)); }
    void put(qsizetype number);
    void put(QStringView text);
    void putElement(const QString &tag, const QString &attribute, const QString &value);
    void dropBlanks(qsizetype from);
    void cut(qsizetype at);
    qsizetype pieceOf(qsizetype profile) const;
    const Stored *find(const QString &name) const;
    template <typename Out>
    void write(Out &out) const;

    bool m_loaded = false;
    QString m_rootTag;
    // What the parser reported, one after the other: a start tag (its name,
    // its attribute count, then each attribute's name and value), an end tag,
    // a text, a comment or an instruction (its target and data). A text is
    // its length, then its characters. Profiles stored anew are added at the
    // end; a profile removed stays until the next read, in no piece.
    QString m_parsed;
    std::vector<Stored> m_profiles;
    std::vector<Piece> m_pieces; // in file order; the last holds the root's end tag
    qsizetype m_pieceFrom = 0;   // where the next piece begins, while reading
    QHash<QString, qsizetype> m_byName; // the profile found by each name that is not empty
    // At least the size written, while the document is as the tokenizer
    // read it; -1 when unknown.
    qsizetype m_writtenAtMost = -1;
    // The tree of one profile, as factor() last built it.
    QDomDocument m_one;
    qsizetype m_oneOf = -1;
};

} // namespace qvx::profiles
