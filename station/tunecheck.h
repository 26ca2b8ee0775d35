#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "moduledata/countrange.h"
#include "moduledata/tuneblock.h"
#include "station/runtypes.h"

#include <map>
#include <optional>

namespace qvx::platform {
class Clock;
class Prompts;
} // namespace qvx::platform
namespace qvx::profiles {
struct PanelProfile;
} // namespace qvx::profiles

namespace qvx::station {

class MessageLog;
using moduledata::CountRange;
using moduledata::TuneBlockA;
using moduledata::TuneBlockB;

// The count-range files of one run, each read at its first use only.
class CountFiles {
public:
    // The range stored in path; null when the file cannot be read.
    const CountRange *load(const QString &path);

private:
    std::map<QString, std::optional<CountRange>> m_files;
};

// What the tune check reads besides the two blocks.
struct TuneCheckEnv {
    const profiles::PanelProfile &profile;
    CountFiles &countFiles; // the run's count-range files, each read once
    platform::Clock &clock;
    MessageLog &log;
    platform::Prompts &prompts;
    QString countDir;
    QString debugDir;
    TestMode mode = TestMode::None;
    bool operatorVariant = false; // stop at the first group that fails
    QString profileName;          // the text of the profile list
    int32_t lotNumber = 0;        // from TuneLogLotNumber, resolved before the run
};

// Decides PASS (true) or NG for tuned results: header, counts, and in modes
// other than FPC Test offsets, baselines and, for touch panels T2.5, mutual
// baselines. Writes the tune log line unless the header or the count file
// fails. Block B is not examined.
bool CheckTuneData(const TuneBlockA &blockA, const TuneBlockB &blockB, const TuneCheckEnv &env);

// The FPC close test: every X and Y channel, and the K channels unless the keys
// sit on the FPC, must count exactly 5. Memo lines only.
bool CheckCloseTestCounts(const TuneBlockA &blockA, const profiles::PanelProfile &profile,
                          MessageLog &log);

// Appends one line for the module to the day's tune log when the profile asks
// for it; a log that cannot be opened is one memo line.
void AppendTuneLog(bool pass, const TuneBlockA &blockA, const TuneCheckEnv &env);

// The batch number of the tune log: the edit's when `setLotNumber` is ticked
// (throws the integer parse's error for a text that is not a number), else
// the profile's.
int32_t TuneLogLotNumber(int32_t profileLotNumber, bool setLotNumber, const QString &lotNumberText);

// "<name>_MMDD_<lot>.log" in debugDir; the profile name loses its double
// quotes and has every other character a file name cannot hold replaced by '_'.
QString TuneLogPath(const QString &debugDir, const QString &profileName, const QDateTime &time,
                    int32_t lotNumber);

// One tune log line with its CR LF: mode tag, time, result and the p1 count of
// each of `channels` channels, each followed by a blank.
QString TuneLogLine(TestMode mode, const QDateTime &time, bool pass, const TuneBlockA &blockA,
                    int channels);

} // namespace qvx::station
