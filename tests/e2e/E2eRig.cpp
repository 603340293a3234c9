#include "tests/e2e/E2eRig.h"

#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "VortiqAudioCapture/Source/AudioDeviceSwitcher.h"
#include "VortiqAudioCapture/Source/AudioOutputGuard.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Display/ScreenList.h"

#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <future>

namespace e2e {

namespace {

QString describe(const plat::ErrorPtr &error) { return error ? error->description() : QStringLiteral("(no error)"); }

bool pulseHas(const QString &kind, const QString &name)
{
    const QString list = pulsetest::pactl({QStringLiteral("list"), QStringLiteral("short"), kind});
    for (const QString &line : list.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1 && fields[1] == name)
            return true;
    }
    return false;
}

// Waits for an outcome handler's answer on the main thread's event loop.
struct Outcome
{
    std::shared_ptr<std::promise<std::pair<bool, plat::ErrorPtr>>> promise =
        std::make_shared<std::promise<std::pair<bool, plat::ErrorPtr>>>();
    std::shared_future<std::pair<bool, plat::ErrorPtr>> future = promise->get_future().share();
    QLXAVInputOutcomeHandler handler()
    {
        auto p = promise;
        return [p](bool success, bool, plat::ErrorPtr error) { p->set_value({success, error}); };
    }
    QLXAVWorkHandler workHandler()
    {
        auto p = promise;
        return [p](bool success, plat::ErrorPtr error) { p->set_value({success, error}); };
    }
    bool wait(int timeoutMs, QString *failure, const QString &what)
    {
        if (!vktest::waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               timeoutMs)) {
            *failure = what + QStringLiteral(": no answer within %1 ms").arg(timeoutMs);
            return false;
        }
        const auto [ok, error] = future.get();
        if (!ok)
            *failure = what + QStringLiteral(" failed: ") + describe(error);
        return ok;
    }
};

class DropCounter : public QLXAVCaptureDelegate
{
public:
    void qlxAVCaptureDroppedFrame(AbstractCaptureImpl &, const QString &) override { ++dropped; }
    std::atomic<int> dropped {0};
};

} // namespace

bool displayAndCropForWindow(const QRect &windowPixels, plat::DisplayID *display, QRectF *crop)
{
    const auto configuration = plat::ScreenList::shared().refresh();
    for (const plat::ScreenPtr &screen : configuration->screens()) {
        if (!screen->pixelBounds.contains(windowPixels))
            continue;
        *display = screen->displayID;
        const double scale = screen->backingScaleFactor > 0 ? screen->backingScaleFactor : 1.0;
        const QRect local = windowPixels.translated(-screen->pixelBounds.topLeft());
        // Points, origin at the display's bottom-left corner.
        *crop = QRectF(local.x() / scale, (screen->pixelBounds.height() - local.y() - local.height()) / scale,
                       local.width() / scale, local.height() / scale);
        return true;
    }
    return false;
}

// --- the world ----------------------------------------------------------------------------

