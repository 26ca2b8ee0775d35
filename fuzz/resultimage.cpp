// Result images: read as the analysis page lists them, the fields of the two tune
// blocks read through the block accessors, and no index taken from the image
// reaching past its table.

#include "benches/sbjanalysis.h"
#include "fuzz/fuzzing.h"
#include "moduledata/firmwareheader.h"
#include "moduledata/sbjimage.h"
#include "moduledata/tuneblock.h"

#include <stdexcept>

using namespace qvx;
using namespace qvx::moduledata;

namespace {

// The zeros a small firmware leaves in front of the blocks are not part of
// the input: its last 1024 bytes are block B and block A, anything before
// them is the firmware. An input of a whole image or more is the image.
QByteArray imageFrom(const QByteArray &input)
{
    const qsizetype blocks = SbjImage::Size - SbjImage::BlockBAt;
    if (input.size() >= SbjImage::Size)
        return input;
    const qsizetype tail = qMin(input.size(), blocks);
    return input.left(input.size() - tail) + QByteArray(SbjImage::Size - input.size(), '\0') +
           input.right(tail);
}

// Runs `read` and tells whether it refused the index.
template <typename Read> bool refused(Read read)
{
    try {
        read();
        return false;
    } catch (const std::out_of_range &) {
        return true;
    }
}

void checkBlockA(const TuneBlockA &a, const QByteArray &raw)
{
    const auto at = [&](int i) { return uint8_t(raw[i]); };
    FUZZ_CHECK(a.toByteArray() == raw);
    FUZZ_CHECK(a.XCh() == at(TuneAt::XCh) && a.YCh() == at(TuneAt::YCh) &&
               a.KCh() == at(TuneAt::KCh));
    for (int c = 0; c < TuneBlockA::Channels; ++c) {
        FUZZ_CHECK(a.channelByte(c) == at(TuneAt::ChannelBytes + c));
        FUZZ_CHECK(a.kind(c) == channelKind(at(TuneAt::ChannelBytes + c)));
        FUZZ_CHECK(a.p1Byte(c) == at(TuneAt::P1 + c) && a.p1(c) == (at(TuneAt::P1 + c) & 0x1f));
        FUZZ_CHECK(a.p2(c) == at(TuneAt::P2 + c));
        FUZZ_CHECK(a.p3(c) == (at(TuneAt::P3 + 2 * c) << 8 | at(TuneAt::P3 + 2 * c + 1)));
    }
    for (int i = 0; i < TuneBlockA::Crossings; ++i)
        FUZZ_CHECK(a.m3(i) == at(TuneAt::M3 + i));

    // The counts the block gives for itself, as the checks and the tune log
    // take them: a channel or crossing past the tables is refused.
    const int channels = a.XCh() + a.YCh() + a.KCh();
    for (const int c : {channels - 1, channels, TuneBlockA::Channels - 1, TuneBlockA::Channels}) {
        if (c < 0)
            continue;
        const bool outside = c >= TuneBlockA::Channels;
        FUZZ_CHECK(refused([&] { a.p1(c); }) == outside);
        FUZZ_CHECK(refused([&] { a.p2(c); }) == outside);
        FUZZ_CHECK(refused([&] { a.p3(c); }) == outside);
        FUZZ_CHECK(refused([&] { a.kind(c); }) == outside);
    }
    const int crossings = a.XCh() * a.YCh();
    for (const int i : {crossings - 1, crossings, TuneBlockA::Crossings}) {
        if (i >= 0)
            FUZZ_CHECK(refused([&] { a.m3(i); }) == (i >= TuneBlockA::Crossings));
    }
}

void checkBlockB(const TuneBlockB &b, const QByteArray &raw)
{
    FUZZ_CHECK(b.toByteArray() == raw);
    for (int i = 0; i < TuneBlockB::Crossings; ++i) {
        FUZZ_CHECK(b.m1(i) == uint8_t(raw[TuneAt::M1 + i]));
        FUZZ_CHECK(b.m2(i) == uint8_t(raw[TuneAt::M2 + i]));
    }
    FUZZ_CHECK(refused([&] { b.m1(TuneBlockB::Crossings); }));
    FUZZ_CHECK(refused([&] { b.m2(-1); }));
}

void checkListing(const benches::SbjListing &l, const QByteArray &image)
{
    const auto read = ReadSbjImage(image);
    FUZZ_CHECK(read.has_value());
    const TuneBlockA &a = read->blockA;
    const TuneBlockB &b = read->blockB;
    FUZZ_CHECK(l.version ==
               (read->header ? QString::number(read->header->revision) : QStringLiteral("N/A")));
    for (int c = 0; c < TuneBlockA::Channels; ++c) {
        FUZZ_CHECK(l.data.isM2(c) == (a.kind(c) == ChannelKind::M2));
        FUZZ_CHECK(l.data.count(c) == a.p1(c) && l.data.p2(c) == a.p2(c) &&
                   l.data.p3(c) == a.p3(c));
    }
    for (int i = 0; i < TuneBlockA::Crossings; ++i) {
        FUZZ_CHECK(l.data.M3[size_t(i)] == a.m3(i) && l.data.M1[size_t(i)] == b.m1(i) &&
                   l.data.M2[size_t(i)] == b.m2(i));
    }
    // Averaging it alone gives its counts back, each in its own kind.
    const auto avg = benches::CalculateAverage({l.data});
    for (int c = 0; c < TuneBlockA::Channels; ++c) {
        const auto i = size_t(c);
        FUZZ_CHECK((l.data.isM2(c) ? avg.m2[i] : avg.m1[i]) == l.data.count(c));
        FUZZ_CHECK((l.data.isM2(c) ? avg.m1[i] : avg.m2[i]) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image = imageFrom(qvxfuzz::bytes(data, size));

    // The reader takes the file as it stands, of any size, and refuses all
    // but a whole image.
    // The analysis page lists any file of at least a whole image by its first
    // 16384 bytes, with what the image reader finds there.
    const auto listing = benches::ReadSbjListing(image);
    FUZZ_CHECK(listing.has_value() == (image.size() >= SbjImage::Size));
    if (listing)
        checkListing(*listing, image.left(SbjImage::Size));

    const auto read = ReadSbjImage(image);
    FUZZ_CHECK(read.has_value() == (image.size() == SbjImage::Size));
    if (!read)
        return 0;
    FUZZ_CHECK(read->firmware == image.left(SbjImage::FirmwareSize));
    FUZZ_CHECK(read->header.has_value() == readFirmwareHeader(read->firmware).has_value());
    // Written back, the image is the same bytes.
    FUZZ_CHECK(BuildSbjImage(read->firmware, read->blockA, read->blockB) == image);
    checkBlockA(read->blockA, image.mid(SbjImage::BlockAAt, TuneBlockA::Size));
    checkBlockB(read->blockB, image.mid(SbjImage::BlockBAt, TuneBlockB::Size));
    return 0;
}
