#include "App/KelvaneApp.h"
#include "App/Views/RecordButton.h"
#include "App/VortiqMainController.h"
#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedSettingsViewController.h"
#include "Recording/RecordingController.h"

#include "QLXAVFoundation/Source/Video/VideoReencoder.h"
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Media/AssetWriterSettings.h"

#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/UI/About/AboutBoxInfo.h"
#include "QLXSharedModern/UI/About/AboutBoxWindowController.h"

#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>

#include <cstdio>

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QSessionManager>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gKelvaneSignalPipe[2] = {-1, -1};

void kelvaneTerminationSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gKelvaneSignalPipe[1], &byte, 1);
    errno = saved;
}

// The about window's text comes from the application object.
class KelvaneAboutInfo : public AboutBoxInfo
{
public:
    std::optional<AttributedText> aboutBoxInfoString() override
    {
        const KelvaneApp *app = KelvaneApp::kelvanely();
        if (!app || !app->aboutBoxWindowController())
            return std::nullopt;
        return app->aboutBoxInfoString();
    }
};

} // namespace

KelvaneApp::KelvaneApp(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    // The session ending (logout) asks like Quit does.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!m_delegate || m_quitting)
            return;
        const AppDelegate::TerminateReply answer = m_delegate->applicationShouldTerminate();
        if (answer == AppDelegate::TerminateReply::Cancel) {
            manager.cancel();
        } else if (answer == AppDelegate::TerminateReply::Now) {
            proceedToQuit();
        }
    });
}

KelvaneApp::~KelvaneApp()
{
    m_delegate.reset();
    if (m_signalNotifier) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        delete m_signalNotifier;
        ::close(gKelvaneSignalPipe[0]);
        ::close(gKelvaneSignalPipe[1]);
        gKelvaneSignalPipe[0] = gKelvaneSignalPipe[1] = -1;
    }
}

KelvaneApp *KelvaneApp::kelvanely() { return dynamic_cast<KelvaneApp *>(QCoreApplication::instance()); }

AppDelegate *KelvaneApp::kelvaneAppDelegate()
{
    KelvaneApp *app = kelvanely();
    return app ? app->delegate() : nullptr;
}

VortiqMainController *KelvaneApp::mainController()
{
    VortiqMainWindowController *controller = mainWindowController();
    return controller ? controller->mainController() : nullptr;
}

void KelvaneApp::performRecordingDoneAnimation(bool rainbow)
{
    if (VortiqMainWindowController *controller = mainWindowController())
        controller->animateRecordingFrom(controller->mainController()->recordingButton(),
                                         controller->recentRecordingsButtonView(), rainbow);
}

bool KelvaneApp::isRainbowKeyEvent(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event.modifiers() & all) != all)
        return false;
    const std::optional<plat::VirtualKey::Code> code = plat::KeyCodeTable::codeForEvdevXKeycode(event.nativeScanCode());
    return code && *code == plat::VirtualKey::kA;
}

bool KelvaneApp::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isRainbowKeyEvent(*static_cast<QKeyEvent *>(event))) {
        AppDelegate *delegate = m_delegate.get();
        VortiqMainWindowController *controller = delegate ? delegate->mainWindowController() : nullptr;
        if (controller && controller->isWindowVisible() && delegate->isInMainWindowMode()) {
            performRecordingDoneAnimation(true);
            return true;
        }
    }
    return QApplication::notify(receiver, event);
}

void KelvaneApp::showOurAboutBox()
{
    if (!m_aboutBox)
        m_aboutBox = std::make_unique<AboutBoxWindowController>(std::make_shared<KelvaneAboutInfo>());
    m_aboutBox->showWindow();
}

AttributedText KelvaneApp::aboutBoxInfoString() const
{
    if (!m_aboutBox)
        return AttributedText();
    AttributedText text = m_aboutBox->standardMutableAboutInfo();
    const auto yesNo = [](bool yes) { return yes ? QStringLiteral("Yes") : QStringLiteral("No"); };
    text.append(
        QStringLiteral("\r\n\r\nHardware H264 encoding: %1")
            .arg(yesNo(QLXAVSystem::sharedQLXAVSystem().canPerformHardwareH264Compression()))
        + QStringLiteral("\r\nHardware HEVC encoding: %1").arg(yesNo(QLXAVSystem::canPerformHardwareHEVCCompression()))
        + QStringLiteral("\r\nSoftware HEVC encoding: %1")
              .arg(yesNo(QLXAVSystem::canPerformSoftwareHEVCCompression())));
    return text;
}

