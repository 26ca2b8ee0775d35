#pragma once

#include "bridge/outcome.h"
#include "bridge/report.h"

#include <QByteArrayView>
#include <QtGlobal>
#include <span>

namespace qvx::bridge {

class Link;
class Pacer;

// Flash addresses of the controller as the programming uses them.
namespace FlashMap {
constexpr int BlockSize = 512;
constexpr int ConfigBlock = 0x3E00;
constexpr int LoaderRegion = 0x4000;
} // namespace FlashMap

// How the loader is asked for its status: it depends on the module's output
// and interface.
enum class StatusRequest { I2C, Ps2, Undefined };
// Output 0 (raw) asks as I2C, output 1 (PS/2) as PS/2. A UART module on the
// I2C interface runs the same I2C loader, so it asks as I2C too; no request
// is known for any other module.
StatusRequest statusRequestFor(int output, int interface);

// Moves images between the station and the controller's flash: the
// bridge's own block programming with read-back, the read of blocks, and
// software ISP through the controller's loader. Each transfer holds the
// link's exchange throughout and lets its pacer keep the caller alive
// between data reports. Each operation ends at the first failure; nothing
// is retried. Every wait is bounded by a count of unexpected reports and a
// time per report.
class FlashProgrammer {
public:
    static constexpr int DataReports = 74;     // 7 bytes each per 512-byte block
    static constexpr int ReadBackReports = 64; // 8 bytes each per block
    static constexpr int QueryStrays = 500;    // tolerated before a read-back's acknowledge
    static constexpr int StatusStrays =
        1000; // tolerated before a loader's acknowledge, and after it

    // pacer may be null.
    explicit FlashProgrammer(Pacer *pacer = nullptr) : m_pacer(pacer) {}

    // Writes length bytes from start, block by block, each verified by
    // read-back, then closes with 'E'. The last block is always whole: bytes
    // of it past the end of data go out as 0.
    Outcome BridgeWriteFlash(Link *dev, QByteArrayView data, int bar, int start, int length);
    // Reads whole blocks from start until length bytes are covered, then
    // closes with 'E'. Bytes past the end of destination are dropped.
    Outcome BridgeReadFlash(Link *dev, std::span<quint8> destination, int start, int length);
    // Erases, writes and confirms one 512-byte page after another; the
    // controller must run its loader. Bytes past the end of data go out as 0.
    Outcome IspEraseWriteFlash(Link *dev, QByteArrayView data, int bar, int start, int length,
                               StatusRequest request);
    // The loader's answer after a page erase.
    Outcome WaitIspEraseDone(Link *dev, StatusRequest request);
    // The loader's answer after a page write: ok only when it reports
    // neither error bit; a page it did not confirm is never taken as written.
    Outcome IspWriteStatus(Link *dev, StatusRequest request);

private:
    struct StatusTexts {
        QString writeFail;
        Shown writeFailShown;
        QString error;
        QString timeOut;
    };
    // The acknowledge in front of a read-back block, then its 64 reports.
    Outcome readBlock(Link &dev, quint8 *block);
    void sendBlockData(Link &dev, quint8 command, const quint8 *staging);
    // Asks the loader for its status and waits for the status report.
    Outcome requestStatus(Link *dev, StatusRequest request, const StatusTexts &texts,
                          Report &status);
    void progress(int bar, int percent);

    Pacer *m_pacer;
};

} // namespace qvx::bridge
