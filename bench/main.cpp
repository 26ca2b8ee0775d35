#include "x11screen.h"

#include <benchmark/benchmark.h>

// The runs build a main window, so the benchmarks need an application. With
// an X server (DISPLAY) the windows are real X11 windows, as a user has them;
// without one they draw nowhere and the benchmarks that need X skip.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    qvxbench::BenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
