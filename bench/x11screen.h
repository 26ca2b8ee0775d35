#pragma once

// What the benchmarks of shown windows need of the X server: whether there
// is one, and when a paint has reached it.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <benchmark/benchmark.h>
#include <functional>

class QWidget;

namespace qvxbench {

// False, with the benchmark skipped and told why, when the windows are not
// real X11 windows (no DISPLAY).
bool needsX11(benchmark::State &state);

// Shows the window and waits (a few seconds at most) until it is on the screen.
void showExposed(QWidget &window);

// Returns once the X server has handled every request sent so far.
void xRoundTrip();

// Calls reached() once a paint of the window has reached the X server: a
// paint of any of its widgets queues one round trip, which runs after the
// repaint has been flushed.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget *window, std::function<void()> reached);
    ~PaintWatch() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_reached;
    bool m_queued = false;
};

// The application of the benchmarks: it adds up the CPU time the window
// thread spends bringing windows up to date (painting and flushing to the
// server), from the last reset().
class BenchApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;

    static void reset();
    static double updateSeconds();
    static qint64 updates();
};

// The thread's CPU time in seconds, and the part of it spent in the kernel.
double threadCpuSeconds();
double threadSystemSeconds();

} // namespace qvxbench
