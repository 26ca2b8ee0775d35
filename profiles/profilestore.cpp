#include "profiles/profilestore.h"

#include "platform/datafile.h"
#include "platform/error.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "profiles/configimage.h"
#include "profiles/writtenbound.h"

#include <QFileInfo>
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

bool lessIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The list's own search and sorted insert of each stored name, done by
// halves on a copy: entry by entry, thousands of profiles took long.
QStringList mergeNames(QStringList listed, const QStringList &stored)
{
    for (const QString &name : stored) {
        const auto same = std::lower_bound(listed.begin(), listed.end(), name, lessIgnoringCase);
        if (same != listed.end() && !lessIgnoringCase(name, *same))
            listed.erase(same);
        listed.insert(std::upper_bound(listed.begin(), listed.end(), name, lessIgnoringCase), name);
    }
    return listed;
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

// The NormalizationFactor of a record: every key in the save order, then
// the 32 channels; entries past the channels in use are written as 0.
std::vector<ProfileDocument::Leaf> factorOf(const PanelProfile &rec)
{
    std::vector<ProfileDocument::Leaf> out;
    out.reserve(profileKeys().size() + CfgAt::ChannelCount);
    for (const ProfileKey &key : profileKeys())
        out.push_back({QLatin1String(key.name), keyText(key, rec), {}, {}});
    const PanelCfg &cfg = rec.PanelCfg;
    const int used = cfg.XCh() + cfg.YCh() + cfg.KCh();
    for (int i = 0; i < CfgAt::ChannelCount; ++i)
        out.push_back({ChannelTag, QString::number(i < used ? cfg.channel(i) : 0), IdAttr,
                       QString::number(i)});
    return out;
}

// Says the store is busy for as long as it lives.
class BusyWhile {
public:
    explicit BusyWhile(ProfileStore &store) : m_store(store) { emit m_store.busy(true); }
    ~BusyWhile() { emit m_store.busy(false); }
    BusyWhile(const BusyWhile &) = delete;
    BusyWhile &operator=(const BusyWhile &) = delete;

private:
    ProfileStore &m_store;
};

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
    if (!QFileInfo::exists(ProfilesPath)) {
        if (target != ProfileTarget::Main)
            reportMissingFile();
        return Opened::Missing;
    }
    const BusyWhile busy(*this);
    // What failed to load is dropped, so that no save can write it back.
    doc.clear();
    m_stamp = {};
    // Never waits on a pipe or device put in the file's place.
    QString why;
    const std::optional<QByteArray> file = readRegularFile(ProfilesPath, MaxFileBytes + 1, &why);
    QStringList duplicates;
    // What loads must be writable again, if only by a delete: the writer's
    // indents and escapes make some files that fit several times larger.
    // Where a look at the bytes shows that already, the file is not read.
    const QString tooLargeWritten = QStringLiteral("%1 is larger than %2 MiB as the station writes it")
                                        .arg(ProfilesPath)
                                        .arg(MaxFileBytes >> 20);
    QString error =
        !file ? QStringLiteral("Cannot read %1: %2").arg(ProfilesPath, why)
        : file->size() > MaxFileBytes
            ? QStringLiteral("%1 is larger than %2 MiB").arg(ProfilesPath).arg(MaxFileBytes >> 20)
        : writtenSizeAtLeast(*file) > MaxFileBytes ? tooLargeWritten
                                                    : doc.read(*file, ProfilesPath, &duplicates);
    if (error.isEmpty() && doc.writtenLargerThan(MaxFileBytes))
        error = tooLargeWritten;
    if (!error.isEmpty()) {
        doc.clear();
        m_prompts.message(error);
        end();
        return Opened::Broken;
    }
    m_stamp = stampOf(*file);
    for (const QString &name : duplicates)
        m_prompts.message(QStringLiteral("Profile \"%1\" is stored more than once in %2: the "
                                         "first one is used; the others are kept in the file "
                                         "but never loaded")
                              .arg(name, ProfilesPath));
    ListProfiles(doc, target);
    if (upgrade && m_mainList)
        upgradeListed(doc);
    return Opened::Loaded;
}

void ProfileStore::upgradeListed(ProfileDocument &doc)
{
    // Complete profiles need no tree: the read told which lack keys. One
    // write for all: writing each profile anew took minutes on a large file.
    bool rewritten = false;
    ProfileDocument next = doc;
    for (const QString &name : m_mainList->names()) {
        if (!next.mayLackDefaults(name))
            continue;
        try {
            rewritten = upgradeStored(next, name) || rewritten;
        } catch (const StationError &e) {
            m_prompts.message(e.text() + QStringLiteral(" (the profile was not upgraded)"));
        }
    }
    // The list stays on its first entry, as at every start: no profile the
    // upgrade rewrote is taken for the one the operator picked.
    if (rewritten && commit(doc, next, {}, ProfileTarget::Main))
        ListProfiles(doc, ProfileTarget::Main);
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
    const QStringList before = names->names();
    const QStringList listed = mergeNames(before, doc.profileNames());
    if (listed != before)
        names->assign(listed);
    if (names->count() > 0)
        names->select(0);
    return true;
}

void ProfileStore::listAnew(ProfileDocument &doc, ProfileTarget target)
{
    ProfileList *names = list(target);
    if (!names)
        return;
    // Handed over only when it differs: refilling a combo box of thousands
    // of entries takes long.
    const QStringList listed = mergeNames({}, doc.profileNames());
    if (listed != names->names())
        names->assign(listed);
    if (names->count() > 0)
        names->select(0);
}

