#include "App/KelvaneApp.h"
#include "App/VortiqMainWindowController.h"

#include "QLXShared/Source/Logging/QLXLog.h"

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
