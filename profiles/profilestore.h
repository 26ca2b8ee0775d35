#pragma once

#include "profiles/panelprofile.h"
#include "profiles/profiledocument.h"
#include "profiles/profilekeys.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qvx::platform {
class Prompts;
}

namespace qvx::profiles {

// Which profile list an operation fills.
enum class ProfileTarget { Main = 1, Editor = 2 };

// A sorted list of profile names with a current text, as the main window's
// and the editor's profile combo boxes hold them. Order and search ignore
// case; the widgets only provide the primitives.
class ProfileList {
public:
    virtual ~ProfileList() = default;

    virtual int count() const = 0;
    virtual QString at(int index) const = 0;
    virtual void insertAt(int index, const QString &name) = 0;
    virtual void removeAt(int index) = 0;
    virtual void clear() = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // Selects an entry; the text becomes that entry.
    virtual void select(int index) = 0;
    // Replaces every entry at once.
    virtual void assign(const QStringList &names);

    // The list's own search: the first entry equal to name, ignoring case; -1 when none.
    int indexOf(const QString &name) const;
    // The entry that is exactly name (names differing in case are other
    // profiles); -1 when none.
    int exactIndexOf(const QString &name) const;
    // Inserts name at its sorted place (case ignored); equal names keep their order.
    void addSorted(const QString &name);
    QStringList names() const;
};

// A profile list without a widget.
class MemoryProfileList final : public ProfileList {
public:
    int count() const override { return int(m_names.size()); }
    QString at(int index) const override { return m_names.at(index); }
    void insertAt(int index, const QString &name) override { m_names.insert(index, name); }
    void removeAt(int index) override { m_names.removeAt(index); }
    void clear() override
    {
        m_names.clear();
        m_text.clear();
    }
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }
    void select(int index) override { m_text = m_names.at(index); }
    void assign(const QStringList &names) override { m_names = names; }

private:
    QStringList m_names;
    QString m_text;
};

// The decimal text of a flag byte, as profiles store it.
QString BoolToText(uint8_t flag);

// Gives key the value an upgrade gives a stored profile that lacks it.
// Range1 and Range2 get 8 and 12, both in the real and in its image place.
void applyKeyDefault(const ProfileKey &key, PanelProfile &profile);

// Drops the characters an XML document cannot carry.
QString xmlSafeText(const QString &text);

// "profiles.xml": moves profiles between the file, a document, the live
// record and the profile lists. The main window and the editor share one document.
//
// Decoding a malformed number throws StationError naming the profile and the
// key; the live record is then left as it was.
class ProfileStore : public QObject {
    Q_OBJECT
public:
    enum class Opened { Loaded, Missing, Broken };
    // Channels a module has room for; a profile asking more is refused at load.
    static constexpr int MaxChannels = 32;

    ProfileStore(PanelProfile &record, platform::Prompts &prompts);

    QString ProfilesPath;
    // Set only while the start-up opens the store, so that only that open upgrades.
    bool UpgradeOnOpen = false;
    // Ends the program: the store cannot go on without a readable file.
    std::function<void()> endProgram;

    void setList(ProfileTarget target, ProfileList *list);
    ProfileList *list(ProfileTarget target) const;

    // Loads the file into doc and lists it; with upgrade, upgrades every
    // profile the main list then holds. A missing file ends the program only
    // for the editor's open; a file that is not well-formed, not a regular
    // file, larger than 64 MiB (as it is or as the store would write it
    // back), nested more than 16 deep or declaring entities always does. Of profiles that share a name the first is used
    // and the others are kept in the file as they are; each such name is
    // reported.
    Opened OpenProfiles(ProfileDocument &doc, ProfileTarget target, bool upgrade);
    bool ListProfiles(ProfileDocument &doc, ProfileTarget target);
    // The first profile of that exact name into the live record.
    bool LoadProfile(ProfileDocument &doc, const QString &name);
    // Completes a stored profile in a record of its own and rewrites it when
    // it lacked a key that has a default; a complete profile is left as it is.
    // Never touches the live record.
    bool UpgradeProfile(ProfileDocument &doc, const QString &name);
    // Stores the live record at the end of the file under name, less what
    // XML cannot carry, in place of the profile of that name; copies of the
    // name that are never loaded stay behind it as they are.
    //
    // Every write, here and in the upgrades, is all or nothing: a write that
    // is refused or fails leaves doc as the file is. Nothing is written over
    // a file that is no longer as this store read or wrote it (another
    // program changed it): that is said, and the file is read again into doc
    // and the target, whose text stays name.
    bool SaveProfile(ProfileDocument &doc, const QString &name, ProfileTarget target);
    // Removes the profile found by name, writes the file and lists the target
    // from what is left, with its first entry selected. A name not stored
    // writes nothing: that is said. A copy of the name
    // that was never loaded is the profile of that name from then on: that
    // is said.
    bool DeleteProfile(ProfileDocument &doc, const QString &name, ProfileTarget target);
    // Lists the target anew with its first entry selected: from doc while
    // the file is as this store read or wrote it, else from the file read again.
    void relist(ProfileDocument &doc, ProfileTarget target);

    // "Please make sure profile.xml is exist and try again", then the end.
    void reportMissingFile();

signals:
    // A profile was loaded into the live record, from whichever window.
    void loaded(const qvx::profiles::PanelProfile &record);
    // The file is being read or written: with thousands of profiles that
    // holds the window for a second or more. Each true is followed by a false.
    void busy(bool on);

private:
    void upgradeListed(ProfileDocument &doc);
    // Replaces an incomplete profile by its completed copy at the end of the
    // document; false when it lacked nothing. Writes nothing.
    bool upgradeStored(ProfileDocument &doc, const QString &name);
    // Writes next and makes it the document; when the write is refused, doc
    // stays as it is. After another program's change doc and the target are
    // read again from the file, and the target's text is name (its first
    // entry when name is empty).
    bool commit(ProfileDocument &doc, ProfileDocument &next, const QString &name,
                ProfileTarget target);
    // commit, then the target relisted with name as its text.
    bool commitSave(ProfileDocument &doc, ProfileDocument &next, const QString &name,
                    ProfileTarget target);
    enum class Written { Done, Refused, FileChanged };
    Written writeDocument(const ProfileDocument &doc);
    // Whether the file still holds what this store last read or wrote.
    bool fileAsStamped() const;
    // Whether file (as read, nullopt when it could not be) is that.
    bool asStamped(const std::optional<QByteArray> &file) const;
    // The target's entries made exactly the names doc lists, the first selected.
    void listAnew(ProfileDocument &doc, ProfileTarget target);
    void end();

    // What the file held when this store last read or wrote it: no program
    // but this one is meant to write it while the station runs, and one that
    // does must not lose its change to the next save.
    struct FileStamp {
        qsizetype size = -1;
        size_t hash = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QByteArray &bytes);
    FileStamp m_stamp; // none (size -1) until this store reads or writes the file

    PanelProfile &m_record;
    platform::Prompts &m_prompts;
    ProfileList *m_mainList = nullptr;
    ProfileList *m_editorList = nullptr;
};

} // namespace qvx::profiles
