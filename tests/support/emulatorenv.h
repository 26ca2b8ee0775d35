#pragma once

// The emulator as a program's main() builds it: its variables set for a
// scope, as a shell would set them, and the INT frames its trace file shows.
#include "tests/support/tempdir.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <initializer_list>
#include <utility>

namespace qvxtest {

// Sets environment variables (null: unsets) and unsets them again at the end.
struct ScopedEnvironment {
    ScopedEnvironment(std::initializer_list<std::pair<const char *, const char *>> vars)
    {
        for (const auto &[name, value] : vars) {
            names << name;
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const char *name : names)
            qunsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    QList<const char *> names;
};

// A touch script file for one module: one finger that moves a unit a
// millisecond along y = 200 for 1.5 s, its width the same step (modulo 256),
// then lifts: each frame tells its moment, and a whole frame's width
// matches its position.
inline QByteArray movingFingerScript()
{
    QByteArray script = "1 0 down 1 100 200 0\n";
    for (int ms = 1; ms < 1500; ++ms) {
        const int step = ms % 512;
        script += "1 " + QByteArray::number(ms) + " move 1 " + QByteArray::number(100 + step) +
                  " 200 " + QByteArray::number(step & 0xFF) + "\n";
    }
    return script + "1 1500 up 1 0 0\n";
}

// The emulator's variables while set, and the file its trace goes to.
struct TracedEmulation {
    QString trace;
    ScopedEnvironment env;
};

// One emulated bridge streaming INT frames every 4 ms with their halves 2 ms
// apart, its reports traced into dir and the moving finger its touches;
// scenario null: the default.
inline TracedEmulation fourMillisecondFrames(const TempDir &dir, const char *scenario)
{
    dir.write(QStringLiteral("touch.txt"), movingFingerScript());
    const QString trace = dir.file(QStringLiteral("trace.txt"));
    const QByteArray tracePath = trace.toLocal8Bit();
    const QByteArray touchPath = dir.file(QStringLiteral("touch.txt")).toLocal8Bit();
    return {trace, ScopedEnvironment{{"QUORVEX_EMULATE", "1"},
                                     {"QUORVEX_EMULATE_SCENARIO", scenario},
                                     {"QUORVEX_EMULATE_REPORT_US", "1000"},
                                     {"QUORVEX_EMULATE_FRAME_US", "4000"},
                                     {"QUORVEX_EMULATE_HALF_US", "2000"},
                                     {"QUORVEX_EMULATE_TRACE", tracePath.constData()},
                                     {"QUORVEX_EMULATE_TOUCH", touchPath.constData()}}};
}

// The stream of interrupt reports (kind 0x01) bridge 0 handed to the
// program, in the order it read them, each as its 7 frame bytes; an error
// answer in a report's place (an emulated err@K) as an empty one.
inline QList<QByteArray> traceIntStream(const QString &tracePath)
{
    QFile file(tracePath);
    QList<QByteArray> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // "0 < 00 01 b2 b3 b4 b5 b6 b7 b8", "0 < 00 AA 55 A5 5A 11 44 77 88"
        if (line.startsWith("0 < 00 01 "))
            out << QByteArray::fromHex(line.mid(10).replace(' ', ""));
        else if (line.toLower().startsWith("0 < 00 aa 55 a5 5a") && !out.isEmpty())
            out << QByteArray();
    }
    return out;
}

// The interrupt reports bridge 0 handed to the program, in order.
inline QList<QByteArray> traceIntReports(const QString &tracePath)
{
    QList<QByteArray> out = traceIntStream(tracePath);
    out.removeAll(QByteArray());
    return out;
}

// Those reports paired in order: the frames the module sent, each the
// first n bytes of its two reports' 14, less any whose report an error
// answer took the place of.
inline QList<QByteArray> traceIntFrames(const QString &tracePath, int n)
{
    const QList<QByteArray> reports = traceIntStream(tracePath);
    QList<QByteArray> frames;
    for (qsizetype i = 0; i + 1 < reports.size(); i += 2) {
        if (!reports[i].isEmpty() && !reports[i + 1].isEmpty())
            frames << (reports[i] + reports[i + 1]).left(n);
    }
    return frames;
}

} // namespace qvxtest
