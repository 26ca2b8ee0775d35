/*
 * Programs and reads module flash over the bridge link, one flash block at a time.
 * BridgeWriteFlash stages each block and sends it as 7-byte data reports between open, start,
 * rewind, arm, program and select commands. It then queries the block back and compares it with
 * what was staged. BridgeReadFlash selects and queries each block into a caller's span.
 * IspEraseWriteFlash erases and writes pages with the ISP commands, reading a status report after
 * each erase and each write through requestStatus. Each operation holds the link's exchange and
 * reports progress through the pacer when one is set.
 */
#include "bridge/flash.h"

#include "bridge/link.h"
#include "bridge/pacer.h"

#include <algorithm>
#include <array>

namespace qvx::bridge {

namespace {

constexpr int UnitSize = 64; // a block address counts 64-byte units
// Block addresses in commands count 64-byte units, so the unit advances by this many per block.
constexpr int UnitsPerBlock = FlashMap::BlockSize / UnitSize;
// Marks the loader region in a command's region byte; there the unit is sent as 0.
constexpr quint8 LoaderFlag = 0x80;
constexpr int StagingSize = 600;
constexpr int PieceSize = 7;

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
    // The count of data bytes at offset, kept between 0 and one block. With 100 bytes left, those
    // 100 are copied and the rest of the block is zeroed; past the end of data the whole block
    // becomes 0.
    const auto from = std::clamp<qsizetype>(data.size() - offset, 0, FlashMap::BlockSize);
    if (from > 0)
        std::copy_n(reinterpret_cast<const quint8 *>(data.data()) + offset, from, staging.begin());
    std::fill(staging.begin() + from, staging.begin() + FlashMap::BlockSize, quint8(0));
}

int percent(qint64 done, qint64 length)
{
    // Callers reach this only inside loops that run while length is positive, so the divisor is
    // never 0.
    return int(std::min<qint64>(100, done * 100 / length));
}

// A bound on a whole wait no shorter than its count of reports at one time-out each.
constexpr int boundFor(int reports)
{
    // For example, readBlock allows QueryStrays, the read-back reports and one more, each at one
    // report time-out.
    return reports * Link::ReportTimeoutMs;
}

} // namespace

StatusRequest statusRequestFor(int output, int interface)
{
    // Raw output asks over I2C and PS/2 over PS/2. UART asks over I2C only when the interface is
    // I2C, and anything else has no known request.
    constexpr int Raw = 0, Ps2 = 1, Uart = 2;
    constexpr int I2CInterface = 0;
    switch (output) {
    case Raw:
        return StatusRequest::I2C;
    case Ps2:
        return StatusRequest::Ps2;
    case Uart:
        return interface == I2CInterface ? StatusRequest::I2C : StatusRequest::Undefined;
    default:
        return StatusRequest::Undefined;
    }
}

void FlashProgrammer::progress(int bar, int value)
{
    // Without a pacer, progress is dropped.
    if (m_pacer)
        m_pacer->progress(bar, value);
}

void FlashProgrammer::sendBlockData(Link &dev, quint8 command, const quint8 *staging)
{
    for (int k = 0; k < DataReports; ++k) {
        Report r = makeReport(command);
        // Report k carries staging bytes 7k to 7k+6 from its byte 2 on.
        std::copy_n(staging + PieceSize * k, PieceSize, r.begin() + 2);
        dev.writeFull(r);
        if (m_pacer)
            m_pacer->keepAlive();
    }
}

Outcome FlashProgrammer::readBlock(Link &dev, quint8 *block)
{
    WaitLimits limits{QueryStrays};
    limits.kind = AnswerKind::Raw;
    // The time bound counts QueryStrays, the read-back reports and one more at one report time-out
    // each. The three texts are for a read failure, an error pattern and a time-out.
    limits.timeoutMs = boundFor(QueryStrays + ReadBackReports + 1);
    return answered(ReadAnswer(dev, block, FlashMap::BlockSize, limits), UsbReadFail,
                    ErrorPatternText, UsbTimeOut);
}

