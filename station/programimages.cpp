/*
 * Turns the image files a run has loaded into bytes for a module and sends them through the flash
 * programmer. Each writer first passes its file through take, which reports any problem recorded
 * when the file was read and copies the bytes into a zero-filled buffer. Only then is anything
 * patched (the loader's I2C address, the firmware's curve area) and written. The isp flag chooses
 * between erase-and-write through the loader and a plain bridge write, while the jump and loader
 * images always go through the bridge. Failures go to the message log and, when showDeviceError is
 * set, to the slot's error box.
 */
#include "station/programimages.h"

#include "moduledata/firmwareheader.h"
#include "platform/clock.h"
#include "profiles/panelprofile.h"
#include "station/firmwarefiles.h"
#include "station/flashprogramming.h"
#include "station/messagelog.h"
#include "station/registercommands.h"
using namespace qvx::platform;
using namespace qvx::profiles;

namespace qvx::station {

namespace FwHeaderAt = moduledata::FwHeaderAt;

namespace {

// Loader image bytes: version characters and the controller's address.
constexpr int JumpVersionAt[] = {502, 504};
constexpr int LoaderVersionAt[] = {501, 503, 504};
constexpr int LoaderI2CAddressAt = 495;

constexpr quint8 ScanKeep = 0x9F; // byte 54 without its scan bits
constexpr quint8 Scan2 = 0x40;

// Reads one image byte as a Latin-1 character, for the version text logged before a write.
QChar at(const QByteArray &image, int i)
{
    return QChar::fromLatin1(image[i]);
}

} // namespace

DeviceConfig configBlock(const PanelProfile &profile, bool fpcCloseTest)
{
    DeviceConfig block = BuildDeviceCopy(profile);
    // Keeps the byte's other bits and forces Scan2: a ModeBits byte of 0xFF becomes (0xFF & 0x9F)
    // | 0x40 = 0xDF.
    if (fpcCloseTest)
        block[CfgAt::ModeBits] = quint8((block[CfgAt::ModeBits] & ScanKeep) | Scan2);
    return block;
}

ProgramImages::ProgramImages(MessageLog &log, Clock &clock, const PanelProfile &profile,
                             const RunImages &images, FlashProgrammer &flash,
                             RegisterCommands &registers)
    : m_log(log), m_clock(clock), m_profile(profile), m_images(images), m_flash(flash),
      m_registers(registers)
{
}

void ProgramImages::showError(int slot, const QString &text)
{
    // Does nothing while showDeviceError is unset, so the writers also run with no window wired.
    if (showDeviceError)
        showDeviceError(slot, text);
}

std::optional<ProgramImages::Image> ProgramImages::take(const ImageFile &file, int limit,
                                                        int bufferSize, OpenText openText, int slot,
                                                        int patchedUpTo)
{
    const QString &name = file.name;
    // Problems found when the run read the file end the writer here, before any byte is sent. Only
    // a missing file reaches the slot's error box; the other problems are logged through
    // addAndLog.
    switch (file.problem) {
    case ImageFile::Problem::BadName:
        m_log.addAndLog(file.nameError);
        return std::nullopt;
    case ImageFile::Problem::NotFound:
        showError(slot, name + QStringLiteral(" not found"));
        m_log.WriteLog(name + QStringLiteral(" not found"));
        return std::nullopt;
    case ImageFile::Problem::OpenFailed:
        // OpenText picks the text: the touch firmware is named by its full path, the other images
        // by their name.
        m_log.addAndLog(QStringLiteral("Open ") + (openText == OpenText::Path ? file.path : name) +
                        QStringLiteral(" fail"));
        return std::nullopt;
    case ImageFile::Problem::TooLarge:
        // The size text follows the limit passed in: LoaderLimit gives the 512-byte text, and any
        // other limit gives the 15K text.
        m_log.addAndLog(name + (limit == LoaderLimit ? QStringLiteral(" size is over 512 byte")
                                                     : QStringLiteral(" size is over 15K")));
        return std::nullopt;
    case ImageFile::Problem::None:
        break;
    }
    // The loader is taken with patchedUpTo 496 (its address byte 495 plus one). So a 400-byte
    // loader file is refused here rather than having its address byte land past the length that is
    // written.
    if (file.bytes.size() < patchedUpTo) {
        const QString text =
            QStringLiteral("%1 holds %2 bytes, fewer than the %3 the station writes into")
                .arg(name)
                .arg(file.bytes.size())
                .arg(patchedUpTo);
        m_log.addAndLog(text);
        showError(slot, text);
        return std::nullopt;
    }
    // The buffer is bufferSize zero bytes with the file copied to its start. length keeps the
    // file's own size, and the writers send only that many bytes.
    Image image{QByteArray(bufferSize, '\0'), int(file.bytes.size())};
    std::copy(file.bytes.begin(), file.bytes.end(), image.bytes.begin());
    return image;
}

bool ProgramImages::write(Link *dev, const QByteArray &image, int slot, int start, int length,
                          bool isp)
{
    return isp ? m_flash.IspEraseWriteFlash(dev, image, slot, start, length)
               : m_flash.BridgeWriteFlash(dev, image, slot, start, length);
}

void ProgramImages::logRevision(const QString &name, const QByteArray &image)
{
    m_log.WriteLog(
        QStringLiteral("%1 ver %2").arg(name).arg(moduledata::readFirmwareRevision(image)));
}

bool ProgramImages::WriteIspJump(Link *dev, int slot)
{
    const QString &JumpFile = m_images.jump.name;
    const auto image = take(m_images.jump, LoaderLimit, LoaderLimit, OpenText::Name, slot);
    if (!image)
        return false;
    m_log.WriteLog(
        QStringLiteral("%1 ver %2.%3")
            .arg(JumpFile, at(image->bytes, JumpVersionAt[0]), at(image->bytes, JumpVersionAt[1])));
    // The jump image always goes through the bridge at 0, whatever isp is elsewhere. It is the
    // first write of WriteFirmwareFile, so its failure is shown as a possible panel connection
    // fault.
    if (!m_flash.BridgeWriteFlash(dev, image->bytes, slot, 0, image->length)) {
        m_log.add(QStringLiteral("Write ") + JumpFile + QStringLiteral(" fail"));
        m_log.WriteLog(QStringLiteral("Write ") + JumpFile +
                       QStringLiteral(" fail, panel may connect fail"));
        showError(slot, QStringLiteral("Panel may connect fail"));
        return false;
    }
    m_log.WriteLog(QStringLiteral("Write ") + JumpFile + QStringLiteral(" success"));
    return true;
}

bool ProgramImages::WriteIspI2C(Link *dev, int slot)
{
    const QString &LoaderFile = m_images.loader.name;
    auto image = take(m_images.loader, LoaderLimit, LoaderLimit, OpenText::Name, slot,
                      LoaderI2CAddressAt + 1);
    if (!image)
        return false;
    m_log.WriteLog(QStringLiteral("%1 ver %2.%3%4")
                       .arg(LoaderFile, at(image->bytes, LoaderVersionAt[0]),
                            at(image->bytes, LoaderVersionAt[1]),
                            at(image->bytes, LoaderVersionAt[2])));
    // The profile's I2C address goes into this copy of the loader before sending. The loaded file
    // bytes stay unchanged for the next take.
    image->bytes[LoaderI2CAddressAt] = char(m_profile.PanelCfg.I2CAddr());
    if (!m_flash.BridgeWriteFlash(dev, image->bytes, slot, FlashMap::LoaderRegion, image->length)) {
        m_log.addAndLog(QStringLiteral("Write ") + LoaderFile + QStringLiteral(" fail"));
        return false;
    }
    m_log.WriteLog(QStringLiteral("Write ") + LoaderFile + QStringLiteral(" success"));
    return true;
}

bool ProgramImages::resetAndWrite(Link *dev, int slot, bool isp, const Image &image,
                                  const QString &failText, const QString &doneText)
{
    // A failed reset returns with no message of its own here, because
    // RegisterCommands::ResetDevice has already passed the outcome to the log.
    if (!m_registers.ResetDevice(dev))
        return false;
    // Waits ResetPauseMs (20 ms) between the reset and the first flash write.
    m_clock.sleepMs(ResetPauseMs);
    if (!write(dev, image.bytes, slot, 0, image.length, isp)) {
        m_log.addAndLog(failText);
        return false;
    }
    m_log.WriteLog(doneText);
    return true;
}

bool ProgramImages::WriteAutotuneFile(Link *dev, int slot, bool isp)
{
    const QString &name = m_images.autotune.name;
    // No patchedUpTo here: nothing is written into the autotune image, so any length the file
    // problem check let through is taken.
    const auto image = take(m_images.autotune, FirmwareLimit, FirmwareBuffer, OpenText::Name, slot);
    if (!image)
        return false;
    logRevision(name, image->bytes);
    return resetAndWrite(dev, slot, isp, *image,
                         QStringLiteral("Write ") + name + QStringLiteral(" to buffer fail"),
                         QStringLiteral("Write ") + name + QStringLiteral(" to buffer sucess"));
}

bool ProgramImages::WriteFirmwareFile(Link *dev, int slot, bool isp)
{
    const QString &name = m_images.touch.name;
    // CurveAreaEnd as patchedUpTo refuses a file shorter than the curve area, since patchCurveArea
    // writes below that byte.
    auto image =
        take(m_images.touch, FirmwareLimit, FirmwareBuffer, OpenText::Path, slot, CurveAreaEnd);
    if (!image)
        return false;
    logRevision(name, image->bytes);
    // Order matters: the file is checked and patched before anything is sent, so a bad file stops
    // the writer before the jump image goes out. The jump image is then written before the reset
    // and the firmware write.
    patchCurveArea(image->bytes, m_profile);
    if (!WriteIspJump(dev, slot))
        return false;
    return resetAndWrite(dev, slot, isp, *image,
                         QStringLiteral("Write ") + name + QStringLiteral(" fail"),
                         QStringLiteral("Write ") + name + QStringLiteral(" success"));
}

bool ProgramImages::CheckFirmwareFiles(int slot, bool isp)
{
    // The checks short-circuit in the order loader, touch, jump, so only the first bad file is
    // reported. They use the same limits, buffers and patchedUpTo as the writers, so a file fails
    // here as it would there.
    if (isp && !take(m_images.loader, LoaderLimit, LoaderLimit, OpenText::Name, slot,
                     LoaderI2CAddressAt + 1))
        return false;
    return take(m_images.touch, FirmwareLimit, FirmwareBuffer, OpenText::Path, slot,
                CurveAreaEnd) &&
           take(m_images.jump, LoaderLimit, LoaderLimit, OpenText::Name, slot);
}

bool ProgramImages::WriteConfigToBuffer(Link *dev, int slot, bool fpcCloseTest, bool isp)
{
    const DeviceConfig block = configBlock(m_profile, fpcCloseTest);
    // The block's bytes are copied into a QByteArray of the same size, because the flash writers
    // take a QByteArray.
    const QByteArray bytes(reinterpret_cast<const char *>(block.data()), qsizetype(block.size()));
    if (!write(dev, bytes, slot, FlashMap::ConfigBlock, int(bytes.size()), isp)) {
        m_log.addAndLog(QStringLiteral("Write config to buffer fail"));
        return false;
    }
    return true;
}

} // namespace qvx::station
