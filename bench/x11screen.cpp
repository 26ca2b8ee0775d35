/*
 * Helpers for benchmarks that show windows on an X server. A window is shown and polled until
 * exposed; a paint of it then queues one XSync round trip, and the caller learns that the repaint
 * has reached the server. Separately, the application times each widget update request on the
 * calling thread, adding the CPU time to file-level totals that its static methods share, so
 * reset() must come before the span being measured.
 */
#include "x11screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <ctime>
#include <sys/resource.h>

#include <X11/Xlib.h>

namespace qvxbench {

bool needsX11(benchmark::State &state)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    state.SkipWithError("needs an X server: run it with DISPLAY set, e.g. under "
                        "xvfb-run -s '-screen 0 1920x1080x24'");
    return false;
}

void showExposed(QWidget &window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Polls in slices of at most 50 ms until the native window exists and is exposed, giving up
    // after 5000 ms without signalling it.
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A last pass handles whatever was posted during the final slice.
    QCoreApplication::processEvents();
}

void xRoundTrip()
{
    // XSync with False keeps the queued events; when there is no X11 native interface, nothing is
    // done.
    if (auto *x = qApp->nativeInterface<QNativeInterface::QX11Application>())
        XSync(x->display(), False);
}

PaintWatch::PaintWatch(QWidget *window, std::function<void()> reached)
    : m_window(window), m_reached(std::move(reached))
{
    qApp->installEventFilter(this);
}

PaintWatch::~PaintWatch()
{
    qApp->removeEventFilter(this);
}

bool PaintWatch::eventFilter(QObject *watched, QEvent *event)
{
    // m_queued lets only one round trip wait at a time, so paints arriving before it runs share
    // it. Returning false never blocks the paint.
    if (event->type() != QEvent::Paint || m_queued || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != m_window)
        return false;
    m_queued = true;
    // Queued, so the round trip runs after the current event has been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            xRoundTrip();
            m_reached();
        },
        Qt::QueuedConnection);
    return false;
}

namespace {
double g_updateSeconds = 0;
qint64 g_updates = 0;
bool g_inUpdate = false;
} // namespace

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    // g_inUpdate keeps a nested update request from being timed a second time inside the outer
    // one.
    if (event->type() != QEvent::UpdateRequest || g_inUpdate || !receiver->isWidgetType())
        return QApplication::notify(receiver, event);
    g_inUpdate = true;
    const double before = threadCpuSeconds();
    const bool done = QApplication::notify(receiver, event);
    g_updateSeconds += threadCpuSeconds() - before;
    ++g_updates;
    g_inUpdate = false;
    return done;
}

void BenchApplication::reset()
{
    g_updateSeconds = 0;
    g_updates = 0;
}

double BenchApplication::updateSeconds()
{
    return g_updateSeconds;
}

qint64 BenchApplication::updates()
{
    return g_updates;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double threadSystemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6;
}

} // namespace qvxbench
