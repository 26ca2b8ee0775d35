#pragma once

#include <QByteArray>
#include <QStringView>

namespace qvx::profiles {

// What a reader of "profiles.xml" is told, in file order. Texts come whole,
// their references resolved and their line ends made LF, as Qt's stream
// reader gives them; blanks outside the root element are not told.
class XmlEvents {
public:
    struct Attribute {
        QStringView name, value;
    };

    virtual ~XmlEvents() = default;
    virtual void start(QStringView tag, const Attribute *attributes, qsizetype count) = 0;
    virtual void end() = 0;
    virtual void characters(QStringView text, bool cdata) = 0;
};

// Reads a file in the form the station writes it, straight from its bytes:
// UTF-8 with no byte order mark, at most the declaration the station
// writes, elements whose names are ASCII, attributes in double quotes, the
// five named references and numeric ones. Anything else, well-formed or
// not (comments, instructions, CDATA, a DOCTYPE, a CR without its LF, blanks
// other than spaces inside a tag, more than maxAttributes attributes or
// maxDepth levels), makes it give up, having told part of the file: the
// events are then to be dropped and the file read by Qt's reader. What it
// tells of a file it reads whole is what Qt's reader reports.
//
// *writtenAtMost is then a bound on the bytes the station's writer makes of
// what was told: the file's own size, less the blanks beside elements that
// the writer drops, plus what its indents, line ends and escapes can add.
bool readStrictForm(const QByteArray &file, XmlEvents &events, int maxDepth, int maxAttributes,
                    qsizetype *writtenAtMost);

} // namespace qvx::profiles
