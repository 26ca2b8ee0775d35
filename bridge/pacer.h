#pragma once

namespace qvx::bridge {

// What a long transfer tells its caller between reports: how far it is, and
// a moment in which the caller may keep its window alive. The bridge layer
// knows nothing of windows; a caller that shows nothing passes none.
class Pacer {
public:
    virtual ~Pacer() = default;
    // A progress bar's position, 0 to 100.
    virtual void progress(int bar, int percent) = 0;
    virtual void showProgress(int bar, bool shown) = 0;
    // Called between data reports.
    virtual void keepAlive() = 0;
};

} // namespace qvx::bridge

namespace qvx::bridge::Bar {
// Progress bars beyond the four slots' own (0 to 3).
constexpr int RawData = 4;
constexpr int ResultImage = 5;
constexpr int ReadFlash = 6;
} // namespace qvx::bridge::Bar
