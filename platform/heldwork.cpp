#include "platform/heldwork.h"

#include <atomic>

namespace qvx::platform {

namespace {
// Reading threads run it too: one load, and nothing more while none is set.
std::atomic<HeldWork> heldWork{nullptr};
} // namespace

void setHeldWork(HeldWork work)
{
    heldWork.store(work, std::memory_order_release);
}

void runHeldWork()
{
    if (const HeldWork work = heldWork.load(std::memory_order_acquire))
        work();
}

} // namespace qvx::platform
