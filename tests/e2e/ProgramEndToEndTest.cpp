// The real program on the test services, from outside: a fresh home folder,
// no countdown, a small low-space threshold given as "-key value" arguments.
//   1. The main window appears on the X server and shows the record button.
//   2. Shift+Super+1 pressed through XTest starts a recording: the status
//      that the program publishes on the session bus reads 2 (recording), its
//      change signal says so, and the movie appears in the videos folder.
//   3. Three seconds after the movie appeared, Shift+Super+2 stops it: the
//      status reads 0 again, the movie's "screen" track decodes and lasts
//      3 s within half a second (longer by no more than the program took to
//      announce the stop on the bus), and the program's recent-recordings
//      list names the movie. The finished recording's picture flies into the
//      recent-recordings button (the "Recording Animation" window), and
//      Shift+Control+Alt+Super+A over the main window plays it again.
//      Window > Diagnostics > Dump Audio Graph shows the audio graph window
//      with the picture of the microphone's sound graph.
//   4. Advanced mode from the View menu (reached by the keyboard): the window
//      shows the advanced settings' tab bar in the main window's colours.
//      Then Quit (Ctrl+Q): the program ends with 0 within 10 s, having stored
//      the mode and the window's frame for it, and one of the three list
//      hints used.
//   5. Quit while recording, answered "Yes": the program stops the recording,
//      the movie decodes, and the next start lists it.
// Each time the program ends, nothing it started is left running.
#include "tests/e2e/E2eDesktopPowerServices.h"
#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtDBus/QDBusUnixFileDescriptor>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kProgramBusName = QStringLiteral("com.quillobrantex.VortiqKelvane.UrlEvents");
const QString kProgramStatusPath = QStringLiteral("/Status");
const QString kProgramStatusInterface = QStringLiteral("com.quillobrantex.VortiqKelvane.Status");

// Runs a helper command; its standard output, or empty with *ok false.
QString programRun(const QString &command, const QStringList &arguments, bool *ok = nullptr, int timeoutMs = 10000)
{
    QProcess process;
    process.start(command, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished)
        process.kill();
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The program's recording status as published on the bus; -1 when it
// cannot be read.
int programRecordingStatus()
{
    bool ok = false;
    const QString reply = programRun(QStringLiteral("gdbus"),
                                     {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                      kProgramBusName, QStringLiteral("--object-path"), kProgramStatusPath,
                                      QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                      kProgramStatusInterface, QStringLiteral("recordingStatus")},
                                     &ok, 3000);
    static const QRegularExpression number(QStringLiteral("<(-?[0-9]+)>"));
    const QRegularExpressionMatch match = number.match(reply);
    return ok && match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool programKey(const QString &keys)
{
    bool ok = false;
    programRun(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}, &ok);
    return ok;
}

// The visible windows with exactly this title, oldest first.
QList<quint64> programWindows(const QString &title)
{
    const QString found = programRun(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    QList<quint64> windows;
    for (const QString &line : found.split('\n', Qt::SkipEmptyParts))
        windows << line.trimmed().toULongLong();
    return windows;
}

bool programRaise(quint64 window)
{
    bool ok = false;
    programRun(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(window)}, &ok);
    return ok;
}

bool programFocus(quint64 window)
{
    bool ok = false;
    programRun(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)}, &ok);
    return ok;
}

// The processes whose environment names this home folder: the program and
// whatever it started (the test's own processes keep the test's home).
QStringList programProcessesOfHome(const QString &home)
{
    const QByteArray wanted = "HOME=" + home.toUtf8();
    QStringList found;
    for (const QFileInfo &entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        entry.fileName().toLongLong(&isProcess);
        if (!isProcess)
            continue;
        QFile environment(entry.filePath() + QStringLiteral("/environ"));
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(wanted))
            continue;
        QFile command(entry.filePath() + QStringLiteral("/cmdline"));
        const QByteArray line = command.open(QIODevice::ReadOnly) ? command.readAll().replace('\0', ' ') : QByteArray();
        found << entry.fileName() + QStringLiteral(" ") + QString::fromLocal8Bit(line).trimmed();
    }
    return found;
}

