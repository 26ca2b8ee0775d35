#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <initializer_list>

namespace qvx::bridge {

// One bridge report: byte 0 report ID (0), byte 1 command or reply kind,
// bytes 2 to 8 arguments or data.
constexpr int ReportLength = 9;
using Report = std::array<quint8, ReportLength>;

// Bytes 1 to 8 of the two reply patterns.
inline constexpr std::array<quint8, 8> AckPattern{0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA};
inline constexpr std::array<quint8, 8> ErrorPattern{0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88};

// Reply kinds in byte 1 of reports that match neither pattern.
namespace ReplyKind {
constexpr quint8 Data = 0x03;
constexpr quint8 Interrupt = 0x01;
constexpr quint8 IspStatus = 0x8F;
} // namespace ReplyKind

// Command bytes (byte 1 of an output report).
namespace Cmd {
constexpr quint8 Reset = 0x45;       // 'E'
constexpr quint8 SetTarget = 0x47;   // 'G'
constexpr quint8 BridgePower = 0x58; // 'X'
constexpr quint8 WriteRegs = 0x71;   // 'q'
constexpr quint8 ReadRegs = 0x72;    // 'r'
constexpr quint8 IspReset = 0x84;
// Bridge flash programming.
constexpr quint8 FlashAppend = 0x41;  // 'A'
constexpr quint8 FlashOpen = 0x42;    // 'B'
constexpr quint8 FlashStart = 0x43;   // 'C'
constexpr quint8 FlashRewind = 0x44;  // 'D'
constexpr quint8 FlashQuery = 0x51;   // 'Q'
constexpr quint8 FlashArm = 0x61;     // 'a'
constexpr quint8 FlashProgram = 0x62; // 'b'
constexpr quint8 FlashSelect = 0x63;  // 'c'
// The controller's loader.
constexpr quint8 IspErasePage = 0x80;
constexpr quint8 IspPageData = 0x81;
constexpr quint8 IspWritePage = 0x82;
constexpr quint8 IspStatusI2C = 0x31; // '1'
constexpr quint8 IspStatusPs2 = 0x38; // '8'
} // namespace Cmd

// A register write carries at most this many data bytes in one report.
constexpr int MaxRegisterWrite = 5;

// What a read says when the bridge answers with the error pattern.
inline const QString ErrorPatternText = QStringLiteral("76 Read 58 Error");

// 2 = AckPattern, 0 = ErrorPattern, 1 = anything else.
enum Marker { MarkerError = 0, MarkerOther = 1, MarkerAck = 2 };
int CheckReportMarker(const Report &report);

// Report ID 0, the command, then the arguments; the rest zero.
Report makeReport(quint8 command, std::initializer_list<quint8> args = {});

} // namespace qvx::bridge
