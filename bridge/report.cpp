/*
 * Sorts incoming bridge reports by the acknowledge and error patterns, and builds outgoing command
 * reports with report ID 0.
 */
#include "bridge/report.h"

#include <algorithm>

namespace qvx::bridge {

namespace {
template <typename Pattern> bool matches(const Report &r, const Pattern &p)
{
    // Compares bytes 1 to 8 and skips the report ID in byte 0.
    return std::equal(p.begin(), p.end(), r.begin() + 1);
}
} // namespace

int CheckReportMarker(const Report &report)
{
    if (matches(report, AckPattern))
        return MarkerAck;
    if (matches(report, ErrorPattern))
        return MarkerError;
    return MarkerOther;
}

Report makeReport(quint8 command, std::initializer_list<quint8> args)
{
    Report r{};
    r[1] = command;
    std::copy_n(args.begin(), std::min<size_t>(args.size(), ReportLength - 2), r.begin() + 2);
    return r;
}

} // namespace qvx::bridge
