/*
 * Reads a HID report descriptor item by item, keeping the current Report Size, Report Count and
 * Report ID globals (saved and restored by Push and Pop), and adds up the bits of every Output
 * main item under its report ID. The longest total, rounded up to whole bytes with one byte added
 * for the report ID, becomes the output length. usableReportLayout then refuses a length above the
 * full-speed limit and gives a descriptor with no output items the bridge length.
 */
#include "platform/hid/hidreportdescriptor.h"

#include <QMap>
#include <QVector>
#include <limits>

namespace qvx::platform {

namespace {
// The item type sits in bits 2 and 3 of the prefix byte and the tag in its top four bits.
constexpr int MainItem = 0;
constexpr int GlobalItem = 1;
constexpr int OutputTag = 0x9; // main
enum GlobalTag { ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };
constexpr qint64 BridgeReportLength = 9;

struct Globals {
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    quint32 reportId = 0;
};
} // namespace

HidReportLayout parseReportDescriptor(const QByteArray &descriptor)
{
    HidReportLayout layout;
    Globals g;
    QVector<Globals> stack;
    QMap<quint32, quint64> outputBits; // per report ID
    const auto *d = reinterpret_cast<const quint8 *>(descriptor.constData());
    const int n = int(descriptor.size());
    int i = 0;
    while (i < n) {
        const quint8 prefix = d[i];
        // The byte after 0xFE is the data size, followed by a tag byte and the data, so the item
        // spans 3 bytes plus its data; a skip past the end simply ends the loop.
        if (prefix == 0xFE) { // long item: size, tag, data
            if (i + 1 >= n)
                break;
            i += 3 + d[i + 1];
            continue;
        }
        // A size code of 3 means four data bytes. For example, prefix 0x95 has size 1, type 1
        // (global) and tag 9, which is Report Count.
        const int size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > n)
            break;
        quint32 value = 0;
        // Data bytes are little-endian, so 0x26 0x40 0x00 gives 0x0040.
        for (int k = 0; k < size; ++k)
            value |= quint32(d[i + 1 + k]) << (8 * k);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == GlobalItem) {
            switch (tag) {
            case ReportSize:
                g.reportSize = value;
                break;
            case ReportCount:
                g.reportCount = value;
                break;
            case ReportId:
                g.reportId = value;
                // Any Report ID item marks the device as numbered, even one with value 0.
                layout.numbered = true;
                break;
            case Push:
                stack.push_back(g);
                break;
            case Pop:
                // A Pop with nothing pushed keeps the current globals.
                if (!stack.isEmpty())
                    g = stack.takeLast();
                break;
            default:
                break;
            }
        } else if (type == MainItem && tag == OutputTag) {
            // Each product fits in 64 bits; the sum stops at the top.
            const quint64 add = quint64(g.reportSize) * g.reportCount;
            // operator[] starts a report ID not seen before at 0 bits.
            quint64 &bits = outputBits[g.reportId];
            bits = add > std::numeric_limits<quint64>::max() - bits
                       ? std::numeric_limits<quint64>::max()
                       : bits + add;
        }
        i += 1 + size;
    }
    for (quint64 bits : outputBits) {
        // Whole bytes plus the report ID byte, whether or not the descriptor is numbered. For
        // example, 64 bits give 8 + 1 = 9 bytes and 65 bits give 9 + 1 = 10.
        const qint64 bytes = qint64(bits / 8 + (bits % 8 != 0)) + 1;
        layout.outputReportLength = qMax(layout.outputReportLength, bytes);
    }
    return layout;
}

std::optional<HidReportLayout> usableReportLayout(const QByteArray &descriptor, QString *error)
{
    HidReportLayout layout = parseReportDescriptor(descriptor);
    if (layout.outputReportLength > MaxOutputReportLength) {
        if (error)
            *error = QStringLiteral("its report descriptor gives output reports of %1 bytes, "
                                    "more than the %2 a full-speed device can have")
                         .arg(layout.outputReportLength)
                         .arg(MaxOutputReportLength);
        return std::nullopt;
    }
    // Zero means the descriptor has no output item.
    if (layout.outputReportLength <= 0)
        layout.outputReportLength = BridgeReportLength;
    return layout;
}

} // namespace qvx::platform
