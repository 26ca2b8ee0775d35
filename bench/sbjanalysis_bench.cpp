// Result-image analysis over 10,000 images (157 MB): the floor, reading every
// image's bytes with open and read into one buffer; the listing and averaging
// the analysis code does by itself; and the first "List all" of a freshly
// shown "SBJ Analyze" page, as the operator meets it. The images stay in the
// page cache for the floor and the page alike: both read warm files.
//
// x_cpu and x_wall are a round's CPU and wall time over the floor's, each the
// median of the rounds; grid_MB is what the page holds more after listing
// (resident memory).
#include "benches/sbjanalysis.h"
#include "benches/ui/tsbjpage.h"
#include "moduledata/sbjimage.h"
#include "x11screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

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

// A round's CPU time of the window thread (kernel time included) and wall time.
struct Round {
    double cpu = 0, wall = 0;
};

class RoundTimer {
public:
    RoundTimer() : m_cpu(qvxbench::threadCpuSeconds()) { m_wall.start(); }
    Round stop() const
    {
        return {qvxbench::threadCpuSeconds() - m_cpu, double(m_wall.nsecsElapsed()) / 1e9};
    }

private:
    double m_cpu;
    QElapsedTimer m_wall;
};

Round median(std::vector<Round> rounds)
{
    if (rounds.empty())
        return {};
    const auto mid = [&](double Round::*field) {
        std::vector<double> v;
        for (const Round &r : rounds)
            v.push_back(r.*field);
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {mid(&Round::cpu), mid(&Round::wall)};
}

// Every image read whole with open and read into one buffer: no parsing, no
// allocation, the paths encoded beforehand.
qint64 readAllImages(const std::vector<std::string> &paths)
{
    static char buffer[SbjImage::Size];
    qint64 total = 0;
    for (const std::string &p : paths) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        total += n > 0 ? n : 0;
    }
    benchmark::DoNotOptimize(buffer);
    return total;
}

std::vector<std::string> encodedPaths()
{
    std::vector<std::string> out;
    for (const QString &p : imagePaths())
        out.push_back(QFile::encodeName(p).toStdString());
    return out;
}

// The floor: the median of five rounds of reading every image once.
Round readFloor()
{
    static const Round floor = [] {
        const std::vector<std::string> paths = encodedPaths();
        readAllImages(paths); // into the page cache
        std::vector<Round> rounds;
        for (int i = 0; i < 5; ++i) {
            const RoundTimer t;
            benchmark::DoNotOptimize(readAllImages(paths));
            rounds.push_back(t.stop());
        }
        return median(rounds);
    }();
    return floor;
}

void reportRounds(benchmark::State &state, const std::vector<Round> &rounds)
{
    const Round m = median(rounds), floor = readFloor();
    state.counters["cpu_ms"] = m.cpu * 1e3;
    state.counters["wall_ms"] = m.wall * 1e3;
    if (floor.cpu > 0 && floor.wall > 0) {
        state.counters["x_cpu"] = m.cpu / floor.cpu;
        state.counters["x_wall"] = m.wall / floor.wall;
    }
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

void BM_ReadImageBytes(benchmark::State &state)
{
    const std::vector<std::string> paths = encodedPaths();
    readFloor();
    std::vector<Round> rounds;
    for (auto _ : state) {
        const RoundTimer t;
        benchmark::DoNotOptimize(readAllImages(paths));
        rounds.push_back(t.stop());
    }
    reportRounds(state, rounds);
    state.SetItemsProcessed(state.iterations() * qint64(paths.size()));
}
BENCHMARK(BM_ReadImageBytes)->Unit(benchmark::kMillisecond);

// Every image read into its record, then the averages of all of them.
void BM_ListAndAverage(benchmark::State &state)
{
    const QStringList paths = imagePaths();
    readFloor();
    std::vector<Round> rounds;
    for (auto _ : state) {
        const RoundTimer t;
        QList<benches::SBJ_DATA> list;
        list.reserve(paths.size());
        for (const QString &p : paths) {
            if (auto l = benches::ListSbjFile(p))
                list.append(std::move(l->data));
        }
        benchmark::DoNotOptimize(benches::CalculateAverage(list));
        rounds.push_back(t.stop());
    }
    reportRounds(state, rounds);
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ListAndAverage)->Unit(benchmark::kMillisecond);

// The first "List all" of a page just built and shown for a 20 x 12 panel,
// each round on a new page. Building, showing and closing the page are not
// timed. The allocator's thresholds are held at their start-up values, so
// that memory a former round gave back does not spare a later one the page
// faults the operator's first "List all" meets.
void BM_PageFirstListAll(benchmark::State &state)
{
    readFloor();
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    std::vector<Round> rounds;
    double grown = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<TSBJPage>();
        page->PageShow({imageFolder().path(), QString(), QString()}, 20, 12, 0);
        const double before = residentMB();
        state.ResumeTiming();

        const RoundTimer t;
        page->BtnListAllClick();
        rounds.push_back(t.stop());

        state.PauseTiming();
        if (grown < 0)
            grown = residentMB() - before;
        if (page->SbjRowCount != Images)
            state.SkipWithError("not every image was listed");
        page.reset();
        state.ResumeTiming();
    }
    reportRounds(state, rounds);
    state.counters["grid_MB"] = std::max(grown, 0.0);
    state.SetItemsProcessed(state.iterations() * Images);
}
BENCHMARK(BM_PageFirstListAll)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
