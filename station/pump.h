#pragma once

namespace qvx::station {

// Dispatches every waiting window event and returns; never waits. Long
// device operations call it between reports.
void PumpMessages();

} // namespace qvx::station
