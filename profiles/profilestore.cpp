#include "profiles/profilestore.h"

#include "platform/datafile.h"
#include "platform/error.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "profiles/configimage.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>
using namespace qvx::platform;

namespace qvx::profiles {

namespace {

const QString ChannelTag = QStringLiteral("Channel");
const QString IdAttr = QStringLiteral("ID");

// Far beyond any real file (a profile takes about 7 KB, so some 9,000 fit,
// and the tree is 4 deep, well within ProfileDocument::MaxDepth): a file past
// it is refused before it can hold up the start-up or fill the memory.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

QDomElement rootOf(const QDomDocument &doc)
{
    const QDomElement root = doc.documentElement();
    return root.tagName() == RootTag ? root : QDomElement();
}

bool lessIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// A stored real must fit the 32-bit field, or the next save would write a
// text that no load accepts.
float parseReal32(const QString &text)
{
    const double v = parseReal(text);
    if (std::fabs(v) > double(FLT_MAX))
        throw StationError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return float(v);
}

StationError decodeError(const QString &profile, const QString &what, const StationError &e)
{
    return StationError(QStringLiteral("Profile \"%1\", %2: %3").arg(profile, what, e.text()));
}

void decodeKey(const ProfileKey &key, const QDomElement &e, PanelProfile &rec,
               const QString &profile)
{
    const QString text = e.text();
    try {
        if (key.kind == KeyKind::Text)
            key.setText(rec, text);
        else if (key.kind == KeyKind::Real)
            key.setReal(rec, parseReal32(text));
        else
            key.setNumber(rec, parseInt(text));
    } catch (const StationError &err) {
        throw decodeError(profile, QLatin1String(key.name), err);
    }
}

void decodeChannel(const QDomElement &e, PanelProfile &rec, const QString &profile)
{
    const QString id = e.attribute(IdAttr);
    if (id.isEmpty())
        return;
    try {
        const int32_t i = parseInt(id);
        // The map has 32 entries; anything else would land in other fields.
        if (i < 0 || i >= CfgAt::ChannelCount)
            return;
        rec.PanelCfg.setChannel(i, uint8_t(parseInt(e.text()) & 0xff));
    } catch (const StationError &err) {
        throw decodeError(profile, ChannelTag + QLatin1Char(' ') + id, err);
    }
}

QString keyText(const ProfileKey &key, const PanelProfile &rec)
{
    switch (key.kind) {
    case KeyKind::Text:
        return xmlSafeText(key.text(rec));
    case KeyKind::Real:
        return formatReal(double(key.real(rec)));
    case KeyKind::Flag:
        return BoolToText(uint8_t(key.number(rec)));
    case KeyKind::Byte:
    case KeyKind::UInt16:
    case KeyKind::Bit:
    case KeyKind::Int32:
        break;
    }
    return QString::number(key.number(rec));
}

QDomElement textElement(QDomDocument &doc, const QString &tag, const QString &text)
{
    QDomElement e = doc.createElement(tag);
    if (!text.isEmpty())
        e.appendChild(doc.createTextNode(text));
    return e;
}

} // namespace

int ProfileList::indexOf(const QString &name) const
{
    for (int i = 0; i < count(); ++i)
        if (at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ProfileList::exactIndexOf(const QString &name) const
{
    for (int i = 0; i < count(); ++i)
        if (at(i) == name)
            return i;
    return -1;
}

void ProfileList::addSorted(const QString &name)
{
    int i = 0;
    while (i < count() && at(i).compare(name, Qt::CaseInsensitive) <= 0)
        ++i;
    insertAt(i, name);
}

void ProfileList::assign(const QStringList &names)
{
    clear();
    for (int i = 0; i < names.size(); ++i)
        insertAt(i, names[i]);
}

QStringList ProfileList::names() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << at(i);
    return out;
}

QString BoolToText(uint8_t flag)
{
    return QString::number(unsigned(flag));
}

void applyKeyDefault(const ProfileKey &key, PanelProfile &profile)
{
    if (!key.hasDefault)
        return;
    switch (key.kind) {
    case KeyKind::Text:
        key.setText(profile, QString::fromLatin1(key.defaultText));
        break;
    case KeyKind::Real:
        key.setReal(profile, float(key.defaultNumber));
        profile.PanelCfg.setU16(key.at, uint16_t(key.defaultNumber));
        break;
    case KeyKind::Byte:
    case KeyKind::UInt16:
    case KeyKind::Bit:
    case KeyKind::Int32:
    case KeyKind::Flag:
        key.setNumber(profile, key.defaultNumber);
        break;
    }
}

QString xmlSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u >= 0x20 || u == 0x9 || u == 0xA || u == 0xD)
            out += c;
    }
    return out;
}

ProfileStore::ProfileStore(PanelProfile &record, Prompts &prompts)
    : m_record(record), m_prompts(prompts)
{
}

void ProfileStore::setList(ProfileTarget target, ProfileList *list)
{
    (target == ProfileTarget::Main ? m_mainList : m_editorList) = list;
}

ProfileList *ProfileStore::list(ProfileTarget target) const
{
    return target == ProfileTarget::Main ? m_mainList : m_editorList;
}

