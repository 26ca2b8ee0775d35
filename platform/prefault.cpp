#include "platform/prefault.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace qvx::platform {

void prefault(void *begin, std::size_t bytes)
{
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    // Whole pages inside the range only: a page shared with other data is
    // most likely in place already.
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (from + bytes) & ~(page - 1);
    if (end <= first)
        return;
    // Large pages where the range spans them: on a virtual machine each page
    // first written can cost a trap to the host, a large page one for 512.
    ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
}

} // namespace qvx::platform