E2eWorld::E2eWorld(bool applicationSound, QSize windowSize, std::optional<QPoint> windowOrigin)
{
    if (windowSize.isEmpty())
        windowSize = QSize(kWindowWidth, kWindowHeight);
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    m_feedSink = QStringLiteral("vk_e2e_feed_") + suffix;
    m_micSource = QStringLiteral("vk_e2e_mic_") + suffix;
    m_feedModule = loadModule(pulsetest::nullSinkArguments(m_feedSink, 2, QStringLiteral("E2e_Feed")));
    m_micModule = loadModule({QStringLiteral("module-remap-source"), QStringLiteral("source_name=") + m_micSource,
                              QStringLiteral("master=") + m_feedSink + QStringLiteral(".monitor"),
                              QStringLiteral("source_properties=device.description=E2e_Microphone")});
    if (!ok())
        return;

    m_previousDefaultSink = pulsetest::defaultSink();
    if (applicationSound) {
        const QString captureSink = QString::fromLatin1(plat::audio::kCaptureSinkName);
        if (!pulseHas(QStringLiteral("sinks"), captureSink))
            m_captureModule = loadModule(pulsetest::nullSinkArguments(captureSink));
        if (!ok())
            return;
        AudioDevice::useTheNewVortiqAudioCaptureDevicePleaseFallback(false);
        if (!vktest::waitUntil([] { return bool(AudioDevice::VortiqAudioCaptureDevice()); }, 10000)) {
            m_error = QStringLiteral("the output switcher's capture device did not appear");
            return;
        }
        m_switcher = std::make_shared<AudioDeviceSwitcher>();
        m_switcher->setDaemonConnection(std::make_shared<AudioOutputGuard>(m_guardFolder.path()));
        m_switcher->init();
        if (!m_switcher->switchOutputToCaptureDevice()) {
            m_error = QStringLiteral("the output switcher did not switch to its capture device");
            return;
        }
        if (!vktest::waitUntil([] { return pulsetest::defaultSink() == QLatin1String(plat::audio::kCaptureSinkName); },
                               5000)) {
            m_error = QStringLiteral("the default output is not the capture device");
            return;
        }
    }

    const QRect root = plat::ScreenList::shared().refresh()->screens().front()->pixelBounds;
    m_window = windowOrigin ? QRect(*windowOrigin, windowSize)
                            : QRect(root.right() + 1 - windowSize.width(), root.bottom() + 1 - windowSize.height(),
                                    windowSize.width(), windowSize.height());
    QStringList arguments {
        QStringLiteral("--geometry"),
        QStringLiteral("%1x%2+%3+%4").arg(m_window.width()).arg(m_window.height()).arg(m_window.x()).arg(m_window.y()),
        QStringLiteral("--mic-sink"), m_feedSink};
    if (applicationSound)
        arguments << QStringLiteral("--app-sink") << QStringLiteral("default");
    else
        arguments << QStringLiteral("--no-app");
    m_client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_client.start(QStringLiteral(VK_E2E_SIGNAL_CLIENT), arguments);
    if (!m_client.waitForStarted(10000)) {
        m_error = QStringLiteral("the signal client did not start: ") + m_client.errorString();
        return;
    }
    const bool ready = vktest::waitUntil(
        [&] {
            m_clientSaid += m_client.readAllStandardOutput();
            return m_clientSaid.contains("ready") || m_client.state() == QProcess::NotRunning;
        },
        15000);
    if (!ready || !m_clientSaid.contains("ready"))
        m_error = QStringLiteral("the signal client did not get ready: ") + QString::fromUtf8(m_clientSaid);
}

E2eWorld::~E2eWorld()
{
    if (m_client.state() != QProcess::NotRunning) {
        m_client.closeWriteChannel();
        if (!m_client.waitForFinished(5000)) {
            m_client.kill();
            m_client.waitForFinished(5000);
        }
    }
    if (m_switcher)
        m_switcher->switchOutputToPreviousDefaultDevice(true);
    if (!m_previousDefaultSink.isEmpty())
        pulsetest::setDefaultSink(m_previousDefaultSink);
    for (const QString &module : {m_micModule, m_feedModule, m_captureModule})
        if (!module.isEmpty())
            pulsetest::pactl({QStringLiteral("unload-module"), module});
}

QString E2eWorld::loadModule(const QStringList &arguments)
{
    if (!ok())
        return {};
    const QString index = pulsetest::pactl(QStringList {QStringLiteral("load-module")} + arguments);
    if (index.isEmpty())
        m_error = QStringLiteral("could not load ") + arguments.join(QLatin1Char(' '));
    return index;
}

std::vector<ShownFlash> E2eWorld::shownFlashes()
{
    m_clientSaid += m_client.readAllStandardOutput();
    std::vector<ShownFlash> flashes;
    const QList<QByteArray> lines = m_clientSaid.split('\n');
    // Whole lines only: the last piece may still be being written.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(' ');
        if (fields.size() != 4 || fields[0] != "flash")
            continue;
        flashes.push_back({fields[1].toLong(), fields[2].toDouble() / 1e6, fields[3].toDouble() / 1e6});
    }
    return flashes;
}

bool E2eWorld::unplugMicrophone()
{
    if (m_micModule.isEmpty())
        return false;
    const bool done = !pulsetest::pactl({QStringLiteral("unload-module"), m_micModule}).isNull();
    m_micModule.clear();
    return done;
}

