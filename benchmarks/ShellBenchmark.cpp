// The application shell's speed on the test X server:
//   - launch to first paint: the real program started with a fresh home
//     folder until its main window is mapped and shows the red record
//     button, beside a bare Qt Widgets window (vk_bench_bare_window: a main
//     window with a red label) measured the same way in the same iterations;
//     reported as both medians and their ratio (goal: at most 4), beside
//     each main thread's processor time to that paint and the shared
//     libraries mapped by then;
//   - a mode switch of the main window (simple to advanced and back), each
//     switch to its next painted frame, beside its peer in the same
//     iterations: a plain window of a similar size switching the page of a
//     QStackedWidget and resizing as the main window does; and the
//     recording-done fling (1.75 s) and the start-encoding gulp (0.75 s),
//     every event-loop pass while they animate; reported as p50, p99 and
//     the longest in milliseconds (goal: every frame within 16.7 ms).
// Windows are found by their names among the root's children (no window
// manager runs on the test server) and read back through xcb.
#include "App/VortiqMainController.h"
#include "App/VortiqMainWindowController.h"
#include "App/Views/RecordButton.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

double shellBenchPercentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5))];
}

// A mapped top-level window of that name showing at least `minimum` red
// pixels (the record button's dot, the bare window's label).
class ShellBenchScreen
{
public:
    ShellBenchScreen()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ShellBenchScreen() { xcb_disconnect(m_connection); }
    bool ok() const { return m_root != 0; }

    bool paintedWindowNamed(const char *name, int minimum)
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr), &std::free);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (named(children[i], name) && mapped(children[i]) && redPixels(children[i]) >= minimum)
                return true;
        return false;
    }

private:
    bool named(xcb_window_t window, const char *name)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                                   nullptr),
            &std::free);
        if (!reply)
            return false;
        const int length = xcb_get_property_value_length(reply.get());
        return length == int(std::strlen(name))
               && std::memcmp(xcb_get_property_value(reply.get()), name, std::size_t(length)) == 0;
    }
    bool mapped(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    int redPixels(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        if (!geometry || geometry->depth < 24)
            return 0;
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                              geometry->height, ~0u),
                                nullptr),
            &std::free);
        if (!image)
            return 0;
        const std::uint8_t *bytes = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        int red = 0;
        for (int at = 0; at + 3 < length; at += 4) // BGRX
            if (bytes[at + 2] > 180 && bytes[at + 1] < 90 && bytes[at] < 90)
                ++red;
        return red;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

// The shared libraries a running process has mapped.
int shellBenchLoadedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.indexOf(".so", path) >= 0)
            libraries.insert(line.mid(path));
    }
    return int(libraries.size());
}

// Milliseconds a process's main thread has run on a processor, from the
// scheduler's own account (the first field of its schedstat, nanoseconds).
double shellBenchMainThreadCpuMs(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e6;
}

struct ShellBenchLaunchFacts
{
    int libraries = 0; // shared libraries mapped
    double mainThreadCpuMs = -1;
};

// Starts the program and answers the milliseconds to its painted window;
// negative when it never showed within 60 s. `facts` receives what the
// process had loaded and spent by then.
double shellBenchLaunch(ShellBenchScreen &screen, const QString &program, const QStringList &arguments,
                        const char *windowName, ShellBenchLaunchFacts *facts = nullptr)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double painted = -1;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        if (screen.paintedWindowNamed(windowName, 20)) {
            painted = double(clock.nsecsElapsed()) / 1e6;
            if (facts) {
                facts->mainThreadCpuMs = shellBenchMainThreadCpuMs(process.processId());
                facts->libraries = shellBenchLoadedLibraries(process.processId());
            }
            break;
        }
        QThread::usleep(2000);
    }
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return painted;
}

