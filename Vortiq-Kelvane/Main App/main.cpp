// Entry point of the application.
#include "App/AppDelegate.h"
#include "Recording/RecordingController.h"
#include "Support/KelvaneErrorRecoveryAttempter.h"
#include "Support/SoftwareUpdater.h"
#include "App/KelvaneApp.h"
#include "Models/RecentRecordingsManager.h"
#include "UI/Preview/KelvaneOSGView.h"
#include "UI/Preview/ProjectPreviewWindowController.h"
#include "Presets/Views/PresetViewServices.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Network/UrlSchemeEvents.h"

#include <QtCore/QDebug>
#include <QtCore/QUrl>

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
const char *QLXShared_version();
const char *QLXSharedModern_version();
const char *QLXAVFoundation_version();
const char *VortiqAudioCapture_version();
const char *QLXSharedEditing_version();
}

namespace {

void printVersions()
{
    const plat::Bundle &bundle = plat::Bundle::main();
    std::printf("%s %s (%s)\n", qPrintable(bundle.name()), qPrintable(bundle.shortVersion()),
                qPrintable(bundle.version()));
    std::printf("  QLXShared %s\n", QLXShared_version());
    std::printf("  QLXSharedModern %s\n", QLXSharedModern_version());
    std::printf("  QLXAVFoundation %s\n", QLXAVFoundation_version());
    std::printf("  VortiqAudioCapture %s\n", VortiqAudioCapture_version());
    std::printf("  QLXSharedEditing %s\n", QLXSharedEditing_version());
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersions();
            return 0;
        }
    }
    // The scene views' contexts (on screen and off screen) share one group.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KelvaneApp app(argc, argv);
    AppDelegate::initializeProcess();
    KelvaneOSGView::registerSceneViewInterface();
    QApplication::setApplicationName(plat::Bundle::main().name());
    QApplication::setApplicationVersion(plat::Bundle::main().shortVersion());

    // Started by the desktop with one of our own addresses (a video service's
    // sign-in coming back): the running instance gets it, and this one ends.
    QUrl schemeAddress;
    for (int i = 1; i < argc; ++i) {
        const QUrl url(QString::fromLocal8Bit(argv[i]), QUrl::StrictMode);
        if (url.isValid() && plat::UrlSchemeEvents::isOwnScheme(url)) {
            schemeAddress = url;
            break;
        }
    }
    if (!schemeAddress.isEmpty() && plat::UrlSchemeEvents::forwardToRunningInstance(schemeAddress))
        return 0;
    plat::ErrorPtr busError;
    if (!plat::UrlSchemeEvents::listenOnSessionBus(&busError))
        qWarning().noquote() << "Sign-in addresses from the browser will not reach this instance:"
                             << (busError ? busError->localizedDescription() : QString());
    if (!schemeAddress.isEmpty())
        plat::UrlSchemeEvents::deliver(schemeAddress);

    app.installTerminationSignalHandlers();
    AppDelegate::Services services;
    services.recentRecordings = [] { return RecentRecordingsManager::sharedManager(); };
    services.recordingController = [] {
        const std::shared_ptr<RecordingController> controller = RecordingController::sharedController();
        const std::weak_ptr<RecordingController> weak = controller;
        KelvaneErrorRecoveryAttempter::setRecorderStateSource([weak] {
            KelvaneErrorRecoveryAttempter::RecorderState state;
            if (const auto recorder = weak.lock()) {
                state.recording = recorder->isRecording();
                state.paused = recorder->isPaused();
                state.durationSeconds = double(recorder->recordingDurationSeconds());
                state.status = recorder->recordingStatus();
                state.statusText = RecordingController::descriptionForRecordingStatus(state.status);
            }
            return state;
        });
        return controller;
    };
    // The live preview window, made with the recording controller.
    services.setupPreviewWindow = [] {
        ProjectPreviewWindowController::sharedPreviewWindow()->setupPreviewStateOnRecordControllerAndMaybeShowPreview();
    };
    services.mainWindowIsBeingHidden = [] {
        ProjectPreviewWindowController::sharedPreviewWindow()->mainWindowIsBeingHidden();
    };
    services.togglePreviewAttachment = [] {
        ProjectPreviewWindowController::sharedPreviewWindow()->togglePreviewAttachment();
    };
    PresetViewShell &shell = PresetViewShell::shared();
    shell.previewDocked = [] { return ProjectPreviewWindowController::sharedPreviewWindow()->docked(); };
    shell.dockedViewWillAppear = [](QWidget *view) {
        ProjectPreviewWindowController::sharedPreviewWindow()->dockedViewWillAppear(view);
    };
    shell.dockedViewWillDisappear = [](QWidget *view) {
        ProjectPreviewWindowController::sharedPreviewWindow()->dockedViewWillDisappear(view);
    };
    shell.setPreviewViewHost = [](const std::shared_ptr<PreviewViewHost> &host) {
        ProjectPreviewWindowController::sharedPreviewWindow()->setPreviewViewHost(host);
    };
    services.connectSoftwareUpdate = [] {
        auto &updates = static_cast<QLXUpdateControllerClassic &>(QLXUpdateController::updateController());
        updates.awakeFromNib();
        updates.checkForUpdate();
    };
    services.softwareUpdateInProgress = [] { return QLXUpdateController::updateController().updateInProgress(); };
    services.checkForUpdates = [] { QLXUpdateController::updateController().visualCheckForUpdates(); };
    app.setDelegate(std::make_unique<AppDelegate>(std::move(services)));
    return QApplication::exec();
}
