// "profiles.xml" as the station opens it at start: listed and upgraded, then
// every profile that loads is saved and must load back to the same record.
// The file's own tokenizer and Qt's reader read it alike wherever the
// tokenizer reads it.

#include "fuzz/fuzzing.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include "profiles/profilestore.h"
#include "profiles/writtenbound.h"
#include "tests/support/profilefiles.h"
#include "tests/support/profilexml.h"

#include <QSet>
#include <optional>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;

namespace {

// A store over the scratch file with the main window's list.
struct Store {
    PanelProfile live;
    ScriptedPrompts prompts;
    ProfileStore store{live, prompts};
    MemoryProfileList list;
    ProfileDocument doc;

    explicit Store(const QString &path)
    {
        store.ProfilesPath = path;
        store.setList(ProfileTarget::Main, &list);
        store.endProgram = [] {};
    }
    bool open(bool upgrade)
    {
        return store.OpenProfiles(doc, ProfileTarget::Main, upgrade) ==
               ProfileStore::Opened::Loaded;
    }
    // What a load of `name` makes of an all-zero record; nullopt when it does not load.
    std::optional<PanelProfile> load(const QString &name)
    {
        live = PanelProfile();
        try {
            if (!store.LoadProfile(doc, name))
                return std::nullopt;
        } catch (const StationError &) {
            return std::nullopt;
        }
        return live;
    }
};

// Whether no element has more than one attribute, whose order the DOM
// writer changes from run to run.
bool oneAttributeEach(const QDomNode &node)
{
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.attributes().count() > 1 || !oneAttributeEach(n))
            return false;
    return true;
}

// The file keeps the channel map entries of the channels in use; the rest are 0.
PanelProfile asSaved(PanelProfile rec)
{
    const int used = rec.PanelCfg.XCh() + rec.PanelCfg.YCh() + rec.PanelCfg.KCh();
    for (int c = used; c < CfgAt::ChannelCount; ++c)
        rec.PanelCfg.setChannel(c, 0);
    return rec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = qvxfuzz::scratchFile(QStringLiteral("profiles.xml"));
    const QByteArray input = qvxfuzz::bytes(data, size);
    qvxfuzz::writeScratch(path, input);

    // What the tokenizer reads, Qt's reader reads the same of; the bound it
    // keeps of the size written holds, and so does the one a look at the
    // bytes before reading finds.
    {
        ProfileDocument strict, qt;
        QStringList strictDuplicates, qtDuplicates;
        const bool qtReads = qt.readWithQt(input, path, &qtDuplicates).isEmpty();
        if (qtReads)
            FUZZ_CHECK(writtenSizeAtLeast(input) <= qt.writtenSize());
        if (strict.readStrict(input, &strictDuplicates)) {
            FUZZ_CHECK(qtReads);
            FUZZ_CHECK(strict.sameAs(qt));
            FUZZ_CHECK(strictDuplicates == qtDuplicates);
            FUZZ_CHECK(strict.writtenLargerThan(strict.writtenSize() - 1));
            FUZZ_CHECK(!strict.writtenLargerThan(strict.writtenSize()));
        } else {
            FUZZ_CHECK(!strict.isLoaded() && strictDuplicates.isEmpty());
        }
    }

    Store first(path);
    if (!first.open(true))
        return 0;
    // A reader of the file written sees what it saw in the file read, and
    // the file is written as Qt's DOM writer wrote the same nodes wherever
    // that writer keeps every value.
    const QDomDocument tree = first.doc.toTree();
    FUZZ_CHECK(first.doc.writtenSize() == first.doc.toBytes().size());
    {
        ProfileDocument back;
        QStringList duplicates;
        FUZZ_CHECK(back.read(first.doc.toBytes(), path, &duplicates).isEmpty());
        FUZZ_CHECK(qvxtest::valuesOf(back.toTree()) == qvxtest::valuesOf(tree));
    }
    if (oneAttributeEach(tree) && qvxtest::domWriterKeepsValues(tree))
        FUZZ_CHECK(first.doc.toBytes() == qvxtest::domWriterBytes(first.doc));
    // An upgraded file needs no further upgrade.
    const QByteArray upgraded = qvxfuzz::readScratch(path);
    {
        Store again(path);
        FUZZ_CHECK(again.open(true));
        FUZZ_CHECK(qvxfuzz::readScratch(path) == upgraded);
    }

    for (const QString &name : first.list.names()) {
        const std::optional<PanelProfile> loaded = first.load(name);
        if (!loaded)
            continue;
        FUZZ_CHECK(first.store.SaveProfile(first.doc, name, ProfileTarget::Main));
        Store back(path);
        FUZZ_CHECK(back.open(false));
        const std::optional<PanelProfile> reloaded = back.load(name);
        FUZZ_CHECK(reloaded.has_value());
        FUZZ_CHECK(*reloaded == asSaved(*loaded));
    }
    return 0;
}
