#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace qvx::platform {
class Prompts;
}

namespace qvx::profiles {

// The version and revision texts the version window shows for one image;
// "N/A" for both when the image lacks the tag.
struct ImageVersionText {
    QString version = QStringLiteral("N/A");
    QString revision = QStringLiteral("N/A");
};

// The version window's work on the autotune and the touch firmware images.
class FirmwareVersions {
public:
    struct Image {
        QString name;  // the file name as the profile gives it
        QString path;  // the file found in its folder; empty when there is none
        QString shown; // how messages name it
    };

    explicit FirmwareVersions(platform::Prompts &prompts) : m_prompts(prompts) {}

    // Reads an image and gives its texts; nullopt after the message
    // "<shownName> not found" when it cannot be read. "Invalid signature"
    // is shown for an image without the tag.
    std::optional<ImageVersionText> readVersion(const QString &path, const QString &shownName);

    // The version byte of a typed version: "" is 0.0, "3" is 3.0, "1.2" is
    // 1.2. Throws the conversion error for a part that is no integer; nullopt
    // after "Version number should between 0~9" for a part outside 0 to 9.
    std::optional<uint8_t> versionByte(const QString &text);

    enum class Update { Written, NoTag, Stop };
    // Writes a typed version into an image's version byte. The file is read
    // again, so nothing but that byte changes, and replaced at once. Missing
    // or read-only: "<shownName> not found" and Stop; no tag: "Invalid
    // signature" and NoTag; a version out of range or a failed write: Stop.
    Update setVersion(const QString &path, const QString &shownName, const QString &text);

    // The "Update" button: the autotune image, then the touch image. True
    // when the touch image lacked the tag, whose texts then show "N/A".
    bool updateBoth(const Image &autotune, const QString &autotuneText, const Image &touch,
                    const QString &touchText);

private:
    platform::Prompts &m_prompts;
};

} // namespace qvx::profiles