// Whether the picture holds the advanced settings' tab bar as it is drawn in
// the window the user works in: at least 200 pixels side by side of grey
// `fill` (also two rows higher) standing on the bar's bottom line of grey
// `line`. Greys as levels 0 to 1.
bool programShowsTabBar(const QImage &picture, double fill, double line)
{
    const auto grey = [](QRgb pixel, double level) {
        const int wanted = qRound(level * 255.0);
        return std::abs(qRed(pixel) - wanted) <= 1 && std::abs(qGreen(pixel) - wanted) <= 1
               && std::abs(qBlue(pixel) - wanted) <= 1;
    };
    for (int y = 3; y < picture.height(); ++y) {
        int run = 0;
        for (int x = 0; x < picture.width(); ++x) {
            const bool bar = grey(picture.pixel(x, y), line) && grey(picture.pixel(x, y - 1), fill)
                             && grey(picture.pixel(x, y - 3), fill);
            run = bar ? run + 1 : 0;
            if (run >= 200)
                return true;
        }
    }
    return false;
}

// Every movie under the folder.
QStringList programMovies(const QString &folder)
{
    QStringList movies;
    QDirIterator it(folder, {QStringLiteral("*.mov"), QStringLiteral("*.mp4")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        movies << it.next();
    return movies;
}

struct ProgramTrack
{
    QString type;
    QString name;
    double duration = 0;
};

// The movie's streams as ffprobe reads them; empty when it cannot be read.
std::vector<ProgramTrack> programTracks(const QString &movie)
{
    bool ok = false;
    const QString json = programRun(QStringLiteral("ffprobe"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                     QStringLiteral("stream=codec_type,duration:stream_tags=handler_name"),
                                     QStringLiteral("-of"), QStringLiteral("json"), movie},
                                    &ok, 30000);
    std::vector<ProgramTrack> tracks;
    if (!ok)
        return tracks;
    for (const QJsonValue &value : QJsonDocument::fromJson(json.toUtf8()).object().value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        tracks.push_back({stream.value("codec_type").toString(),
                          stream.value("tags").toObject().value("handler_name").toString(),
                          stream.value("duration").toString().toDouble()});
    }
    return tracks;
}

// Every frame of the track decodes (ffmpeg reads it to the end without error).
bool programMovieDecodes(const QString &movie, QString *errors)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie, QStringLiteral("-map"),
                   QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!process.waitForFinished(60000)) {
        process.kill();
        *errors = QStringLiteral("ffmpeg did not finish");
        return false;
    }
    // The null muxer's own complaint about frames closer than its time base
    // is no decoding error, nor is ffmpeg's count of its repeats.
    QStringList lines;
    bool muxerComplaint = false;
    for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
        if (line.contains(QStringLiteral("Last message repeated")) && muxerComplaint)
            continue;
        muxerComplaint = line.contains(QStringLiteral("non monotonically increasing dts"));
        if (!muxerComplaint)
            lines << line;
    }
    *errors = lines.join('\n');
    return process.exitCode() == 0 && errors->trimmed().isEmpty();
}

class ProgramEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        VK_REQUIRE_PULSE();
        ASSERT_TRUE(home.isValid());
        ASSERT_EQ(programRecordingStatus(), -1) << "another instance of the program is running on the test bus";
        screenSaver = e2e::fakeScreenSaver();
        login = e2e::fakeLoginManager();
        ASSERT_TRUE(screenSaver->isRegistered() && login->isRegistered());
    }

    void TearDown() override
    {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(5000);
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        if (monitor.state() != QProcess::NotRunning) {
            monitor.kill();
            monitor.waitForFinished(5000);
        }
    }

    // Something moving on the screen (the screen grabber writes a frame
    // when the picture changes): the signal client's window in a corner.
    void startMovingPicture()
    {
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(VK_E2E_SIGNAL_CLIENT),
                     {QStringLiteral("--geometry"), QStringLiteral("320x180+1500+800"), QStringLiteral("--no-app")});
        ASSERT_TRUE(client.waitForStarted(10000));
    }

    QString videos() const { return home.filePath(QStringLiteral("Videos")); }

    // Starts the program and waits until it publishes its status.
    void launch()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // The login manager is the fake one on the session bus.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VK_PROGRAM),
                      {QStringLiteral("-enableCountdown"), QStringLiteral("NO"),
                       QStringLiteral("-kStopRecordingWhenLowOnSpaceThreshold"), QStringLiteral("1048576")});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(vktest::waitUntil([&] { return programRecordingStatus() == 0; }, 60000))
            << "the program never published its status: " << output();
        m_mainWindow = 0;
        ASSERT_TRUE(vktest::waitUntil([&] { return mainWindow() != 0; }, 20000)) << "no main window: " << output();
        const QString self = QString::number(program.processId()) + QLatin1Char(' ');
        ASSERT_TRUE(programProcessesOfHome(home.path()).filter(QRegularExpression('^' + self)).size() == 1)
            << "the program is not found by its home folder";
    }

    // Once the program has ended nothing it started is left running.
    void expectNoProcessLeft()
    {
        QStringList left;
        EXPECT_TRUE(vktest::waitUntil(
            [&] {
                left = programProcessesOfHome(home.path());
                return left.isEmpty();
            },
            10000))
            << "left running after the program ended: " << left.join(QStringLiteral("; ")).toStdString();
    }

    // Follows the status object's change signals.
    void watchStatusSignals()
    {
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(QStringLiteral("gdbus"),
                      {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
                       kProgramBusName, QStringLiteral("--object-path"), kProgramStatusPath});
        ASSERT_TRUE(monitor.waitForStarted(5000));
        QThread::msleep(300);
    }

    // The main window: the program's one window of its name after launch
    // (its alerts have the same name).
    quint64 mainWindow()
    {
        if (m_mainWindow == 0) {
            const QList<quint64> windows = programWindows(QStringLiteral("Vortiq Kelvane"));
            if (windows.size() == 1)
                m_mainWindow = windows.front();
        }
        return m_mainWindow;
    }

    // The program's alerts now showing.
    QList<quint64> alerts()
    {
        QList<quint64> shown = programWindows(QStringLiteral("Vortiq Kelvane"));
        shown.removeAll(mainWindow());
        return shown;
    }

    // Answers each alert with its default button; the number answered.
    int answerAlertsWithTheirDefault()
    {
        int answered = 0;
        for (const quint64 alert : alerts()) {
            programFocus(alert);
            QThread::msleep(200);
            programKey(QStringLiteral("Return"));
            ++answered;
        }
        return answered;
    }

    // Ends the program through its menu's Quit (Ctrl+Q in the main window);
    // its exit code or -1.
    int quitWithin(int milliseconds)
    {
        programFocus(mainWindow());
        QThread::msleep(200);
        programKey(QStringLiteral("ctrl+q"));
        if (!program.waitForFinished(milliseconds))
            return -1;
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    std::string output()
    {
        m_output += program.readAll();
        return m_output.right(4000).toStdString();
    }

    // The stored settings (an XML property list).
    QString storedSettings() const
    {
        QFile file(home.filePath(QStringLiteral(".config/Vortiq Kelvane/Vortiq Kelvane.plist")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The integer stored under the key; -1 when there is none.
    int storedInteger(const QString &key) const
    {
        const QRegularExpression pattern(
            QStringLiteral("<key>%1</key>\\s*<integer>(-?[0-9]+)</integer>").arg(QRegularExpression::escape(key)));
        const QRegularExpressionMatch match = pattern.match(storedSettings());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    QByteArray recentList() const
    {
        QFile file(home.filePath(QStringLiteral(".local/share/Vortiq Kelvane/recentrecordings")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Whether the recent-recordings list holds a recording of the movie: the
    // list names recordings by identifier, and each recording's files under
    // the support folder (named with the identifier) name its movie.
    bool listed(const QString &movie) const
    {
        static const QRegularExpression uuid(
            QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
        const QString list = QString::fromLatin1(recentList());
        const QString support = home.filePath(QStringLiteral(".local/share/Vortiq Kelvane"));
        for (auto match = uuid.globalMatch(list); match.hasNext();) {
            const QString id = match.next().captured(0);
            QDirIterator it(support, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.contains(id, Qt::CaseInsensitive))
                    continue;
                QFile file(path);
                if (file.open(QIODevice::ReadOnly) && names(file.readAll(), movie))
                    return true;
            }
        }
        return false;
    }

    static bool names(const QByteArray &list, const QString &movie)
    {
        const QString name = QFileInfo(movie).fileName();
        QByteArray utf16;
        for (const QChar c : name) {
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xff));
        }
        return list.contains(name.toUtf8()) || list.contains(utf16);
    }

    QTemporaryDir home;
    std::unique_ptr<FakeBusService> screenSaver;
    std::unique_ptr<FakeBusService> login;
    QProcess client;
    QProcess program;
    QProcess monitor;
    QByteArray m_output;
    quint64 m_mainWindow = 0;
};

} // namespace

TEST_F(ProgramEndToEnd, RecordByShortcutsThenQuit)
{
    launch();
    // 1. The main window, by its title, shows the red record button.
    const quint64 window = mainWindow();
    QThread::msleep(1000);
    const QImage picture = QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage();
    ASSERT_FALSE(picture.isNull());
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                ++red;
        }
    EXPECT_GT(red, 50) << "the record button's red dot is not in the main window";

    // 2. Start by the global shortcut.
    startMovingPicture();
    watchStatusSignals();
    const QStringList before = programMovies(videos());
    ASSERT_TRUE(programKey(QStringLiteral("shift+super+1")));
    // The status goes to 2 with its change signal, and the movie appears.
    // The movie's file appears when writing begins; the status reaches the
    // bus through the program's main loop, which may be seconds late on a
    // busy machine, so the three seconds count from the file.
    QByteArray announced;
    QElapsedTimer recordingShown;
    QString movie;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            if (movie.isEmpty()) {
                for (const QString &path : programMovies(videos()))
                    if (!before.contains(path))
                        movie = path;
                if (!movie.isEmpty())
                    recordingShown.start();
            }
            monitor.waitForReadyRead(5);
            announced += monitor.readAll();
            return !movie.isEmpty() && announced.contains("'recordingStatus': <2>");
        },
        20000))
        << "movie " << movie.toStdString() << ", signals " << announced.toStdString() << output();
    EXPECT_EQ(programRecordingStatus(), 2) << output();

    // 3. Stop three seconds after the movie began. The program takes the key
    // on its main loop, which a busy machine delays: its next status change
    // on the bus says when it took it.
    QThread::msleep(std::max<qint64>(0, 3000 - recordingShown.elapsed()));
    const qsizetype announcedBeforeStop = announced.size();
    QElapsedTimer stopPressed;
    stopPressed.start();
    ASSERT_TRUE(programKey(QStringLiteral("shift+super+2")));
    static const QRegularExpression nextStatus(QStringLiteral("'recordingStatus': <[013-7]>"));
    double stopTaken = -1;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            monitor.waitForReadyRead(5);
            announced += monitor.readAll();
            if (!QString::fromUtf8(announced.mid(announcedBeforeStop)).contains(nextStatus))
                return false;
            stopTaken = double(stopPressed.elapsed()) / 1000.0;
            return true;
        },
        30000))
        << "no status change after the stop key: " << announced.toStdString() << output();
    ASSERT_TRUE(vktest::waitUntil([&] { return programRecordingStatus() == 0; }, 30000)) << output();
    // The finished recording flies into the recent-recordings button, and
    // the hint pointing at the list follows two seconds later: Escape closes
    // it before the keyboard is used again.
    EXPECT_TRUE(
        vktest::waitUntil([&] { return !programWindows(QStringLiteral("Recording Animation")).isEmpty(); }, 20000))
        << "no recording-done animation: " << output();
    QThread::msleep(3000);
    ASSERT_TRUE(programKey(QStringLiteral("Escape")));
    monitor.kill();
    monitor.waitForFinished(3000);
    announced += monitor.readAll();
    EXPECT_TRUE(announced.contains("PropertiesChanged") && announced.contains("'recordingStatus': <0>"))
        << announced.toStdString();
    ASSERT_TRUE(vktest::waitUntil([&] { return listed(movie); }, 20000))
        << "the recent recordings do not name " << movie.toStdString();
    const std::vector<ProgramTrack> tracks = programTracks(movie);
    const auto screen = std::find_if(tracks.begin(), tracks.end(),
                                     [](const ProgramTrack &t) { return t.name == QStringLiteral("screen"); });
    ASSERT_NE(screen, tracks.end()) << "no screen track in " << movie.toStdString();
    EXPECT_EQ(screen->type, QStringLiteral("video"));
    // Three seconds from the first frame to the stop key, within half a
    // second; the upper bound also allows the time the program took to
    // announce the stop (an upper bound on its delay in taking the key).
    EXPECT_GE(screen->duration, 2.5);
    EXPECT_LE(screen->duration, 3.5 + stopTaken)
        << "the program announced the stop " << stopTaken << " s after the key\n"
        << programRun(QStringLiteral("ffprobe"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("packet=stream_index,pts_time"), QStringLiteral("-of"), QStringLiteral("csv"),
                       movie})
               .left(3000)
               .toStdString()
        << output();
    QString errors;
    EXPECT_TRUE(programMovieDecodes(movie, &errors)) << errors.toStdString();

    // The key hook: Shift+Control+Alt+Super+A over the main window plays
    // the rainbow animation.
    ASSERT_TRUE(programFocus(window));
    EXPECT_TRUE(
        vktest::waitUntil([&] { return programWindows(QStringLiteral("Recording Animation")).isEmpty(); }, 10000));
    ASSERT_TRUE(programKey(QStringLiteral("shift+ctrl+alt+super+a")));
    EXPECT_TRUE(
        vktest::waitUntil([&] { return !programWindows(QStringLiteral("Recording Animation")).isEmpty(); }, 5000))
        << "the key hook did not animate: " << output();

    // The audio graph from Window > Diagnostics, by the keyboard: Window is
    // the sixth menu, its first item Recording Window (the Developer Window
    // is hidden), then Diagnostics, whose fourth item is Dump Audio Graph.
    // The window shows the picture the dot program drew of the microphone's
    // sound graph.
    ASSERT_TRUE(programFocus(window));
    QThread::msleep(200);
    for (const char *key :
         {"alt", "Right", "Right", "Right", "Right", "Right", "Down", "Down", "Right", "Down", "Down", "Down"}) {
        ASSERT_TRUE(programKey(QString::fromLatin1(key)));
        QThread::msleep(150);
    }
    QThread::msleep(300);
    ASSERT_TRUE(programKey(QStringLiteral("Return")));
    QList<quint64> graphs;
    const bool graphShown = vktest::waitUntil(
        [&] {
            graphs = programWindows(QStringLiteral("Audio Graph"));
            return !graphs.isEmpty();
        },
        20000);
    EXPECT_TRUE(graphShown) << "no audio graph window: " << output();
    int inked = 0;
    if (graphShown) {
        EXPECT_TRUE(vktest::waitUntil(
            [&] {
                const QImage graph = QGuiApplication::primaryScreen()->grabWindow(WId(graphs.front())).toImage();
                inked = 0;
                for (int y = 0; y < graph.height(); ++y)
                    for (int x = 0; x < graph.width(); ++x)
                        if (qGray(graph.pixel(x, y)) < 80)
                            ++inked;
                return inked > 200;
            },
            20000))
            << "the audio graph window shows no drawing (" << inked << " dark pixels): " << output();
    }

    // 4. Advanced mode from the View menu, by the keyboard: Alt reaches the
    // menu bar, View is the fifth menu, its first enabled item (Simple Mode
    // is disabled in simple mode) is Advanced Mode.
    // The graph window stays open and refreshes behind the main window
    // (a refresh does not bring it to the front again).
    ASSERT_TRUE(programRaise(window));
    ASSERT_TRUE(programFocus(window));
    QThread::msleep(200);
    for (const char *key : {"alt", "Right", "Right", "Right", "Right", "Down"}) {
        ASSERT_TRUE(programKey(QString::fromLatin1(key)));
        QThread::msleep(150);
    }
    QThread::msleep(300);
    ASSERT_TRUE(programKey(QStringLiteral("Return")));
    QThread::msleep(500);

    // The window now shows the advanced settings under their tab bar, in the
    // colours of the window the user works in: fill 0.88 over a bottom line
    // of 0.69 (a window in the background would show 0.96 over 0.81).
    QImage advanced;
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            advanced = QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage();
            return programShowsTabBar(advanced, 0.88, 0.69);
        },
        10000))
        << "no tab bar in the main window's colours after Advanced Mode"
        << (programShowsTabBar(advanced, 0.96, 0.81) ? " (it has the background window's)" : "");

    // Quit: exit 0 within 10 s with the frame and the mode stored.
    EXPECT_TRUE(alerts().isEmpty()) << "an alert came while recording: " << output();
    answerAlertsWithTheirDefault();
    EXPECT_EQ(quitWithin(10000), 0) << output();
    expectNoProcessLeft();
    EXPECT_EQ(storedInteger(QStringLiteral("lastSelectedMode")), 1) << output();
    // One hint shown of three.
    EXPECT_EQ(storedInteger(QStringLiteral("kRecentRecordingsPopoverCount")), 2);
    EXPECT_TRUE(storedSettings().contains(QStringLiteral("<key>lastAdvancedFrame.width</key>")));
}