Outcome FlashProgrammer::BridgeWriteFlash(Link *dev, QByteArrayView data, int bar, int start,
                                          int length)
{
    if (!dev)
        return Outcome::failed();
    auto exchange = dev->exchange();
    // The start is turned into 64-byte units and truncated to a byte. The loader region is sent as
    // unit 0 with LoaderFlag.
    quint8 unit = quint8(start / UnitSize);
    quint8 region = 0;
    if (start == FlashMap::LoaderRegion) {
        unit = 0;
        region = LoaderFlag;
    }
    // 'C' is for a start the bridge cannot take from the block address alone.
    const bool sendStart = start != 0 && start != FlashMap::LoaderRegion;
    Staging staging;
    // Staging is refilled with 0xFF after each block, so bytes past the block keep that fill.
    staging.fill(0xFF);
    progress(bar, 0);
    // done counts whole blocks. A last partial block is padded with 0 by stageBlock, and the
    // comparison covers that padding too.
    for (int done = 0; done < length;) {
        stageBlock(data, done, staging);
        done += FlashMap::BlockSize;
        dev->writeFull(makeReport(Cmd::FlashOpen));
        if (sendStart)
            dev->writeFull(
                makeReport(Cmd::FlashStart, {0, quint8(start), quint8(start >> 8), region}));
        dev->writeFull(makeReport(Cmd::FlashRewind));
        sendBlockData(*dev, Cmd::FlashAppend, staging.data());
        progress(bar, percent(done, length));
        // Arm, program and select carry the same unit and region.
        for (quint8 command : {Cmd::FlashArm, Cmd::FlashProgram, Cmd::FlashSelect})
            dev->writeFull(makeReport(command, {0, unit, 0, region}));
        dev->drain();
        dev->writeFull(makeReport(Cmd::FlashQuery));

        std::array<quint8, FlashMap::BlockSize> readBack{};
        if (Outcome read = readBlock(*dev, readBack.data()); !read)
            return read;
        // A mismatch stops the write, leaving later blocks unwritten and sending no reset.
        if (!std::equal(readBack.begin(), readBack.end(), staging.begin()))
            return Outcome::failed(QStringLiteral("Readback verify fail"), Shown::MemoAndRunLog);
        // The unit is a byte and wraps past 255.
        unit = quint8(unit + UnitsPerBlock);
        staging.fill(0xFF);
    }
    // The reset is sent only after every block verified.
    dev->writeFull(makeReport(Cmd::Reset));
    return {};
}

Outcome FlashProgrammer::BridgeReadFlash(Link *dev, std::span<quint8> destination, int start,
                                         int length)
{
    if (!dev)
        return Outcome::failed();
    auto exchange = dev->exchange();
    // The read bar is shown only for reads longer than one block.
    const bool showBar = length > FlashMap::BlockSize;
    if (showBar && m_pacer)
        m_pacer->showProgress(Bar::ReadFlash, true);
    for (int address = start; address < start + length; address += FlashMap::BlockSize) {
        const quint8 region = address == FlashMap::LoaderRegion ? LoaderFlag : 0;
        dev->write(makeReport(Cmd::FlashSelect, {0, quint8(address / UnitSize), 0, region}));
        dev->drain();
        dev->write(makeReport(Cmd::FlashQuery));
        std::array<quint8, FlashMap::BlockSize> block{};
        if (Outcome read = readBlock(*dev, block.data()); !read)
            return read;
        const auto offset = size_t(address - start);
        // The last block may reach past destination, so only what fits is copied. A block starting
        // beyond the span is read and dropped.
        if (offset < destination.size())
            std::copy_n(block.begin(), std::min(block.size(), destination.size() - offset),
                        destination.begin() + qsizetype(offset));
        if (showBar)
            progress(Bar::ReadFlash, percent(address - start + FlashMap::BlockSize, length));
    }
    if (m_pacer)
        m_pacer->showProgress(Bar::ReadFlash, false);
    dev->write(makeReport(Cmd::Reset));
    return {};
}

