#pragma once

namespace qvx::platform {

// What the window thread owes its window while an operation holds it and no
// event loop turns: a bar's move the paint pace held back. The window layer
// sets the work; device exchanges run it between reports, so that it is done
// while the operation goes on. The work itself checks which thread runs it.
using HeldWork = void (*)();
void setHeldWork(HeldWork work);
void runHeldWork();

} // namespace qvx::platform