TEST_F(ProgramEndToEnd, YesToQuitWhileRecordingKeepsTheMovie)
{
    launch();
    startMovingPicture();
    const QStringList before = programMovies(videos());
    ASSERT_TRUE(programKey(QStringLiteral("shift+super+1")));
    ASSERT_TRUE(vktest::waitUntil([&] { return programRecordingStatus() == 2; }, 20000)) << output();
    QThread::msleep(2000);
    ASSERT_TRUE(alerts().isEmpty()) << "an alert came while recording: " << output();
    // The quit alert: "No" is the default button and has the focus; Tab
    // moves it to "Yes", which the space bar presses.
    ::kill(pid_t(program.processId()), SIGTERM);
    quint64 alert = 0;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const QList<quint64> shown = alerts();
            alert = shown.isEmpty() ? 0 : shown.front();
            return alert != 0;
        },
        10000))
        << "no quit alert: " << output();
    QThread::msleep(500);
    ASSERT_TRUE(programFocus(alert));
    QThread::msleep(200);
    ASSERT_TRUE(programKey(QStringLiteral("Tab")));
    ASSERT_TRUE(programKey(QStringLiteral("space")));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not quit: " << output();
    EXPECT_EQ(program.exitCode(), 0) << output();
    expectNoProcessLeft();
    QStringList movies = programMovies(videos());
    for (const QString &old : before)
        movies.removeAll(old);
    ASSERT_EQ(movies.size(), 1);
    const QString movie = movies.front();
    QString errors;
    EXPECT_TRUE(programMovieDecodes(movie, &errors)) << errors.toStdString();
    const std::vector<ProgramTrack> tracks = programTracks(movie);
    const auto screen = std::find_if(tracks.begin(), tracks.end(),
                                     [](const ProgramTrack &t) { return t.name == QStringLiteral("screen"); });
    ASSERT_NE(screen, tracks.end()) << "no screen track in " << movie.toStdString();
    EXPECT_GT(screen->duration, 1.0);

    // The next start lists it.
    m_output.clear();
    launch();
    EXPECT_TRUE(listed(movie)) << output();
    EXPECT_EQ(quitWithin(10000), 0) << output();
    expectNoProcessLeft();
}
