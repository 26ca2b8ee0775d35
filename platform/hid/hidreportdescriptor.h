#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qvx::platform {

// What the station needs from a HID report descriptor.
struct HidReportLayout {
    // Longest output report in bytes, report ID byte included. Counted in 64
    // bits without wrapping, so that a hostile descriptor cannot pass for a
    // small one.
    qint64 outputReportLength = 0;
    bool numbered = false; // the device puts a report ID in front of its reports
};

// A full-speed device's longest report: 64 data bytes and the report ID.
constexpr qint64 MaxOutputReportLength = 65;

// Walks the short and long items of a report descriptor; a truncated
// descriptor yields what was read up to its end.
HidReportLayout parseReportDescriptor(const QByteArray &descriptor);

// The layout a device with this descriptor is used with: one that names no
// output report gets the bridges' 9 bytes. Empty, with the reason in *error,
// when its output reports are longer than a full-speed device's.
std::optional<HidReportLayout> usableReportLayout(const QByteArray &descriptor, QString *error);

} // namespace qvx::platform
