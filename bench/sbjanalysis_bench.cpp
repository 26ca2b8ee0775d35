// Result-image analysis over 10,000 images: reading their bytes alone, the
// listing and averaging the page does, and the page's own "List all".
#include "benches/sbjanalysis.h"
#include "benches/ui/tsbjpage.h"
#include "moduledata/sbjimage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

// The floor: every image's bytes read once.
void BM_ReadImageBytes(benchmark::State &state)
{
    const QStringList paths = imagePaths();
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString &p : paths) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                total += f.read(SbjImage::Size).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ReadImageBytes)->Unit(benchmark::kMillisecond);

// Every image read into its record, then the averages of all of them.
void BM_ListAndAverage(benchmark::State &state)
{
    const QStringList paths = imagePaths();
    for (auto _ : state) {
        QList<benches::SBJ_DATA> list;
        list.reserve(paths.size());
        for (const QString &p : paths) {
            if (auto l = benches::ListSbjFile(p))
                list.append(l->data);
        }
        benchmark::DoNotOptimize(benches::CalculateAverage(list));
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ListAndAverage)->Unit(benchmark::kMillisecond);

// "List all" and "Calculate Average" on the page, with its grid rows, for a
// 20 x 12 panel; "Clear" between rounds is not timed.
void BM_PageListAllAndAverage(benchmark::State &state)
{
    TSBJPage page;
    page.PageShow({imageFolder().path(), QString(), QString()}, 20, 12, 0);
    for (auto _ : state) {
        page.BtnListAllClick();
        page.BtnGetAverageClick();
        state.PauseTiming();
        page.BtnClearResultClick();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Images);
}
BENCHMARK(BM_PageListAllAndAverage)->Unit(benchmark::kMillisecond);

} // namespace
