/*
 * Reads and rewrites the version byte of firmware image files for the version window. Both
 * readVersion and setVersion load a whole file through readFile, and readFirmwareHeader decides
 * whether the image carries the tag. setVersion turns the typed text into a byte with versionByte,
 * stores it at FwHeaderAt::Version and replaces the file with writeWholeFile. updateBoth runs
 * setVersion on the autotune image and then on the touch image, and stops at the first Stop. Each
 * failure is reported through m_prompts before the method returns.
 */
#include "profiles/firmwareversion.h"

#include "moduledata/firmwareheader.h"
#include "platform/datafile.h"
#include "platform/numtext.h"
#include "platform/prompts.h"

#include <QFile>

using namespace qvx::platform;
using namespace qvx::moduledata;

namespace qvx::profiles {
namespace {

// Firmware images are a few KiB; anything far larger is not one.
constexpr qint64 MaxImageSize = 16 * 1024 * 1024;

std::optional<QByteArray> readFile(const QString &path)
{
    QFile f(path);
    // An empty path, a file that will not open, or one over MaxImageSize all give nullopt, so
    // readAll never loads an unbounded file.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > MaxImageSize)
        return std::nullopt;
    return f.readAll();
}

} // namespace

std::optional<ImageVersionText> FirmwareVersions::readVersion(const QString &path,
                                                              const QString &shownName)
{
    const auto image = readFile(path);
    if (!image) {
        m_prompts.message(shownName + QStringLiteral(" not found"));
        return std::nullopt;
    }
    ImageVersionText shown;
    if (const auto header = readFirmwareHeader(*image)) {
        shown.version = header->versionText();
        shown.revision = QString::number(header->revision);
    } else {
        m_prompts.message(QStringLiteral("Invalid signature"));
    }
    // A failed header check still returns texts, and they keep the struct's "N/A" defaults.
    return shown;
}

std::optional<uint8_t> FirmwareVersions::versionByte(const QString &text)
{
    int32_t major = 0, minor = 0;
    if (!text.isEmpty()) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        // Without a dot the whole text is the major part, so "3" gives 0x30.
        major = parseInt(dot < 0 ? text : text.left(dot));
        if (dot >= 0)
            minor = parseInt(text.mid(dot + 1));
    }
    if (major < 0 || major > 9 || minor < 0 || minor > 9) {
        m_prompts.message(QStringLiteral("Version number should between 0~9"));
        return std::nullopt;
    }
    // Each part fills one nibble, so "1.2" gives 1*16+2 = 0x12. The 0 to 9 check above keeps a
    // part from spilling into the other nibble.
    return uint8_t(major * 16 + minor);
}

FirmwareVersions::Update FirmwareVersions::setVersion(const QString &path, const QString &shownName,
                                                      const QString &text)
{
    // Opening for writing without truncating tells a file we may change.
    QFile probe(path);
    // ExistingOnly stops open from creating a missing file, and ReadWrite fails on a read-only
    // one, so both cases report "not found".
    if (path.isEmpty() || !probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        m_prompts.message(shownName + QStringLiteral(" not found"));
        return Update::Stop;
    }
    probe.close();
    auto image = readFile(path);
    if (!image) {
        m_prompts.message(shownName + QStringLiteral(" not found"));
        return Update::Stop;
    }
    // The tag is checked before the text is parsed, so an image without the tag gives NoTag even
    // when the typed version is invalid.
    if (!readFirmwareHeader(*image)) {
        m_prompts.message(QStringLiteral("Invalid signature"));
        return Update::NoTag;
    }
    const auto version = versionByte(text);
    if (!version)
        return Update::Stop;
    (*image)[FwHeaderAt::Version] = char(*version);
    const QString error = writeWholeFile(path, *image);
    if (!error.isEmpty()) {
        m_prompts.message(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return Update::Stop;
    }
    return Update::Written;
}

bool FirmwareVersions::updateBoth(const Image &autotune, const QString &autotuneText,
                                  const Image &touch, const QString &touchText)
{
    // A NoTag from the autotune image does not stop the update; the touch image is still tried.
    if (setVersion(autotune.path, autotune.shown, autotuneText) == Update::Stop)
        return false;
    const Update t = setVersion(touch.path, touch.shown, touchText);
    if (t == Update::Stop)
        return false;
    m_prompts.message(QStringLiteral("Update Version Complele"));
    // The completion message appears whenever neither image stopped, and the returned flag depends
    // on the touch image alone.
    return t == Update::NoTag;
}

} // namespace qvx::profiles
