// Result-image analysis over 10,000 images: reading their bytes alone, the
// listing and averaging the page does, and the page's own "List all". The
// counter x_read is a round's time over that of reading the bytes alone, and
// grid_MB what the page holds more after listing them (resident memory).
#include "benches/sbjanalysis.h"
#include "benches/ui/tsbjpage.h"
#include "moduledata/sbjimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

using namespace qvx;
using namespace qvx::moduledata;

namespace {

constexpr int Images = 10000;

// A folder of 10,000 images with differing counts, made once.
const QTemporaryDir &imageFolder()
{
    static const auto dir = [] {
        auto d = std::make_unique<QTemporaryDir>();
        QByteArray firmware(SbjImage::FirmwareSize, '\0');
        firmware.replace(FwHeaderAt::Tag, 4, "SBIC");
        for (int i = 0; i < Images; ++i) {
            TuneBlockA a;
            for (int c = 0; c < TuneBlockA::Channels; ++c) {
                a.setP1Byte(c, uint8_t((i + c) & 0x3f));
                a.setChannelByte(c, (i + c) % 3 ? 0 : 0x20);
            }
            QFile f(d->filePath(QString::asprintf("device1_%05d.sbj", i)));
            if (f.open(QIODevice::WriteOnly))
                f.write(BuildSbjImage(firmware, a, TuneBlockB()));
        }
        return d;
    }();
    return *dir;
}

QStringList imagePaths()
{
    QStringList paths;
    const QDir dir(imageFolder().path());
    for (const QString &name : dir.entryList(QDir::Files))
        paths << dir.filePath(name);
    return paths;
}

qint64 readAllImages(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &p : paths) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            total += f.read(SbjImage::Size).size();
    }
    return total;
}

// Seconds to read every image's bytes once, the best of three.
double readFloorSeconds()
{
    static const double floor = [] {
        const QStringList paths = imagePaths();
        qint64 best = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(readAllImages(paths));
            best = std::min(best, t.nsecsElapsed());
        }
        return double(best) / 1e9;
    }();
    return floor;
}

// Resident memory in MB, from /proc.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// The timed rounds' mean over the floor.
void ratioToRead(benchmark::State &state, qint64 timedNs)
{
    if (state.iterations() > 0)
        state.counters["x_read"] =
            double(timedNs) / 1e9 / double(state.iterations()) / readFloorSeconds();
}

// The floor: every image's bytes read once.
void BM_ReadImageBytes(benchmark::State &state)
{
    const QStringList paths = imagePaths();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllImages(paths));
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ReadImageBytes)->Unit(benchmark::kMillisecond);

// Every image read into its record, then the averages of all of them.
void BM_ListAndAverage(benchmark::State &state)
{
    const QStringList paths = imagePaths();
    readFloorSeconds();
    QElapsedTimer timer;
    qint64 timed = 0;
    for (auto _ : state) {
        timer.start();
        QList<benches::SBJ_DATA> list;
        list.reserve(paths.size());
        for (const QString &p : paths) {
            if (auto l = benches::ListSbjFile(p))
                list.append(l->data);
        }
        benchmark::DoNotOptimize(benches::CalculateAverage(list));
        timed += timer.nsecsElapsed();
    }
    ratioToRead(state, timed);
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ListAndAverage)->Unit(benchmark::kMillisecond);

// "List all" and "Calculate Average" on the page, with its grid rows, for a
// 20 x 12 panel; "Clear" between rounds is not timed.
void BM_PageListAllAndAverage(benchmark::State &state)
{
    readFloorSeconds();
    TSBJPage page;
    page.PageShow({imageFolder().path(), QString(), QString()}, 20, 12, 0);
    QElapsedTimer timer;
    qint64 timed = 0;
    double grown = -1;
    for (auto _ : state) {
        const double before = grown < 0 ? residentMB() : 0;
        timer.start();
        page.BtnListAllClick();
        page.BtnGetAverageClick();
        timed += timer.nsecsElapsed();
        state.PauseTiming();
        if (grown < 0)
            grown = residentMB() - before;
        page.BtnClearResultClick();
        state.ResumeTiming();
    }
    ratioToRead(state, timed);
    state.counters["grid_MB"] = std::max(grown, 0.0);
    state.SetItemsProcessed(state.iterations() * Images);
}
BENCHMARK(BM_PageListAllAndAverage)->Unit(benchmark::kMillisecond);

} // namespace
