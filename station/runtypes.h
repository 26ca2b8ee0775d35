#pragma once

#include "moduledata/tuneblock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace qvx::station {

// The test modes in the order of the full variant's mode list.
enum class TestMode { None = -1, FpcTest, SensorTest, BondingTest, ModuleTest, PanelConfig };

// The mode of a full-list index; None outside the list.
constexpr TestMode testModeAt(int index)
{
    return index >= int(TestMode::FpcTest) && index <= int(TestMode::PanelConfig) ? TestMode(index)
                                                                                  : TestMode::None;
}

// What the firmware version check found.
enum class FirmwareCheck { Differs, Unread, Matches };

// The station options and selections of one run, taken once before any
// module is touched.
struct RunOptions {
    TestMode mode = TestMode::None;
    bool enableIsp = true;
    bool tuneFailWrite = false;
    bool verifyBroken = false;
    bool drawAfterTune = false;
    bool operatorVariant = false;
    QString profileName;   // the text of the profile list
    int32_t lotNumber = 0; // of the tune log
};

// One image file of a run as it was found when the run started.
struct ImageFile {
    enum class Problem { None, BadName, NotFound, OpenFailed, TooLarge };

    QString name;
    QString path;     // where it was found; empty when it was not
    QByteArray bytes; // the file as it stands (up to one byte past its limit)
    Problem problem = Problem::None;
    QString nameError; // why the name was refused

    bool usable() const { return problem == Problem::None; }
};

// The files a run writes, read once from the data folders before any module
// is touched: the loader images, the autotune firmware and the touch
// firmware as it stands (the result image holds it unpatched).
struct RunImages {
    static constexpr int LoaderLimit = 512;
    static constexpr int FirmwareLimit = 15360;

    QString AutotuneFile;
    QString TouchFile;
    ImageFile jump;
    ImageFile loader;
    ImageFile autotune;
    ImageFile touch;

    // Reads the four files; what cannot be read is kept as its problem and
    // reported by the step that needs it.
    static RunImages load(const QString &ispDir, const QString &autotuneDir,
                          const QString &touchDir, const QString &autotuneFile,
                          const QString &touchFile);
};

enum class Verdict { None, Pass, NG };

// What one slot's run did and found.
struct RunRecord {
    int slot = -1;
    TestMode mode = TestMode::None;
    QString profileName;
    QStringList steps;    // the numbered step lines, in order
    QStringList messages; // every memo line of the run
    moduledata::TuneBlockA blockA;
    moduledata::TuneBlockB blockB;
    std::optional<bool> tuneCheck;  // CheckTuneData, when it ran
    std::optional<bool> closeCheck; // the close test's counts, when checked
    QString resultImage;            // the result image written, if any
    Verdict verdict = Verdict::None;
    QDateTime start;
    QDateTime end;

    bool passed() const { return verdict == Verdict::Pass; }
};

} // namespace qvx::station
