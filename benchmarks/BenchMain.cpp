// Main program of the benchmarks: a Qt application object on the main thread,
// so benchmarks of code that uses the main event loop run as in the application.
// Built twice: with VK_BENCH_GUI for benchmarks of widgets, windows and OpenGL
// (a QApplication), without for the rest (a QCoreApplication).
#include <benchmark/benchmark.h>

#ifdef VK_BENCH_GUI
#include <QtWidgets/QApplication>
using VkBenchApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using VkBenchApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
#ifdef VK_BENCH_GUI
    // As in the application: every OpenGL context shares with the others.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    VkBenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