QProcessEnvironment E2eWorld::childEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VK_E2E_MICROPHONE"), m_micSource);
    environment.insert(
        QStringLiteral("VK_E2E_WINDOW"),
        QStringLiteral("%1,%2,%3,%4").arg(m_window.x()).arg(m_window.y()).arg(m_window.width()).arg(m_window.height()));
    return environment;
}

// --- the recorder -------------------------------------------------------------------------------

E2eRecorder::E2eRecorder(const QString &microphoneName, const QRect &windowPixels, bool applicationSound, int frameRate)
{
    if (!vktest::waitUntil([&] { return bool(m_microphone = plat::CaptureDevice::deviceWithUniqueID(microphoneName)); },
                           10000)) {
        m_error = QStringLiteral("no capture device for the microphone ") + microphoneName;
        return;
    }
    plat::DisplayID display = 0;
    QRectF crop;
    if (!displayAndCropForWindow(windowPixels, &display, &crop)) {
        m_error = QStringLiteral("no display holds the signal window");
        return;
    }
    if (applicationSound)
        AudioDevice::useTheNewVortiqAudioCaptureDevicePleaseFallback(false);
    m_capture = QLXAVFoundationSession::createSession();
    {
        Outcome outcome;
        m_capture->setDisplayID(display, plat::MediaTime::make(1, frameRate), crop, outcome.handler());
        if (!outcome.wait(15000, &m_error, QStringLiteral("setting the display")))
            return;
    }
    {
        Outcome outcome;
        m_capture->replaceNamedDevice(kTrackNameMicrophone, m_microphone, outcome.handler());
        if (!outcome.wait(15000, &m_error, QStringLiteral("setting the microphone")))
            return;
    }
    qint32 mask = QLXAVCaptureImpl::kWriterOutputScreen | QLXAVCaptureImpl::kWriterOutputMicrophone;
    if (applicationSound) {
        Outcome outcome;
        m_capture->setRecordApplicationAudio(true, outcome.handler());
        if (!outcome.wait(15000, &m_error, QStringLiteral("recording application sound")))
            return;
        mask |= QLXAVCaptureImpl::kWriterOutputApplicationAudio;
    }
    m_capture->setWriterOutputMask(mask);
    m_dropCounter = std::make_shared<DropCounter>();
    m_capture->setCaptureDelegate(m_dropCounter);
    m_capture->setFrameProcessorErrorBlock([this](AbstractCaptureImpl &, bool, plat::ErrorPtr error) {
        std::lock_guard lock(m_errorsMutex);
        m_writingErrors << describe(error);
    });
    m_capture->start();
}

E2eRecorder::~E2eRecorder()
{
    if (m_capture) {
        m_capture->setFrameProcessorErrorBlock(nullptr);
        m_capture->cleanUp();
    }
}

bool E2eRecorder::start(const E2eRecordingPlan &plan)
{
    if (!ok())
        return false;
    if (!plan.videoCodec.isEmpty())
        m_capture->setVideoSessionPresetKey(plan.videoCodec);
    m_capture->setAudioSessionPresetKey(plan.audioPreset);
    Outcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    if (!m_capture->startRecordingToURL(QUrl::fromLocalFile(plan.path), plan.containerType, outcome.workHandler())) {
        m_error = QStringLiteral("the capture object refused to record");
        return false;
    }
    const bool started = outcome.wait(20000, &m_error, QStringLiteral("starting the recording"));
    m_startMilliseconds = elapsed.elapsed();
    return started;
}

bool E2eRecorder::stop(int timeoutMs)
{
    Outcome outcome;
    m_capture->stopRecordingWhenDoneCall(outcome.workHandler());
    const bool stopped = outcome.wait(timeoutMs, &m_error, QStringLiteral("stopping the recording"));
    m_stopNote.clear();
    if (stopped && outcome.future.get().second)
        m_stopNote = describe(outcome.future.get().second);
    return stopped;
}

int E2eRecorder::droppedFrames() const
{
    const auto counter = std::dynamic_pointer_cast<DropCounter>(m_dropCounter);
    return counter ? counter->dropped.load() : 0;
}

QStringList E2eRecorder::writingErrors() const
{
    std::lock_guard lock(m_errorsMutex);
    return m_writingErrors;
}

} // namespace e2e
