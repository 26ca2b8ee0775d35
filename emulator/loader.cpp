/*
 * Emulates the ISP loader's page programming over ModuleMemory's flash. erasePage fills one
 * main-flash page with 0xFF; beginPage opens a page with its expected 16-bit sum; pageData gathers
 * 7-byte chunks and closes the page after the 74th. finishPage checks length, sum, page range and
 * erased state before copying 512 bytes. statusReport closes a page still open and reports the
 * last result, which lasts until the next step or reset.
 */
#include "emulator/loader.h"

#include "emulator/imagesignatures.h"

#include <algorithm>

namespace qvx::emulator {

namespace {
constexpr int StatusLength = 8;
}

quint8 Loader::address() const
{
    // Read from the loader image in flash, so erased flash gives 0xFF.
    return m_memory.flash[size_t(ModuleMemory::LoaderRegion + LoaderI2CAddressAt)];
}

void Loader::reset()
{
    m_writing = false;
    m_page = 0;
    m_data.clear();
    m_status = 0;
}

void Loader::erasePage(quint8 page)
{
    m_writing = false;
    m_page = page;
    // The loader never erases itself: only main flash has pages.
    if (page >= Pages) {
        // Page 32 and up (0x4000 / 512) would reach the loader region.
        m_status = Failed | FlashWriteError;
        return;
    }
    std::fill_n(m_memory.flash.begin() + page * PageSize, PageSize, quint8(0xFF));
    m_status = 0;
}

void Loader::beginPage(quint8 page, quint16 sum)
{
    m_writing = true;
    m_page = page;
    m_sum = sum;
    m_data.clear();
}

void Loader::pageData(const quint8 *seven)
{
    if (!m_writing)
        return;
    m_data.append(reinterpret_cast<const char *>(seven), 7);
    // 74 chunks make 518 bytes; only the first 512 are checked and copied.
    if (m_data.size() >= DataReports * 7)
        finishPage();
}

void Loader::finishPage()
{
    m_writing = false;
    // Only a page closed early by statusReport can be short.
    if (m_data.size() < PageSize) {
        m_status = Failed | TransferError;
        return;
    }
    quint32 sum = 0;
    for (int i = 0; i < PageSize; ++i)
        sum += quint8(m_data[i]);
    // The byte sum is cut to 16 bits: 512 bytes of 0xFF sum to 0x1FE00, compared as 0xFE00.
    if (quint16(sum) != m_sum) {
        m_status = Failed | TransferError;
        return;
    }
    if (m_page >= Pages) {
        m_status = Failed | FlashWriteError;
        return;
    }
    // Flash is written only where it was erased.
    auto page = m_memory.flash.begin() + m_page * PageSize;
    // A page written once must be erased again before it can take new data.
    if (!std::all_of(page, page + PageSize, [](quint8 b) { return b == 0xFF; })) {
        m_status = Failed | FlashWriteError;
        return;
    }
    std::copy_n(m_data.constData(), PageSize, page);
    m_status = 0;
}

QByteArray Loader::statusReport()
{
    if (m_writing)
        finishPage();
    QByteArray report(StatusLength, '\0');
    report[0] = char(StatusKind);
    report[1] = char(m_page);
    report[2] = char(m_status);
    return report;
}

} // namespace qvx::emulator
