#pragma once

#include "profiles/profiledocument.h"
#include "profiles/profilekeys.h"

#include <QByteArray>
#include <QDomDocument>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qvxtest {

// One stored profile holding every key: the value given for it, else "0"
// (empty for text keys). Keys in `omit` are left out; `extra` is appended
// inside NormalizationFactor as it stands.
inline QByteArray profileXml(const QString &name, const QMap<QString, QString> &values = {},
                             const QStringList &omit = {}, const QByteArray &extra = {})
{
    QByteArray out = "<Profile Name=\"" + name.toUtf8() + "\"><NormalizationFactor>";
    for (const auto &key : qvx::profiles::profileKeys()) {
        const QString k = QLatin1String(key.name);
        if (omit.contains(k))
            continue;
        const QString fallback =
            key.kind == qvx::profiles::KeyKind::Text ? QString() : QStringLiteral("0");
        out +=
            "<" + k.toUtf8() + ">" + values.value(k, fallback).toUtf8() + "</" + k.toUtf8() + ">";
    }
    return out + extra + "</NormalizationFactor></Profile>\n";
}

inline QByteArray profilesXml(const QList<QByteArray> &profiles)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TouchProfiles>\n" + profiles.join() +
           "</TouchProfiles>\n";
}

// The file as Qt's DOM writer makes it of the document's nodes, which is
// how the store wrote it before it wrote them itself. The writer orders two
// or more attributes of an element differently from run to run.
inline QByteArray domWriterBytes(const qvx::profiles::ProfileDocument &doc)
{
    QDomDocument tree = doc.toTree();
    tree.insertBefore(tree.createProcessingInstruction(
                          QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
                      tree.firstChild());
    return tree.toByteArray(2).replace("\n", "\r\n");
}

} // namespace qvxtest
