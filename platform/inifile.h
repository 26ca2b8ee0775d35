#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

namespace qvx::platform {

// An INI file that behaves like the Windows private-profile functions:
// section and key names match without regard to case, values are text, and
// an update touches only the line it changes. Every other byte of the file
// (comments, other sections, order, line ends) is written back as read; lines
// this class adds end with CR LF.
class IniFile {
public:
    // Reads the file now. A missing file reads as empty; so does one that
    // cannot be read, which readFailed() tells apart.
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }
    bool readFailed() const { return m_readFailed; }

    // The value of the first matching key in the first matching section, with
    // surrounding blanks and one pair of matching quotes removed.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &fallback = QString()) const;
    // A missing key, or a value the station's integer parse refuses, gives fallback.
    int32_t readInteger(const QString &section, const QString &key, int32_t fallback) const;

    // Replaces the value of an existing key in place, or adds the key at the
    // end of its section, or adds the section at the end of the file.
    void writeString(const QString &section, const QString &key, const QString &text);
    void writeInteger(const QString &section, const QString &key, int32_t number);

    // Writes the whole file at once (never half-written); false on failure,
    // and always false for a file that could not be read, so that it is not
    // replaced by a part of itself.
    bool save();
    QByteArray bytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Parsed {
        Kind kind = Kind::Other;
        QString name;  // section or key name
        QString value; // key value
    };
    static Parsed parse(const QByteArray &line);
    int findSection(const QString &section) const;
    // Index of the key's line, or -1; `end` gets the index just past the section.
    int findKey(int sectionLine, const QString &key, int *end = nullptr) const;
    void ensureLastLineEnded();
    // The lines parsed once, with the first line of each section and of each
    // key within its section, so that reading many keys of a long file does
    // not parse it again for each. Any change of the lines drops them.
    void index() const;
    void changed() { m_parsed.clear(); }

    QString m_path;
    bool m_readFailed = false;
    QList<QByteArray> m_lines; // each with its own line end, if it had one
    mutable QList<Parsed> m_parsed;
    mutable QHash<QString, int> m_sections;         // folded name -> line
    mutable QHash<QPair<int, QString>, int> m_keys; // (section line, folded key) -> line
};

} // namespace qvx::platform
