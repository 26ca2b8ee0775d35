#include "station/programimages.h"

#include "platform/clock.h"
#include "platform/datafile.h"
#include "profiles/firmwareheader.h"
#include "profiles/panelprofile.h"
#include "station/datapaths.h"
#include "station/firmwarefiles.h"
#include "station/flashprogramming.h"
#include "station/messagelog.h"
#include "station/registercommands.h"

#include <QFile>

namespace qvx {

namespace {

const QString JumpFile = QStringLiteral("isp_jump.bin");
const QString LoaderFile = QStringLiteral("isp_i2c.bin");

// Loader image bytes: version characters and the controller's address.
constexpr int JumpVersionAt[] = {502, 504};
constexpr int LoaderVersionAt[] = {501, 503, 504};
constexpr int LoaderI2CAddressAt = 495;

constexpr quint8 ScanKeep = 0x9F; // byte 54 without its scan bits
constexpr quint8 Scan2 = 0x40;

QChar at(const QByteArray &image, int i)
{
    return QChar::fromLatin1(image[i]);
}

} // namespace

DeviceConfig configBlock(const PanelProfile &profile, bool fpcCloseTest)
{
    DeviceConfig block = BuildDeviceCopy(profile);
    if (fpcCloseTest)
        block[CfgAt::ModeBits] = quint8((block[CfgAt::ModeBits] & ScanKeep) | Scan2);
    return block;
}

ProgramImages::ProgramImages(MessageLog &log, Clock &clock, const PanelProfile &profile,
                             const DataPaths &paths, const QString &autotuneFile,
                             const QString &touchFile, FlashProgrammer &flash,
                             RegisterCommands &registers)
    : m_log(log), m_clock(clock), m_profile(profile), m_paths(paths), m_autotuneFile(autotuneFile),
      m_touchFile(touchFile), m_flash(flash), m_registers(registers)
{
}

void ProgramImages::showError(int slot, const QString &text)
{
    if (showDeviceError)
        showDeviceError(slot, text);
}

std::optional<ProgramImages::Image> ProgramImages::load(const QString &folder, const QString &name,
                                                        int limit, int bufferSize,
                                                        OpenText openText, int slot)
{
    // A stored name never reaches outside its folder.
    if (const QString error = plainFileNameError(name); !error.isEmpty()) {
        m_log.addAndLog(error);
        return std::nullopt;
    }
    const QString path = findDataFile(folder, name);
    if (path.isEmpty()) {
        showError(slot, name + QStringLiteral(" not found"));
        m_log.WriteLog(name + QStringLiteral(" not found"));
        return std::nullopt;
    }
    const QString openFail = QStringLiteral("Open ") + (openText == OpenText::Path ? path : name) +
                             QStringLiteral(" fail");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_log.addAndLog(openFail);
        return std::nullopt;
    }
    // One byte more than the limit tells an oversized file, whatever its size claims.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        m_log.addAndLog(openFail);
        return std::nullopt;
    }
    if (bytes.size() > limit) {
        m_log.addAndLog(name + (limit == LoaderLimit ? QStringLiteral(" size is over 512 byte")
                                                     : QStringLiteral(" size is over 15K")));
        return std::nullopt;
    }
    Image image{QByteArray(bufferSize, '\0'), int(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin());
    return image;
}

bool ProgramImages::write(BridgeLink *dev, const QByteArray &image, int slot, int start, int length,
                          bool isp)
{
    return isp ? m_flash.IspEraseWriteFlash(dev, image, slot, start, length)
               : m_flash.BridgeWriteFlash(dev, image, slot, start, length);
}

void ProgramImages::logRevision(const QString &name, const QByteArray &image)
{
    const auto b = [&](int i) { return quint32(quint8(image[FwHeaderAt::Revision + i])); };
    const auto revision = qint32(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
    m_log.WriteLog(QStringLiteral("%1 ver %2").arg(name).arg(revision));
}

bool ProgramImages::WriteIspJump(BridgeLink *dev, int slot)
{
    const auto image =
        load(m_paths.IspDir, JumpFile, LoaderLimit, LoaderLimit, OpenText::Name, slot);
    if (!image)
        return false;
    m_log.WriteLog(
        QStringLiteral("%1 ver %2.%3")
            .arg(JumpFile, at(image->bytes, JumpVersionAt[0]), at(image->bytes, JumpVersionAt[1])));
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

bool ProgramImages::WriteIspI2C(BridgeLink *dev, int slot)
{
    auto image = load(m_paths.IspDir, LoaderFile, LoaderLimit, LoaderLimit, OpenText::Name, slot);
    if (!image)
        return false;
    m_log.WriteLog(QStringLiteral("%1 ver %2.%3%4")
                       .arg(LoaderFile, at(image->bytes, LoaderVersionAt[0]),
                            at(image->bytes, LoaderVersionAt[1]),
                            at(image->bytes, LoaderVersionAt[2])));
    image->bytes[LoaderI2CAddressAt] = char(m_profile.PanelCfg.I2CAddr());
    if (!m_flash.BridgeWriteFlash(dev, image->bytes, slot, FlashMap::LoaderRegion, image->length)) {
        m_log.addAndLog(QStringLiteral("Write ") + LoaderFile + QStringLiteral(" fail"));
        return false;
    }
    m_log.WriteLog(QStringLiteral("Write ") + LoaderFile + QStringLiteral(" success"));
    return true;
}

bool ProgramImages::resetAndWrite(BridgeLink *dev, int slot, bool isp, const Image &image,
                                  const QString &failText, const QString &doneText)
{
    if (!m_registers.ResetDevice(dev))
        return false;
    m_clock.sleepMs(ResetPauseMs);
    if (!write(dev, image.bytes, slot, 0, image.length, isp)) {
        m_log.addAndLog(failText);
        return false;
    }
    m_log.WriteLog(doneText);
    return true;
}

bool ProgramImages::WriteAutotuneFile(BridgeLink *dev, int slot, bool isp)
{
    const QString name = m_autotuneFile;
    const auto image =
        load(m_paths.AutotuneDir, name, FirmwareLimit, FirmwareBuffer, OpenText::Name, slot);
    if (!image)
        return false;
    logRevision(name, image->bytes);
    return resetAndWrite(dev, slot, isp, *image,
                         QStringLiteral("Write ") + name + QStringLiteral(" to buffer fail"),
                         QStringLiteral("Write ") + name + QStringLiteral(" to buffer sucess"));
}

bool ProgramImages::WriteFirmwareFile(BridgeLink *dev, int slot, bool isp)
{
    const QString name = m_touchFile;
    auto image = load(m_paths.TouchDir, name, FirmwareLimit, FirmwareBuffer, OpenText::Path, slot);
    if (!image)
        return false;
    logRevision(name, image->bytes);
    patchCurveArea(image->bytes, m_profile);
    if (!WriteIspJump(dev, slot))
        return false;
    return resetAndWrite(dev, slot, isp, *image,
                         QStringLiteral("Write ") + name + QStringLiteral(" fail"),
                         QStringLiteral("Write ") + name + QStringLiteral(" success"));
}

bool ProgramImages::WriteConfigToBuffer(BridgeLink *dev, int slot, bool fpcCloseTest, bool isp)
{
    const DeviceConfig block = configBlock(m_profile, fpcCloseTest);
    const QByteArray bytes(reinterpret_cast<const char *>(block.data()), qsizetype(block.size()));
    if (!write(dev, bytes, slot, FlashMap::ConfigBlock, int(bytes.size()), isp)) {
        m_log.addAndLog(QStringLiteral("Write config to buffer fail"));
        return false;
    }
    return true;
}

} // namespace qvx