Outcome FlashProgrammer::IspEraseWriteFlash(Link *dev, QByteArrayView data, int bar, int start,
                                            int length, StatusRequest request)
{
    if (!dev)
        return Outcome::failed();
    auto exchange = dev->exchange();
    Staging staging;
    staging.fill(0xFF);
    progress(bar, 0);
    Outcome out;
    for (int done = 0; done < length;) {
        stageBlock(data, done, staging);
        // The checksum is the plain byte sum of the staged block; its low two bytes go into the
        // write command.
        quint32 sum = 0;
        for (int i = 0; i < FlashMap::BlockSize; ++i)
            sum += staging[size_t(i)];
        const int address = start + done;
        // The page number is the address in blocks, truncated to a byte.
        const auto page = quint8(address / FlashMap::BlockSize);
        if (!dev->writeFull(makeReport(Cmd::IspErasePage, {0, page})))
            return out.fail(
                QString::asprintf("ISP/Erase: Write command fail, Address: 0x%4x", address),
                Shown::MemoAndRunLog);
        // Each sub-outcome's lines join out, so a failure carries both the status text and this
        // line.
        if (!out.add(WaitIspEraseDone(dev, request)))
            return out.fail(QStringLiteral("ISP/Erase: response error"), Shown::MemoAndRunLog);
        if (!dev->writeFull(
                makeReport(Cmd::IspWritePage, {0, page, 0, quint8(sum), quint8(sum >> 8)})))
            return out.fail(QStringLiteral("ISP: Write Flash command Fail"), Shown::MemoAndRunLog);
        // done advances before progress so the bar shows the page just sent.
        done += FlashMap::BlockSize;
        sendBlockData(*dev, Cmd::IspPageData, staging.data());
        progress(bar, percent(done, length));
        if (!out.add(IspWriteStatus(dev, request)))
            return out.fail(QStringLiteral("ISP: Write flash report error"), Shown::MemoAndRunLog);
    }
    return out;
}

Outcome FlashProgrammer::requestStatus(Link *dev, StatusRequest request, const StatusTexts &texts,
                                       Report &status)
{
    if (!dev)
        return Outcome::failed();
    auto exchange = dev->exchange();
    // No request is known for other modules; the bounded wait ends it.
    const Report ask = request == StatusRequest::I2C   ? makeReport(Cmd::IspStatusI2C, {8, 0})
                       : request == StatusRequest::Ps2 ? makeReport(Cmd::IspStatusPs2)
                                                       : makeReport(0x00);
    dev->drain();
    if (!dev->write(ask))
        return Outcome::failed(texts.writeFail, texts.writeFailShown);
    WaitLimits limits{StatusStrays, StatusStrays};
    limits.kind = AnswerKind::Status;
    limits.countsApart = true;
    // The bound allows twice StatusStrays plus two reports, each at one report time-out.
    limits.timeoutMs = boundFor(2 * StatusStrays + 2);
    return answered(ReadAnswer(*dev, status.data(), ReportLength, limits), IspReadFail, texts.error,
                    texts.timeOut);
}

Outcome FlashProgrammer::WaitIspEraseDone(Link *dev, StatusRequest request)
{
    // The erase result bits are not examined: the page write that follows reports its own.
    Report status{};
    // The texts are, in order, the write failure, where it is shown, the status error and the
    // time-out.
    return requestStatus(dev, request,
                         {QStringLiteral("ISP: Write read command fail"), Shown::MemoAndRunLog,
                          QStringLiteral("ISP/Erase: return status fail"),
                          QStringLiteral("ISP/Erase: Read status time out")},
                         status);
}

Outcome FlashProgrammer::IspWriteStatus(Link *dev, StatusRequest request)
{
    Report status{};
    Outcome out = requestStatus(dev, request,
                                {QStringLiteral("Write read command fail"), Shown::Memo,
                                 QStringLiteral("ISP/Write: return status fail"),
                                 QStringLiteral("ISP/Write: Read status time out")},
                                status);
    if (!out)
        return out;
    // Either error bit means the page was not written as sent, whatever bit 4 says.
    const quint8 bits = status[StatusBitsAt];
    // With all three bits clear the write succeeded. Bit 4 alone fails with no detail line.
    if ((bits & (StatusError | StatusTransferError | StatusFlashError)) == 0)
        return out;
    if (bits & StatusTransferError)
        out.note(QStringLiteral("ISP/Write: Interface transfer error"), Shown::MemoAndRunLog);
    if (bits & StatusFlashError)
        out.note(QStringLiteral("ISP/Write: Write Flash error"), Shown::MemoAndRunLog);
    return out.fail();
}

} // namespace qvx::bridge