void ProfileStore::end()
{
    if (endProgram)
        endProgram();
}

void ProfileStore::reportMissingFile()
{
    m_prompts.message(QStringLiteral("Please make sure profile.xml is exist and try again"));
    end();
}

ProfileStore::Opened ProfileStore::OpenProfiles(ProfileDocument &doc, ProfileTarget target,
                                                bool upgrade)
{
    QFile file(ProfilesPath);
    if (!file.exists()) {
        if (target != ProfileTarget::Main)
            reportMissingFile();
        return Opened::Missing;
    }
    // What failed to load is dropped, so that no save can write it back.
    doc.clear();
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompts.message(
            QStringLiteral("Cannot read %1: %2").arg(ProfilesPath, file.errorString()));
        end();
        return Opened::Broken;
    }
    QStringList duplicates;
    const QString error =
        file.size() > MaxFileBytes
            ? QStringLiteral("%1 is larger than %2 MiB").arg(ProfilesPath).arg(MaxFileBytes >> 20)
            : doc.read(file, ProfilesPath, &duplicates);
    if (!error.isEmpty()) {
        doc.clear();
        m_prompts.message(error);
        end();
        return Opened::Broken;
    }
    for (const QString &name : duplicates)
        m_prompts.message(
            QStringLiteral("Profile \"%1\" is stored more than once in %2: the first one is used")
                .arg(name, ProfilesPath));
    ListProfiles(doc, target);
    if (upgrade && m_mainList)
        upgradeListed(doc);
    return Opened::Loaded;
}

void ProfileStore::upgradeListed(ProfileDocument &doc)
{
    const QStringList listed = m_mainList->names();
    // Complete profiles need no tree: the read told which lack keys.
    if (std::none_of(listed.begin(), listed.end(),
                     [&](const QString &name) { return doc.mayLackDefaults(name); }))
        return;
    QDomDocument &tree = doc.tree();
    QDomElement root = rootOf(tree);
    if (root.isNull())
        return;
    // One look-up table and one write for all: finding and writing each
    // profile anew made the start-up of a large file take minutes.
    QHash<QString, QDomElement> profiles;
    for (QDomElement e = root.firstChildElement(ProfileTag); !e.isNull();
         e = e.nextSiblingElement(ProfileTag)) {
        const QString name = e.attribute(NameAttr);
        if (!name.isEmpty() && !profiles.contains(name))
            profiles.insert(name, e);
    }
    QString lastRewritten;
    bool rewritten = false;
    for (const QString &name : listed) {
        const auto found = profiles.find(name);
        if (found == profiles.end())
            continue;
        try {
            if (upgradeElement(tree, found.value(), name)) {
                lastRewritten = name;
                rewritten = true;
            }
        } catch (const StationError &e) {
            m_prompts.message(e.text() + QStringLiteral(" (the profile was not upgraded)"));
        }
    }
    if (rewritten)
        commitSave(doc, lastRewritten, ProfileTarget::Main);
}

bool ProfileStore::ListProfiles(ProfileDocument &doc, ProfileTarget target)
{
    if (!doc.isLoaded()) {
        m_prompts.message(QStringLiteral("profile document empty!"));
        return false;
    }
    ProfileList *names = list(target);
    if (!doc.hasRoot() || !names)
        return false;
    // The list's own search and sorted insert, done by halves on a copy and
    // handed over at once: entry by entry, thousands of profiles took long.
    const QStringList before = names->names();
    QStringList listed = before;
    const QStringList stored = doc.profileNames();
    for (const QString &name : stored) {
        const auto same = std::lower_bound(listed.begin(), listed.end(), name, lessIgnoringCase);
        if (same != listed.end() && !lessIgnoringCase(name, *same))
            listed.erase(same);
        listed.insert(std::upper_bound(listed.begin(), listed.end(), name, lessIgnoringCase), name);
    }
    if (listed != before)
        names->assign(listed);
    if (names->count() > 0)
        names->select(0);
    return true;
}

bool ProfileStore::LoadProfile(ProfileDocument &doc, const QString &name)
{
    const QDomElement factor = doc.factor(name);
    if (factor.isNull())
        return false;
    // Decode into a copy: a malformed number leaves the live record as it was.
    PanelProfile rec = m_record;
    const ProfileKey *sensorType = findProfileKey(QStringLiteral("SensorType"));
    for (QDomElement e = factor.firstChildElement(QLatin1String(sensorType->name)); !e.isNull();
         e = e.nextSiblingElement(QLatin1String(sensorType->name)))
        decodeKey(*sensorType, e, rec, name);
    rec.PanelCfg.clearChannelMap();
    for (QDomElement e = factor.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == ChannelTag) {
            decodeChannel(e, rec, name);
        } else if (const ProfileKey *key = findProfileKey(e.tagName()); key && key != sensorType) {
            decodeKey(*key, e, rec, name);
        }
    }
    // Tune blocks, frames and images have room for 32 channels.
    const int channels = rec.PanelCfg.XCh() + rec.PanelCfg.YCh() + rec.PanelCfg.KCh();
    if (channels > MaxChannels)
        throw StationError(QStringLiteral("Profile \"%1\" has %2 channels; a module has at most %3")
                               .arg(name)
                               .arg(channels)
                               .arg(MaxChannels));
    m_record.PanelCfg = rec.PanelCfg;
    m_record.DeviceCfg = rec.DeviceCfg;
    emit loaded(m_record);
    return true;
}