void BM_LaunchToFirstPaintBesideBareWindow(benchmark::State &state)
{
    ShellBenchScreen screen;
    if (!screen.ok()) {
        state.SkipWithError("no X server (run under scripts/with-test-services)");
        return;
    }
    // VK_BENCH_PROGRAM names another build of the program (measuring two
    // builds alternately); that build finds its own libraries through
    // LD_LIBRARY_PATH, which the bare window does not need.
    const QString programPath = qEnvironmentVariableIsEmpty("VK_BENCH_PROGRAM")
                                    ? QStringLiteral(VK_PROGRAM)
                                    : qEnvironmentVariable("VK_BENCH_PROGRAM");
    std::vector<double> program;
    std::vector<double> bare;
    std::vector<double> programCpu;
    std::vector<double> bareCpu;
    ShellBenchLaunchFacts programFacts;
    ShellBenchLaunchFacts bareFacts;
    for (auto _ : state) {
        const double p = shellBenchLaunch(screen, programPath,
                                          {QStringLiteral("-enableCountdown"), QStringLiteral("NO")}, "Vortiq Kelvane",
                                          &programFacts);
        const double b = shellBenchLaunch(screen, QStringLiteral(VK_BARE_WINDOW), {}, "Bare Window", &bareFacts);
        if (p < 0 || b < 0) {
            state.SkipWithError("a window never showed");
            return;
        }
        program.push_back(p);
        bare.push_back(b);
        programCpu.push_back(programFacts.mainThreadCpuMs);
        bareCpu.push_back(bareFacts.mainThreadCpuMs);
    }
    const double programMedian = shellBenchPercentile(program, 0.5);
    const double bareMedian = shellBenchPercentile(bare, 0.5);
    state.counters["program_ms_p50"] = programMedian;
    state.counters["program_ms_max"] = shellBenchPercentile(program, 1.0);
    state.counters["bare_ms_p50"] = bareMedian;
    state.counters["ratio_p50"] = bareMedian > 0 ? programMedian / bareMedian : 0;
    // The main thread's processor time to the first paint (seen by the
    // poll, so up to a poll late), which the machine's load changes far less
    // than the wall time above.
    const double programCpuMedian = shellBenchPercentile(programCpu, 0.5);
    const double bareCpuMedian = shellBenchPercentile(bareCpu, 0.5);
    state.counters["program_main_cpu_ms_p50"] = programCpuMedian;
    state.counters["bare_main_cpu_ms_p50"] = bareCpuMedian;
    state.counters["cpu_ratio_p50"] = bareCpuMedian > 0 ? programCpuMedian / bareCpuMedian : 0;
    // Shared libraries mapped at the first paint (the last iteration's).
    state.counters["program_libraries"] = programFacts.libraries;
    state.counters["bare_libraries"] = bareFacts.libraries;
}
BENCHMARK(BM_LaunchToFirstPaintBesideBareWindow)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the event loop until the widget has been painted once more.
class ShellBenchPaintWatch : public QObject
{
public:
    explicit ShellBenchPaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The peer of a mode switch: a plain window with two pages of ordinary
// controls (a form of about the settings' size each) that switches the page
// of a stacked widget and takes the other page's size.
class ShellBenchPlainSwitcher
{
public:
    ShellBenchPlainSwitcher()
    {
        m_window.setWindowTitle(QStringLiteral("Plain Switcher"));
        m_pages = new QStackedWidget(&m_window);
        for (int page = 0; page < 2; ++page) {
            auto *form = new QWidget;
            auto *layout = new QFormLayout(form);
            for (int row = 0; row < (page == 0 ? 12 : 30); ++row) {
                if (row % 3 == 0)
                    layout->addRow(QStringLiteral("Choice %1").arg(row), new QComboBox);
                else if (row % 3 == 1)
                    layout->addRow(QStringLiteral("Text %1").arg(row), new QLineEdit);
                else
                    layout->addRow(new QCheckBox(QStringLiteral("Switch %1").arg(row)));
            }
            m_pages->addWidget(form);
        }
        m_window.setCentralWidget(m_pages);
        m_window.resize(700, 500);
        m_window.show();
    }
    QWidget *window() { return &m_window; }
    void switchPage()
    {
        const int next = 1 - m_pages->currentIndex();
        m_pages->setCurrentIndex(next);
        m_window.resize(next == 0 ? QSize(700, 500) : QSize(960, 700));
    }

private:
    QMainWindow m_window;
    QStackedWidget *m_pages = nullptr;
};

// Runs the event loop until the watch has seen one more paint; answers the
// milliseconds from `clock`'s start.
double shellBenchUntilPainted(ShellBenchPaintWatch &watch, int before, const QElapsedTimer &clock)
{
    QElapsedTimer limit;
    limit.start();
    while (watch.paints == before && limit.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Each event-loop pass while an animation of `seconds` runs.
void shellBenchAnimationPasses(double seconds, std::vector<double> &passes)
{
    QElapsedTimer animating;
    animating.start();
    while (animating.elapsed() < int(seconds * 1000) + 100) {
        QElapsedTimer passClock;
        passClock.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double pass = double(passClock.nsecsElapsed()) / 1e6;
        if (pass > 0.05)
            passes.push_back(pass);
        QThread::usleep(1000);
    }
}

void BM_ModeSwitchAndGulpFrames(benchmark::State &state)
{
    PresetManager::resetSharedManagerForTesting();
    VortiqKelvanePreferences::defaultController();
    // No hint pop-overs during the flings.
    VortiqKelvanePreferences::defaultController().setRecentRecordingsRemainingPopoverCount(0);
    VortiqMainWindowController controller;
    controller.showWindow();
    QWidget *window = controller.window();
    ShellBenchPaintWatch watch(window);
    ShellBenchPlainSwitcher plain;
    ShellBenchPaintWatch plainWatch(plain.window());
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> switches;
    std::vector<double> peerSwitches;
    std::vector<double> gulp;
    std::vector<double> fling;
    unsigned mode = VortiqMainController::kSimpleMode;
    for (auto _ : state) {
        // One switch to its next painted frame.
        mode = mode == VortiqMainController::kSimpleMode ? VortiqMainController::kAdvancedMode
                                                         : VortiqMainController::kSimpleMode;
        QElapsedTimer frame;
        frame.start();
        const int before = watch.paints;
        controller.switchToMode(mode);
        switches.push_back(shellBenchUntilPainted(watch, before, frame));

        // The peer's switch, the same way.
        QElapsedTimer peerFrame;
        peerFrame.start();
        const int peerBefore = plainWatch.paints;
        plain.switchPage();
        peerSwitches.push_back(shellBenchUntilPainted(plainWatch, peerBefore, peerFrame));

        // The gulp over the recent-recordings button, then the fling into it.
        if (QWidget *button = controller.recentRecordingsButtonView()) {
            controller.animateStartEncodingAt(button);
            shellBenchAnimationPasses(VortiqMainWindowController::kGulpDurationSeconds, gulp);
            controller.animateRecordingFrom(controller.mainController()->recordingButton(), button, false);
            shellBenchAnimationPasses(VortiqMainWindowController::kFlingDurationSeconds
                                          + VortiqMainWindowController::kGulpDurationSeconds,
                                      fling);
        }
    }
    state.counters["switch_ms_p50"] = shellBenchPercentile(switches, 0.5);
    state.counters["switch_ms_p99"] = shellBenchPercentile(switches, 0.99);
    state.counters["switch_ms_max"] = shellBenchPercentile(switches, 1.0);
    state.counters["peer_switch_ms_p50"] = shellBenchPercentile(peerSwitches, 0.5);
    state.counters["peer_switch_ms_max"] = shellBenchPercentile(peerSwitches, 1.0);
    state.counters["switch_ratio_p50"] = shellBenchPercentile(peerSwitches, 0.5) > 0
                                             ? shellBenchPercentile(switches, 0.5)
                                                   / shellBenchPercentile(peerSwitches, 0.5)
                                             : 0;
    state.counters["gulp_frame_ms_p50"] = shellBenchPercentile(gulp, 0.5);
    state.counters["gulp_frame_ms_p99"] = shellBenchPercentile(gulp, 0.99);
    state.counters["gulp_frame_ms_max"] = shellBenchPercentile(gulp, 1.0);
    state.counters["fling_frame_ms_p50"] = shellBenchPercentile(fling, 0.5);
    state.counters["fling_frame_ms_p99"] = shellBenchPercentile(fling, 0.99);
    state.counters["fling_frame_ms_max"] = shellBenchPercentile(fling, 1.0);
    PresetManager::resetSharedManagerForTesting();
}
BENCHMARK(BM_ModeSwitchAndGulpFrames)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
