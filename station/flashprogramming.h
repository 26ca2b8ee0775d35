#pragma once

#include "station/bridgereport.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <span>

namespace qvx {

class BridgeLink;
class MessageLog;
struct PanelProfile;

// Flash addresses of the controller as the programming uses them.
namespace FlashMap {
constexpr int BlockSize = 512;
constexpr int ConfigBlock = 0x3E00;
constexpr int LoaderRegion = 0x4000;
} // namespace FlashMap

// The progress bars a transfer moves: 0 to 3 a slot's own bar, then those
// of the raw-data, result-image and flash-read pages. The window fills in
// what it shows; unset, a transfer shows nothing.
struct ProgressBars {
    static constexpr int RawData = 4;
    static constexpr int ResultImage = 5;
    static constexpr int ReadFlash = 6;

    std::function<void(int bar, int percent)> setPosition;
    std::function<void(int bar, bool shown)> setShown;

    void position(int bar, int percent) const;
    void show(int bar, bool shown) const;
};

// Moves images between the station and the controller's flash: the
// bridge's own block programming with read-back, the read of blocks, and
// software ISP through the controller's loader. Everything runs on the
// window thread under the caller's busy guard, holds the link's exchange
// for the whole transfer and dispatches window events between data
// reports. Each operation returns at once with false and its message at
// the first failure; nothing is retried. Every wait is bounded by a count
// of unexpected reports and a time per report.
class FlashProgrammer {
public:
    static constexpr int DataReports = 74;     // 7 bytes each per 512-byte block
    static constexpr int ReadBackReports = 64; // 8 bytes each per block
    static constexpr int QueryStrays = 500;    // tolerated before a read-back's acknowledge
    static constexpr int StatusStrays =
        1000; // tolerated before a loader's acknowledge, and after it

    // The profile's Output chooses the loader status request.
    FlashProgrammer(MessageLog &log, const PanelProfile &profile);

    ProgressBars bars;

    // Writes length bytes from start, block by block, each verified by
    // read-back, then closes with 'E'. The last block is always whole: bytes
    // of it past the end of data go out as 0.
    bool BridgeWriteFlash(BridgeLink *dev, QByteArrayView data, int bar, int start, int length);
    // Reads whole blocks from start until length bytes are covered, then
    // closes with 'E'. Bytes past the end of destination are dropped.
    bool BridgeReadFlash(BridgeLink *dev, std::span<quint8> destination, int start, int length);
    // Erases, writes and confirms one 512-byte page after another; the
    // controller must run its loader. Bytes past the end of data go out as 0.
    bool IspEraseWriteFlash(BridgeLink *dev, QByteArrayView data, int bar, int start, int length);
    // The loader's answer after a page erase.
    bool WaitIspEraseDone(BridgeLink *dev);
    // The loader's answer after a page write: true only when it reports
    // neither error bit; a page it did not confirm is never taken as written.
    bool IspWriteStatus(BridgeLink *dev);

private:
    struct StatusTexts {
        QString writeFail;
        bool writeFailToRunLog;
        QString error;
        QString timeOut;
    };
    // Waits for the acknowledge in front of a read-back block.
    bool awaitReadBack(BridgeLink &dev);
    // Reads the 64 reports of one block into block.
    bool readBlock(BridgeLink &dev, quint8 *block);
    bool sendStatusRequest(BridgeLink &dev);
    // Asks the loader for its status and waits for the status report.
    bool requestStatus(BridgeLink *dev, const StatusTexts &texts, Report &status);

    MessageLog &m_log;
    const PanelProfile &m_profile;
};

} // namespace qvx
