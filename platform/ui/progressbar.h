#pragma once

class QProgressBar;

namespace qvx::platform {

// Moves a progress bar when the value it shows changes. Where the window
// thread is free the bar paints with the window's next update. While an
// operation holds that thread (held), the next update waits for the
// operation's end, so the window paints what changed at once, no more often
// than a screen shows a change (about 30 times a second); a move that came
// too soon is painted once its time has come, by the operation's next
// exchange with a module (or the next move), though no bar moves again.
void moveBar(QProgressBar *bar, int percent, bool held);
// Shows or hides a bar. A bar hidden while a move of it waits for the pace
// paints that move first, so that its last value is seen.
void showBar(QProgressBar *bar, bool shown);

} // namespace qvx::platform