void ProfileStore::relist(ProfileDocument &doc, ProfileTarget target)
{
    // Reading thousands of profiles again takes seconds; the check, a read
    // of the bytes alone, does not.
    if (doc.hasRoot() && fileAsStamped()) {
        listAnew(doc, target);
        return;
    }
    if (ProfileList *names = list(target))
        names->clear();
    OpenProfiles(doc, target, false);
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
    ProfileDocument next = doc;
    if (upgradeStored(next, name))
        commitSave(doc, next, name, ProfileTarget::Main);
    return true;
}

bool ProfileStore::upgradeStored(ProfileDocument &doc, const QString &name)
{
    const QDomElement factor = doc.factor(name);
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
    doc.replace(name, factorOf(rec));
    return true;
}

bool ProfileStore::SaveProfile(ProfileDocument &doc, const QString &name, ProfileTarget target)
{
    if (!doc.hasRoot())
        return false;
    // The name as the file will hold it, so that the list shows it and the
    // next load finds it.
    const QString stored = xmlSafeText(name);
    ProfileDocument next = doc;
    next.replace(stored, factorOf(m_record));
    return commitSave(doc, next, stored, target);
}

bool ProfileStore::commit(ProfileDocument &doc, ProfileDocument &next, const QString &name,
                          ProfileTarget target)
{
    switch (writeDocument(next)) {
    case Written::Done:
        doc = std::move(next);
        return true;
    case Written::Refused:
        return false;
    case Written::FileChanged:
        break;
    }
    // What the other program left is what the next save starts from; the
    // name stays in the box, so that saving again stores the same profile.
    if (ProfileList *names = list(target))
        names->clear();
    if (QFileInfo::exists(ProfilesPath) &&
        OpenProfiles(doc, target, false) == Opened::Loaded && list(target) && !name.isEmpty())
        list(target)->setText(name);
    return false;
}

bool ProfileStore::commitSave(ProfileDocument &doc, ProfileDocument &next, const QString &name,
                              ProfileTarget target)
{
    if (!commit(doc, next, name, target))
        return false;
    if (ProfileList *names = list(target)) {
        ListProfiles(doc, target);
        names->setText(name);
    }
    return true;
}

bool ProfileStore::DeleteProfile(ProfileDocument &doc, const QString &name, ProfileTarget target)
{
    if (!doc.hasRoot())
        return false;
    ProfileDocument next = doc;
    if (!next.remove(name)) {
        m_prompts.message(QStringLiteral("Profile \"%1\" is not stored in %2: nothing was deleted")
                              .arg(name, ProfilesPath));
        return false;
    }
    if (!commit(doc, next, name, target))
        return false;
    // A later copy of the name is found from now on, as at the next start.
    const bool copyLeft = !doc.factor(name).isNull();
    if (ProfileList *names = list(target)) {
        // Removed from the list as it stands, without reading the file again.
        if (const int at = names->exactIndexOf(name); at >= 0 && !copyLeft)
            names->removeAt(at);
        ListProfiles(doc, target);
    }
    if (copyLeft)
        m_prompts.message(QStringLiteral("Profile \"%1\" was deleted, but %2 holds another copy "
                                         "of it, which was never loaded: that copy is profile "
                                         "\"%1\" now")
                              .arg(name, ProfilesPath));
    return true;
}

ProfileStore::FileStamp ProfileStore::stampOf(const QByteArray &bytes)
{
    return {bytes.size(), qHash(QByteArrayView(bytes), 0)};
}

bool ProfileStore::asStamped(const std::optional<QByteArray> &file) const
{
    // A document this store did not read (the build's sample file is made
    // from nothing) may be written over whatever is there.
    return m_stamp.size < 0 || (file && stampOf(*file) == m_stamp);
}

bool ProfileStore::fileAsStamped() const
{
    return m_stamp.size < 0 || asStamped(readRegularFile(ProfilesPath, MaxFileBytes + 1));
}

ProfileStore::Written ProfileStore::writeDocument(const ProfileDocument &doc)
{
    const BusyWhile busy(*this);
    // Whatever the file declared, it is written as UTF-8 and says so.
    const QByteArray bytes = doc.toBytes();
    // A file that no start would read again is not written.
    if (bytes.size() > MaxFileBytes) {
        m_prompts.message(QStringLiteral("Cannot write %1: it would be larger than %2 MiB")
                              .arg(ProfilesPath)
                              .arg(MaxFileBytes >> 20));
        return Written::Refused;
    }
    // All or nothing: a failed write leaves the old file in place. The file
    // is looked at once the new one is written, so that a change made while
    // it was is seen too.
    const auto unchanged = [this](const FileNow &now) { return asStamped(now); };
    QString error;
    switch (replaceWholeFileIf(ProfilesPath, bytes, MaxFileBytes + 1, unchanged, &error)) {
    case Replaced::Done:
        m_stamp = stampOf(bytes);
        return Written::Done;
    case Replaced::Changed:
        m_prompts.message(QStringLiteral("%1 was changed by another program after it was read: "
                                         "nothing was written")
                              .arg(ProfilesPath));
        return Written::FileChanged;
    case Replaced::Failed:
        break;
    }
    m_prompts.message(QStringLiteral("Cannot write %1: %2").arg(ProfilesPath, error));
    return Written::Refused;
}

} // namespace qvx::profiles
