#pragma once

#include <cstddef>

namespace qvx::platform {

// Faults in the pages of memory about to be written, in one call: written
// one by one, fresh pages cost a page fault each, which on a busy or virtual
// machine outweighs the writing. Whole large pages inside the range are
// asked for as such. Memory already in place is left as it is;
// where the system cannot, nothing happens and the writes fault as before.
void prefault(void *begin, std::size_t bytes);

} // namespace qvx::platform