void KelvaneApp::reencodeLatestRecording()
{
    const RecentRecordingPtr newest = RecentRecordingsManager::sharedManager()->firstRecording();
    const auto movie = newest ? newest->movieFile() : nullptr;
    if (!movie)
        return;
    const QString path = movie->path();
    const QString type = newest->preset() ? plat::kFileTypeQuickTimeMovie
                                          : QLXAVSystem::containerForExtension(QFileInfo(path).suffix());
    const auto reencoder = VideoReencoder::create();
    reencoder->setProgressHandler(
        [](float progress) { QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Progress: %2.2f", double(progress)); });
    reencoder->reencodeMovie(
        path, type, [reencoder](bool success, bool cancelled, const QString &target, const plat::ErrorPtr &error) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Success: %d, Cancelled: %d.", int(success), int(cancelled));
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Target: %@", target);
            if (error)
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Error: %@", error->description());
        });
}

void KelvaneApp::editFirstRecording()
{
    if (AppDelegate *delegate = kelvaneAppDelegate())
        delegate->editFirstRecording();
}

void KelvaneApp::toggleOffline() { RecordingController::sharedController()->toggleOffline(); }

void KelvaneApp::dumpAudioGraph() { RecordingController::sharedController()->showGraphForAudioEngine(2.0f); }

void KelvaneApp::dumpSceneGraph() { RecordingController::sharedController()->dumpSceneGraph(); }

void KelvaneApp::toggleReplaceDesktopBackground()
{
    RecordingController::sharedController()->toggleReplaceDesktopBackground();
}

void KelvaneApp::toggleColourCorrection() { RecordingController::sharedController()->toggleColourCorrection(); }

void KelvaneApp::toggleOpenGLAlpha()
{
    showRecordingPreview();
    RecordingController::sharedController()->toggleOpenGLAlpha();
}

void KelvaneApp::showRecordingPreview()
{
    AppDelegate *delegate = kelvaneAppDelegate();
    VortiqMainWindowController *controller = mainWindowController();
    if (!delegate || !controller)
        return;
    // The Visuals tab, in advanced mode (the mode control follows).
    controller->switchToMode(VortiqMainController::kAdvancedMode);
    if (const auto tabs = std::dynamic_pointer_cast<AdvancedSettingsViewController>(
            controller->mainController()->currentController()))
        tabs->selectTab(3);
}

void KelvaneApp::showCountdownTest()
{
    if (m_countdownTest) {
        m_countdownTest->stop();
        m_countdownTest.reset();
        return;
    }
    m_countdownTest = CountdownTimer::initWithTime(5, QGuiApplication::primaryScreen(), QStringLiteral("a"), [] {
        std::fprintf(stderr, "CDT done\n");
        if (KelvaneApp *app = kelvanely())
            app->m_countdownTest.reset();
    });
    m_countdownTest->go();
}

void KelvaneApp::performEncodingStartedAnimation()
{
    if (VortiqMainWindowController *controller = mainWindowController())
        controller->animateStartEncodingAt(controller->recentRecordingsButtonView());
}

VortiqMainWindowController *KelvaneApp::mainWindowController()
{
    AppDelegate *delegate = kelvaneAppDelegate();
    return delegate ? delegate->mainWindowController() : nullptr;
}

void KelvaneApp::setDelegate(std::unique_ptr<AppDelegate> delegate)
{
    m_delegate = std::move(delegate);
    if (!m_delegate)
        return;
    m_delegate->setTerminationReplyHandler([this](bool quit) {
        if (quit)
            proceedToQuit();
    });
    QTimer::singleShot(0, this, [this] {
        if (m_delegate)
            m_delegate->applicationDidFinishLaunching();
    });
}

void KelvaneApp::terminate()
{
    if (m_quitting)
        return;
    if (!m_delegate) {
        proceedToQuit();
        return;
    }
    if (m_delegate->applicationShouldTerminate() == AppDelegate::TerminateReply::Now)
        proceedToQuit();
}

void KelvaneApp::proceedToQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    QCoreApplication::exit(0);
}

bool KelvaneApp::installTerminationSignalHandlers()
{
    if (m_signalNotifier)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gKelvaneSignalPipe) != 0) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot watch for termination signals: %@",
               QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(gKelvaneSignalPipe[1], F_SETFL, O_NONBLOCK);
    m_signalNotifier = new QSocketNotifier(gKelvaneSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] { readSignalPipe(); });
    struct sigaction action = {};
    action.sa_handler = kelvaneTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

void KelvaneApp::readSignalPipe()
{
    char byte = 0;
    if (::read(gKelvaneSignalPipe[0], &byte, 1) != 1)
        return;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Termination signal %@: quitting", QString::number(int(byte)));
    terminate();
}
