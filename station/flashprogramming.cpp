#include "station/flashprogramming.h"

#include "profiles/panelprofile.h"
#include "station/bridgelink.h"
#include "station/messagelog.h"
#include "station/pump.h"

#include <algorithm>
#include <array>

namespace qvx {

namespace {

constexpr int UnitSize = 64; // a block address counts 64-byte units
constexpr int UnitsPerBlock = FlashMap::BlockSize / UnitSize;
constexpr quint8 LoaderFlag = 0x80;
constexpr int StagingSize = 600;
constexpr int PieceSize = 7;
constexpr int ReadBackPiece = 8;

// Loader status report: 8F, page, result bits.
constexpr int StatusBitsAt = 3;
constexpr quint8 StatusError = 0x10;
constexpr quint8 StatusTransferError = 0x02;
constexpr quint8 StatusFlashError = 0x01;

const QString UsbTimeOut = QStringLiteral("USB Read Time out");
const QString UsbReadFail = QStringLiteral("USB Read fail");
const QString IspReadFail = QStringLiteral("ISP: Read flash data fail");

using Staging = std::array<quint8, StagingSize>;

// One block of data from offset into the front of staging; bytes past the
// end of data are 0, the rest of staging keeps its fill.
void stageBlock(QByteArrayView data, int offset, Staging &staging)
{
    const auto from = std::clamp<qsizetype>(data.size() - offset, 0, FlashMap::BlockSize);
    if (from > 0)
        std::copy_n(reinterpret_cast<const quint8 *>(data.data()) + offset, from, staging.begin());
    std::fill(staging.begin() + from, staging.begin() + FlashMap::BlockSize, quint8(0));
}

// The 74 data reports of a staged block; the window stays alive between them.
void sendBlockData(BridgeLink &dev, quint8 command, const Staging &staging)
{
    for (int k = 0; k < FlashProgrammer::DataReports; ++k) {
        Report r = makeReport(command);
        std::copy_n(staging.begin() + PieceSize * k, PieceSize, r.begin() + 2);
        dev.writeFull(r);
        PumpMessages();
    }
}

int percent(qint64 done, qint64 length)
{
    return int(std::min<qint64>(100, done * 100 / length));
}

} // namespace

void ProgressBars::position(int bar, int value) const
{
    if (setPosition)
        setPosition(bar, value);
}

void ProgressBars::show(int bar, bool shown) const
{
    if (setShown)
        setShown(bar, shown);
}

FlashProgrammer::FlashProgrammer(MessageLog &log, const PanelProfile &profile)
    : m_log(log), m_profile(profile)
{
}

bool FlashProgrammer::awaitReadBack(BridgeLink &dev)
{
    int strays = 0;
    Report r;
    for (;;) {
        switch (dev.read(r)) {
        case ReadStatus::Failed:
            m_log.addAndLog(UsbReadFail);
            return false;
        case ReadStatus::TimedOut:
            m_log.addAndLog(UsbTimeOut);
            return false;
        case ReadStatus::Ok:
            break;
        }
        switch (CheckReportMarker(r)) {
        case MarkerAck:
            return true;
        case MarkerError:
            m_log.addAndLog(ErrorPatternText);
            return false;
        default:
            if (++strays > QueryStrays) {
                m_log.addAndLog(UsbTimeOut);
                return false;
            }
        }
    }
}

bool FlashProgrammer::readBlock(BridgeLink &dev, quint8 *block)
{
    Report r;
    for (int k = 0; k < ReadBackReports; ++k) {
        const ReadStatus status = dev.read(r);
        if (status != ReadStatus::Ok) {
            m_log.addAndLog(status == ReadStatus::Failed ? UsbReadFail : UsbTimeOut);
            return false;
        }
        std::copy_n(r.begin() + 1, ReadBackPiece, block + ReadBackPiece * k);
    }
    return true;
}

bool FlashProgrammer::BridgeWriteFlash(BridgeLink *dev, QByteArrayView data, int bar, int start,
                                       int length)
{
    if (!dev)
        return false;
    auto exchange = dev->exchange();
    quint8 unit = quint8(start / UnitSize);
    quint8 region = 0;
    if (start == FlashMap::LoaderRegion) {
        unit = 0;
        region = LoaderFlag;
    }
    // 'C' is for a start the bridge cannot take from the block address alone.
    const bool sendStart = start != 0 && start != FlashMap::LoaderRegion;
    Staging staging;
    staging.fill(0xFF);
    bars.position(bar, 0);
    for (int done = 0; done < length;) {
        stageBlock(data, done, staging);
        done += FlashMap::BlockSize;
        dev->writeFull(makeReport(Cmd::FlashOpen));
        if (sendStart)
            dev->writeFull(
                makeReport(Cmd::FlashStart, {0, quint8(start), quint8(start >> 8), region}));
        dev->writeFull(makeReport(Cmd::FlashRewind));
        sendBlockData(*dev, Cmd::FlashAppend, staging);
        bars.position(bar, percent(done, length));
        for (quint8 command : {Cmd::FlashArm, Cmd::FlashProgram, Cmd::FlashSelect})
            dev->writeFull(makeReport(command, {0, unit, 0, region}));
        dev->writeFull(makeReport(Cmd::FlashQuery));

        std::array<quint8, FlashMap::BlockSize> readBack{};
        if (!awaitReadBack(*dev) || !readBlock(*dev, readBack.data()))
            return false;
        if (!std::equal(readBack.begin(), readBack.end(), staging.begin())) {
            m_log.addAndLog(QStringLiteral("Readback verify fail"));
            return false;
        }
        unit = quint8(unit + UnitsPerBlock);
        staging.fill(0xFF);
    }
    dev->writeFull(makeReport(Cmd::Reset));
    return true;
}

bool FlashProgrammer::BridgeReadFlash(BridgeLink *dev, std::span<quint8> destination, int start,
                                      int length)
{
    if (!dev)
        return false;
    auto exchange = dev->exchange();
    const bool showBar = length > FlashMap::BlockSize;
    if (showBar)
        bars.show(ProgressBars::ReadFlash, true);
    for (int address = start; address < start + length; address += FlashMap::BlockSize) {
        const quint8 region = address == FlashMap::LoaderRegion ? LoaderFlag : 0;
        dev->write(makeReport(Cmd::FlashSelect, {0, quint8(address / UnitSize), 0, region}));
        dev->write(makeReport(Cmd::FlashQuery));
        std::array<quint8, FlashMap::BlockSize> block{};
        if (!awaitReadBack(*dev) || !readBlock(*dev, block.data()))
            return false;
        const auto offset = size_t(address - start);
        if (offset < destination.size())
            std::copy_n(block.begin(), std::min(block.size(), destination.size() - offset),
                        destination.begin() + qsizetype(offset));
        if (showBar)
            bars.position(ProgressBars::ReadFlash,
                          percent(address - start + FlashMap::BlockSize, length));
    }
    bars.show(ProgressBars::ReadFlash, false);
    dev->write(makeReport(Cmd::Reset));
    return true;
}

bool FlashProgrammer::IspEraseWriteFlash(BridgeLink *dev, QByteArrayView data, int bar, int start,
                                         int length)
{
    if (!dev)
        return false;
    auto exchange = dev->exchange();
    Staging staging;
    staging.fill(0xFF);
    bars.position(bar, 0);
    for (int done = 0; done < length;) {
        stageBlock(data, done, staging);
        quint32 sum = 0;
        for (int i = 0; i < FlashMap::BlockSize; ++i)
            sum += staging[size_t(i)];
        const int address = start + done;
        const auto page = quint8(address / FlashMap::BlockSize);
        if (!dev->writeFull(makeReport(Cmd::IspErasePage, {0, page}))) {
            m_log.addAndLog(
                QString::asprintf("ISP/Erase: Write command fail, Address: 0x%4x", address));
            return false;
        }
        if (!WaitIspEraseDone(dev)) {
            m_log.addAndLog(QStringLiteral("ISP/Erase: response error"));
            return false;
        }
        if (!dev->writeFull(
                makeReport(Cmd::IspWritePage, {0, page, 0, quint8(sum), quint8(sum >> 8)}))) {
            m_log.addAndLog(QStringLiteral("ISP: Write Flash command Fail"));
            return false;
        }
        done += FlashMap::BlockSize;
        sendBlockData(*dev, Cmd::IspPageData, staging);
        bars.position(bar, percent(done, length));
        if (!IspWriteStatus(dev)) {
            m_log.addAndLog(QStringLiteral("ISP: Write flash report error"));
            return false;
        }
    }
    return true;
}

bool FlashProgrammer::sendStatusRequest(BridgeLink &dev)
{
    switch (m_profile.DeviceCfg.Output) {
    case 0:
        return dev.write(makeReport(Cmd::IspStatusI2C, {8, 0}));
    case 1:
        return dev.write(makeReport(Cmd::IspStatusPs2));
    default:
        // No request is defined for other outputs; the bounded wait ends it.
        return dev.write(makeReport(0x00));
    }
}

bool FlashProgrammer::requestStatus(BridgeLink *dev, const StatusTexts &texts, Report &status)
{
    if (!dev)
        return false;
    auto exchange = dev->exchange();
    if (!sendStatusRequest(*dev)) {
        texts.writeFailToRunLog ? m_log.addAndLog(texts.writeFail) : m_log.add(texts.writeFail);
        return false;
    }
    bool acked = false;
    int strays = 0;
    for (;;) {
        switch (dev->read(status)) {
        case ReadStatus::Failed:
            m_log.addAndLog(IspReadFail);
            return false;
        case ReadStatus::TimedOut:
            m_log.addAndLog(texts.timeOut);
            return false;
        case ReadStatus::Ok:
            break;
        }
        const int marker = CheckReportMarker(status);
        if (!acked && marker == MarkerError) {
            m_log.addAndLog(texts.error);
            return false;
        }
        if (!acked && marker == MarkerAck) {
            acked = true;
            strays = 0; // the wait after the acknowledge has a bound of its own
            continue;
        }
        if (acked && marker == MarkerOther && status[1] == ReplyKind::IspStatus)
            return true;
        if (++strays > StatusStrays) {
            m_log.addAndLog(texts.timeOut);
            return false;
        }
    }
}

bool FlashProgrammer::WaitIspEraseDone(BridgeLink *dev)
{
    // The erase result bits are not examined: the page write that follows reports its own.
    Report status;
    return requestStatus(dev,
                         {QStringLiteral("ISP: Write read command fail"), true,
                          QStringLiteral("ISP/Erase: return status fail"),
                          QStringLiteral("ISP/Erase: Read status time out")},
                         status);
}

bool FlashProgrammer::IspWriteStatus(BridgeLink *dev)
{
    Report status;
    if (!requestStatus(dev,
                       {QStringLiteral("Write read command fail"), false,
                        QStringLiteral("ISP/Write: return status fail"),
                        QStringLiteral("ISP/Write: Read status time out")},
                       status))
        return false;
    // Either error bit means the page was not written as sent, whatever bit 4 says.
    const quint8 bits = status[StatusBitsAt];
    if ((bits & (StatusError | StatusTransferError | StatusFlashError)) == 0)
        return true;
    if (bits & StatusTransferError)
        m_log.addAndLog(QStringLiteral("ISP/Write: Interface transfer error"));
    if (bits & StatusFlashError)
        m_log.addAndLog(QStringLiteral("ISP/Write: Write Flash error"));
    return false;
}

} // namespace qvx
