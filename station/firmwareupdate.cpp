/*
 * Carries out firmware writes outside a run, each under a named claim on the device. Every write
 * claims first, then lets a scope guard drop the claim on every return. It builds a Writer that
 * loads the image files from the data folders and wires a ProgramImages to the station's log,
 * clock, profile, flash programmer and registers. Touch firmware updates end with a reset and a
 * mutual-sensing check; result-image writes end after the flash write, and autotune writes add a
 * reset.
 */
#include "station/firmwareupdate.h"

#include "bridge/link.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "station/programimages.h"
#include "station/station.h"

#include <QFile>

namespace qvx::station {

namespace {

const QString Ruler = QStringLiteral("================================");

// Lets go of the claim on every way out.
struct ClaimRelease {
    Link *dev;
    ~ClaimRelease()
    {
        if (dev)
            dev->unclaim(QLatin1String(FirmwareWrites::ClaimName));
    }
};

} // namespace

// The image files as they stand now, and their writer.
struct FirmwareWrites::Writer {
    // Images load when the Writer is built, so each write sees the files on disk at that moment;
    // it is built only after the claim, so a refused claim reads no files.
    explicit Writer(FirmwareWrites &w)
        : images(RunImages::load(w.m_station.paths.IspDir, w.m_station.paths.AutotuneDir,
                                 w.m_station.paths.TouchDir, w.m_station.AutotuneFile,
                                 w.m_station.TouchFile)),
          program(w.m_station.log, w.m_station.clock, w.m_station.profile, images,
                  w.m_station.flash, w.m_station.registers)
    {
        // Passes the window's error-box callback on, so the image writers can report per slot.
        program.showDeviceError = w.showDeviceError;
    }
    RunImages images;
    ProgramImages program;
};

bool FirmwareWrites::claim(Link *dev, int slot)
{
    return ClaimDevice(dev, slot, QLatin1String(ClaimName), m_station.log);
}

bool FirmwareWrites::ProcessUpdate(Link *dev, int slot, bool isp)
{
    Station &s = m_station;
    MessageLog &log = s.log;
    // File names are chosen from the profile before anything else, so the log lines and the images
    // loaded below use the current names.
    s.SelectFirmwareFiles();
    log.add(Ruler);
    log.add(QStringLiteral("Update Device[%1] Firmware").arg(slot + 1));
    log.add(Ruler);
    // A module without a device gets nothing.
    if (!dev || !claim(dev, slot))
        return false;
    // Declared only after the claim succeeded, so a refused claim is never released.
    const ClaimRelease release{dev};
    Writer w(*this);
    ProgramImages &writer = w.program;
    if (!writer.CheckFirmwareFiles(slot, isp))
        return false;
    if (isp) {
        log.add(QStringLiteral("1: Write ISP file"));
        if (!writer.WriteIspI2C(dev, slot))
            return false;
        log.add(QStringLiteral("2. Write ") + s.TouchFile);
    }
    if (!writer.WriteFirmwareFile(dev, slot, isp))
        return false;
    s.registers.ResetDevice(dev);
    // The reset result is not checked; the outcome depends on the mutual-sensing status read
    // afterwards.
    return MutualSensingSupported(s.registers, log, s.prompts, dev, [&](const QString &text) {
        if (showDeviceError)
            showDeviceError(slot, text);
    });
}

bool FirmwareWrites::WriteSbjToDevice(Link *dev, bool isp)
{
    Station &s = m_station;
    MessageLog &log = s.log;
    // Both spellings of the extension are result images.
    const QString path = s.prompts.openFile(QStringLiteral("Open"), s.paths.SbjDir,
                                            QStringLiteral("SBJ files (*.sbj *.SBJ)"));
    if (path.isEmpty() || !dev)
        return false;
    // Result images always go through slot 0's claim, and the ISP writes below also use slot 0.
    if (!claim(dev, 0))
        return false;
    const ClaimRelease release{dev};
    if (isp) {
        log.add(QStringLiteral("Write Device[1] SBJ file"));
        log.add(QStringLiteral("1: Write ISP file"));
    } else {
        log.add(QStringLiteral("1. Write SBJ file"));
    }
    // The file is read and checked before the module is touched.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log.add(QStringLiteral("Open ") + path + QStringLiteral(" fail"));
        return false;
    }
    // Reading one byte past the limit detects oversize files: a 16385-byte file yields 16385 bytes
    // and is rejected, while a 16384-byte one passes.
    const QByteArray bytes = file.read(SbjLimit + 1);
    if (file.error() != QFileDevice::NoError) {
        log.add(QStringLiteral("Open ") + path + QStringLiteral(" fail"));
        return false;
    }
    if (bytes.size() > SbjLimit) {
        log.add(path + QStringLiteral(" size is over 16K"));
        return false;
    }
    // The image is zero-padded to 16384 bytes, but only the file's own length is written from
    // address 0.
    QByteArray image(SbjLimit, '\0');
    std::copy(bytes.begin(), bytes.end(), image.begin());
    const int length = int(bytes.size());
    bool written = false;
    // In ISP mode the loader is entered and written and the controller reset, then a 20 ms pause
    // comes before the erase-and-write.
    if (isp) {
        Writer w(*this);
        ProgramImages &writer = w.program;
        if (!writer.WriteIspJump(dev, 0)) {
            log.add(QStringLiteral("Write ISP Jump fial"));
            return false;
        }
        if (!writer.WriteIspI2C(dev, 0)) {
            log.add(QStringLiteral("Write ISP File fial"));
            return false;
        }
        if (!s.registers.ResetDevice(dev)) {
            log.add(QStringLiteral("Reset fail"));
            return false;
        }
        s.clock.sleepMs(SbjPauseMs);
        log.add(QStringLiteral("2. Write SBJ file"));
        written = s.flash.IspEraseWriteFlash(dev, image, ProgressBars::ResultImage, 0, length);
    } else {
        written = s.flash.BridgeWriteFlash(dev, image, ProgressBars::ResultImage, 0, length);
    }
    log.add(written ? QStringLiteral("Write SBJ to buffer success")
                    : QStringLiteral("Write SBJ to buffer fail"));
    return written;
}

bool FirmwareWrites::WriteAutotune(Link *dev, bool isp)
{
    Station &s = m_station;
    MessageLog &log = s.log;
    if (!dev || !claim(dev, 0))
        return false;
    const ClaimRelease release{dev};
    Writer w(*this);
    ProgramImages &writer = w.program;
    constexpr int Bar = ProgressBars::RawData;
    if (isp) {
        log.add(QStringLiteral("Write Autotune"));
        log.add(QStringLiteral("1. Write ISP file"));
        // The jump is tried first; a failed jump skips the loader write.
        if (!writer.WriteIspJump(dev, Bar) || !writer.WriteIspI2C(dev, Bar))
            return false;
        log.add(QStringLiteral("2. Write ") + s.AutotuneFile);
    } else {
        log.add(QStringLiteral("Write ") + s.AutotuneFile);
    }
    s.flash.bars.show(Bar, true);
    const bool written = writer.WriteAutotuneFile(dev, Bar, isp);
    // The bar is hidden before returning whether or not the write worked, and the reset is
    // attempted only after a successful write.
    s.flash.bars.show(Bar, false);
    return written && s.registers.ResetDevice(dev);
}

} // namespace qvx::station
