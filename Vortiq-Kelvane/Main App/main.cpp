// Entry point of the application.
#include "App/AppDelegate.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingControllerAudioBridge.h"
#include "Recording/RecordingSceneAndProject.h"
#include "Utilities/Categories/SoundCoreAudio.h"
#include "Support/KelvaneErrorRecoveryAttempter.h"
#include "Support/SoftwareUpdater.h"
#include "App/KelvaneApp.h"
#include "Models/RecentRecordingsManager.h"
#include "UI/Editing/EditingWindowController.h"
#include "UI/Preview/KelvaneOSGView.h"
#include "UI/RecentRecordings/RecentRecordingsTableCellView.h"
#include "UI/Preview/ProjectPreviewWindowController.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/Logging.h"

#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Desktop/ApplicationStatusBus.h"
#include "Platform/Display/DisplayRenderers.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Network/UrlSchemeEvents.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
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

int runApplication(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersions();
            return 0;
        }
    }
    // The display check of the start-up and the display provider need the
    // OpenGL renderers, whose reading loads the driver: it runs beside the
    // application object's set-up, and they wait for its answer.
    plat::DisplayRenderers::startReadingInBackground();
    // The scene views' contexts share one group, made with the first view
    // (plat::GLContext::prepareWidgetContextSharing) rather than here: the
    // main window draws no OpenGL, and the driver's set-up would delay it.
    KelvaneApp app(argc, argv);
    KelvaneOSGView::registerSceneViewInterface();
    QApplication::setApplicationName(plat::Bundle::main().name());
    QApplication::setApplicationVersion(plat::Bundle::main().shortVersion());

    // One instance: the first one owns the bus name; a later start hands its
    // files and addresses (a video service's sign-in coming back) to it and
    // ends. Without a session bus this instance runs alone.
    const plat::UrlSchemeEvents::LaunchArguments launch = plat::UrlSchemeEvents::sortLaunchArguments(
        QCoreApplication::arguments().mid(1), QDir::currentPath());
    for (const QString &refused : launch.refused)
        qWarning().noquote() << "Not a file or an address this program opens:" << refused;
    plat::ErrorPtr busError;
    if (!plat::UrlSchemeEvents::listenOnSessionBus(&busError)) {
        if (plat::UrlSchemeEvents::isInstanceRunning()) {
            bool handedOver = true;
            for (const QUrl &address : launch.addresses) {
                plat::ErrorPtr error;
                if (!plat::UrlSchemeEvents::forwardToRunningInstance(address, &error)) {
                    qWarning().noquote() << (error ? error->localizedDescription() : QString());
                    handedOver = false;
                }
            }
            if (!launch.files.isEmpty() || launch.addresses.isEmpty()) {
                plat::ErrorPtr error;
                if (!plat::UrlSchemeEvents::forwardFilesToRunningInstance(launch.files, &error)) {
                    qWarning().noquote() << (error ? error->localizedDescription() : QString());
                    handedOver = false;
                }
            }
            return handedOver ? 0 : 1;
        }
        qWarning().noquote() << "Running alone: files and sign-in addresses opened later will not reach this instance:"
                             << (busError ? busError->localizedDescription() : QString());
    }
    for (const QUrl &address : launch.addresses)
        plat::UrlSchemeEvents::deliver(address);

    app.installTerminationSignalHandlers();
    AppDelegate::Services services;
    services.recentRecordings = [] { return RecentRecordingsManager::sharedManager(); };
    services.recordingController = [] {
        const std::shared_ptr<RecordingController> controller = RecordingController::sharedController();
        const std::weak_ptr<RecordingController> weak = controller;
        // The preset views' sound settings, meters and effect editors.
        RecordingControllerAudio::setShared(std::make_shared<RecordingControllerAudioBridge>(controller));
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
        // The status, read-only on the session bus for other programs.
        plat::ApplicationStatusBus &statusBus = plat::ApplicationStatusBus::shared();
        statusBus.publish();
        statusBus.setRecordingStatus(controller->recordingStatus());
        // Kept to the end of the process (never torn down at exit).
        static auto *statusToken = new plat::ObservationToken;
        if (plat::Observable *status = controller->statusObservable())
            *statusToken = status->observe(
                QStringLiteral("recordingStatus"), plat::ObservingOptions {}, [weak](const plat::KeyValueChange &) {
                    Serializer::asyncOnMain([weak] {
                        if (const auto recorder = weak.lock())
                            plat::ApplicationStatusBus::shared().setRecordingStatus(recorder->recordingStatus());
                    });
                });
        return controller;
    };
    // The live preview window, made with the recording controller.
    services.setupPreviewWindow = [] {
        ProjectPreviewWindowController::sharedPreviewWindow()->setupPreviewStateOnRecordControllerAndMaybeShowPreview();
    };
    // Its properties and font panels come after the main window's first
    // paint (or earlier, when the preview needs them first).
    services.afterMainWindowFirstPaint = [] { ProjectPreviewWindowController::sharedPreviewWindow()->setUpPanels(); };
    services.mainWindowIsBeingHidden = [] {
        ProjectPreviewWindowController::sharedPreviewWindow()->mainWindowIsBeingHidden();
    };
    services.mainWindowIsBeingRestored = [] {
        ProjectPreviewWindowController::sharedPreviewWindow()->mainWindowIsBeingRestored();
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
    // The preset views' screen, window and area buttons open the selection
    // overlay through the application delegate.
    shell.showSelectAreaWindow = [](const std::shared_ptr<Preset> &preset, int selectionMode) {
        if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
            delegate->showSelectAreaWindowForPreset(preset, std::uint64_t(selectionMode));
    };
    // The timer settings' sound plays on the output the user monitors on.
    shell.playSound = [](const QString &path, double seconds) {
        const std::shared_ptr<plat::Sound> sound = plat::Sound::soundWithContentsOfFile(path);
        if (!sound)
            return;
        const std::shared_ptr<RecordingAudioSetup> audio = RecordingController::sharedController()->audioSetup();
        SoundCoreAudio::playToAudioDeviceForDuration(*sound, audio ? audio->audioPreviewDevice() : nullptr,
                                                     std::min(seconds, sound->duration()));
    };
    services.connectSoftwareUpdate = [] {
        auto &updates = static_cast<QLXUpdateControllerClassic &>(QLXUpdateController::updateController());
        updates.awakeFromNib();
        updates.checkForUpdate();
    };
    services.softwareUpdateInProgress = [] { return QLXUpdateController::updateController().updateInProgress(); };
    services.mainWindowFlagsChanged = [](QInputEvent *event) {
        if (!RecordingController::hasSharedController())
            return;
        if (const auto live = RecordingController::sharedController()->recordingSceneAndProject())
            if (const auto scene = live->scene())
                scene->flagsChangedFromProjectWindowController(event);
    };
    services.checkForUpdates = [] { QLXUpdateController::updateController().visualCheckForUpdates(); };
    // The delegate's class set-up comes just before the delegate, as late as
    // it can: its display check waits for the renderers read above.
    AppDelegate::initializeProcess();
    app.setDelegate(std::make_unique<AppDelegate>(std::move(services)));
    // The editing window: the recent-recordings list and the end of a
    // recording open recordings in it.
    EditingWindowController::registerStoryboard();
    EditingWindowOpener::setOpener([](const std::shared_ptr<RecentRecording> &recording) {
        if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
            delegate->showEditingWindowForProject(recording);
    });
    // Files handed over by later starts, and this start's own.
    plat::UrlSchemeEvents::setFilesHandler([](const QStringList &paths) {
        AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate();
        if (!delegate)
            return;
        if (paths.isEmpty())
            delegate->applicationShouldHandleReopen(true);
        else
            delegate->applicationOpenFiles(paths);
    });
    if (!launch.files.isEmpty())
        if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
            delegate->applicationOpenFiles(launch.files);
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    const int status = runApplication(argc, argv);
    // Worker threads (dispatch queues, capture, sound) are never joined, and
    // one may still be finishing a task when the application object is gone.
    // The libraries' finalizers that exit() runs would unload code under it
    // (an exception thrown on such a thread while a library is being unloaded
    // cannot be unwound and aborts the process). Everything the program keeps
    // is written by now: the settings as the application object went, the log
    // once flushed below. So the process ends without those finalizers.
    Logging::flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
