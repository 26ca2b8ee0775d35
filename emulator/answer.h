#pragma once

#include <QByteArray>

namespace qvx::emulator {

// What the bridge answers to one output report, before the report layer
// turns it into input reports.
struct Answer {
    enum Kind {
        None,     // nothing comes back
        Error,    // the error pattern
        Data,     // the acknowledge, then seven bytes per data report (0x03 in front)
        ReadBack, // the acknowledge, then eight flash bytes per report
        Status,   // the acknowledge, then the loader's eight-byte status report
        Record,   // the acknowledge, then one report of eight bytes
    };
    Kind kind = None;
    QByteArray data;
};

} // namespace qvx::emulator
