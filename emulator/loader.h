#pragma once

#include "emulator/modulememory.h"

#include <QByteArray>

namespace qvx::emulator {

// The ISP loader the controller runs in loader mode: it erases and writes
// 512-byte pages of main flash and reports each step in a status report.
class Loader {
public:
    static constexpr int PageSize = 512;
    static constexpr int DataReports = 74; // 7 bytes each; the first 512 count
    static constexpr int Pages = ModuleMemory::MainFlashSize / PageSize;

    // Status bits of the third byte of the status report.
    static constexpr quint8 FlashWriteError = 0x01;
    static constexpr quint8 TransferError = 0x02;
    static constexpr quint8 Failed = 0x10;
    static constexpr quint8 StatusKind = 0x8F;

    explicit Loader(ModuleMemory &memory) : m_memory(memory) {}

    // The 7-bit I2C address it listens on, as its image carries it.
    quint8 address() const;
    // A restart forgets the page in progress and the last result.
    void reset();

    void erasePage(quint8 page);              // 0x80
    void beginPage(quint8 page, quint16 sum); // 0x82
    void pageData(const quint8 *seven);       // 0x81
    // 8F, page, status bits, then zeros. A page still short of data ends here.
    QByteArray statusReport();

private:
    void finishPage();

    ModuleMemory &m_memory;
    bool m_writing = false;
    quint8 m_page = 0;
    quint16 m_sum = 0;
    QByteArray m_data;
    quint8 m_status = 0;
};

} // namespace qvx::emulator