bool ProfileStore::UpgradeProfile(ProfileDocument &doc, const QString &name)
{
    if (doc.factor(name).isNull())
        return false;
    if (!doc.mayLackDefaults(name))
        return true;
    QDomElement profile = findProfile(rootOf(doc.tree()), name);
    if (upgradeElement(doc.tree(), profile, name))
        commitSave(doc, name, ProfileTarget::Main);
    return true;
}

bool ProfileStore::upgradeElement(QDomDocument &doc, QDomElement &profile, const QString &name)
{
    const QDomElement factor = profile.firstChildElement(FactorTag);
    if (factor.isNull())
        return false;
    const auto &keys = profileKeys();
    std::vector<bool> found(keys.size(), false);
    for (QDomElement e = factor.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (const ProfileKey *key = findProfileKey(e.tagName()))
            found[size_t(key - keys.data())] = true;
    bool missing = false;
    for (size_t i = 0; i < keys.size(); ++i)
        missing = missing || (keys[i].hasDefault && !found[i]);
    // A complete profile stays as it is; its numbers are checked when it is loaded.
    if (!missing)
        return false;

    // A record of its own: a key the profile lacks never comes from another profile.
    PanelProfile rec;
    for (QDomElement e = factor.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == ChannelTag) {
            decodeChannel(e, rec, name);
        } else if (const ProfileKey *key = findProfileKey(e.tagName())) {
            decodeKey(*key, e, rec, name);
            if (key->kind == KeyKind::Real)
                rec.PanelCfg.setU16(key->at, truncLow16(double(key->real(rec))));
        }
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (!found[i])
            applyKeyDefault(keys[i], rec);
    QDomElement root = rootOf(doc);
    root.removeChild(profile);
    profile = appendRecord(doc, root, name, rec);
    return true;
}

bool ProfileStore::SaveProfile(ProfileDocument &doc, const QString &name, ProfileTarget target)
{
    if (!doc.hasRoot())
        return false;
    QDomDocument &tree = doc.tree();
    QDomElement root = rootOf(tree);
    // The name as the file will hold it, so that the list shows it and no
    // second profile of that name is written.
    const QString stored = xmlSafeText(name);
    for (QDomElement old = findProfile(root, stored); !old.isNull();
         old = findProfile(root, stored))
        root.removeChild(old);
    appendRecord(tree, root, stored, m_record);
    return commitSave(doc, stored, target);
}

QDomElement ProfileStore::appendRecord(QDomDocument &doc, QDomElement root, const QString &name,
                                       const PanelProfile &rec)
{
    QDomElement profile = doc.createElement(ProfileTag);
    profile.setAttribute(NameAttr, name);
    QDomElement factor = doc.createElement(FactorTag);
    for (const ProfileKey &key : profileKeys())
        factor.appendChild(textElement(doc, QLatin1String(key.name), keyText(key, rec)));
    const PanelCfg &cfg = rec.PanelCfg;
    const int used = cfg.XCh() + cfg.YCh() + cfg.KCh();
    for (int i = 0; i < CfgAt::ChannelCount; ++i) {
        QDomElement channel =
            textElement(doc, ChannelTag, QString::number(i < used ? cfg.channel(i) : 0));
        channel.setAttribute(IdAttr, i);
        factor.appendChild(channel);
    }
    profile.appendChild(factor);
    root.appendChild(profile);
    return profile;
}

bool ProfileStore::commitSave(ProfileDocument &doc, const QString &name, ProfileTarget target)
{
    if (!writeDocument(doc.tree()))
        return false;
    if (ProfileList *names = list(target)) {
        ListProfiles(doc, target);
        names->setText(name);
    }
    return true;
}

bool ProfileStore::DeleteProfile(ProfileDocument &doc, const QString &name)
{
    if (!doc.hasRoot())
        return false;
    QDomDocument &tree = doc.tree();
    QDomElement root = rootOf(tree);
    if (const QDomElement old = findProfile(root, name); !old.isNull())
        root.removeChild(old);
    return writeDocument(tree);
}

bool ProfileStore::writeDocument(QDomDocument &doc)
{
    // Whatever the file declared, it is written as UTF-8 and says so.
    QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        doc.removeChild(first);
    doc.insertBefore(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                     QStringLiteral("version=\"1.0\" "
                                                                    "encoding=\"UTF-8\"")),
                     doc.firstChild());
    QByteArray bytes = doc.toByteArray(2);
    bytes.replace("\n", "\r\n");

    // All or nothing: a failed write leaves the old file in place.
    const QString error = writeWholeFile(ProfilesPath, bytes);
    if (error.isEmpty())
        return true;
    m_prompts.message(QStringLiteral("Cannot write %1: %2").arg(ProfilesPath, error));
    return false;
}

} // namespace qvx::profiles
