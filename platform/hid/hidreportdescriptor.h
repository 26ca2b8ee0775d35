#pragma once

#include <QByteArray>

namespace qvx {

// What the station needs from a HID report descriptor.
struct HidReportLayout {
    int outputReportLength = 0; // longest output report in bytes, report ID byte included
    bool numbered = false;      // the device puts a report ID in front of its reports
};

// Walks the short and long items of a report descriptor; a truncated
// descriptor yields what was read up to its end.
HidReportLayout parseReportDescriptor(const QByteArray &descriptor);

} // namespace qvx
