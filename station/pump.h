#pragma once

namespace qvx::station {

// Dispatches every waiting window event and returns; never waits.
void PumpMessages();

// PumpMessages, but no more often than a screen can show a change (about
// every 12 ms): long device operations call it between reports.
void PumpMessagesAtDisplayRate();

} // namespace qvx::station
