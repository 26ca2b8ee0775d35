#include "platform/hid/hidreportdescriptor.h"

#include <QMap>
#include <QVector>

namespace qvx {

namespace {
constexpr int MainItem = 0;
constexpr int GlobalItem = 1;
constexpr int OutputTag = 0x9; // main
enum GlobalTag { ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };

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
        if (prefix == 0xFE) { // long item: size, tag, data
            if (i + 1 >= n)
                break;
            i += 3 + d[i + 1];
            continue;
        }
        const int size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > n)
            break;
        quint32 value = 0;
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
                layout.numbered = true;
                break;
            case Push:
                stack.push_back(g);
                break;
            case Pop:
                if (!stack.isEmpty())
                    g = stack.takeLast();
                break;
            default:
                break;
            }
        } else if (type == MainItem && tag == OutputTag) {
            outputBits[g.reportId] += quint64(g.reportSize) * g.reportCount;
        }
        i += 1 + size;
    }
    for (quint64 bits : outputBits)
        layout.outputReportLength = qMax(layout.outputReportLength, int((bits + 7) / 8) + 1);
    return layout;
}

} // namespace qvx
