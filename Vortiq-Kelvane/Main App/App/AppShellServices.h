#pragma once
// What the application shell calls of the recording controller and of the
// recent-recordings manager. Those objects answer these interfaces; the
// shell holds them through the launch services it is given (AppDelegate).
//
// Threads: the main thread, except where an operation says otherwise.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QUrl>
#include <QtCore/QtGlobal>

#include <functional>
#include <memory>

class ControlPanelWindowController;
namespace plat {
class Observable;
class UndoManager;
} // namespace plat
class KelvaneControlPanelDataSource;

class VORTIQKELVANEAPP_EXPORT AppRecordingController
{
public:
    virtual ~AppRecordingController();

    // A recording is starting, scheduled or running (paused included).
    virtual bool isStartingOrHasStartedRecording() const = 0;
    // Recording or paused (not while starting).
    virtual bool isRecording() const = 0;
    virtual bool isPaused() const = 0;
    // The running recording records the camera.
    virtual bool recordingCamera() const = 0;
    // Announces "recordingStatus" on every status change (any thread); null
    // when the controller announces nothing.
    virtual plat::Observable *statusObservable() = 0;
    // The started recording waits for its scheduled time.
    virtual bool recordingIsScheduledInTheFuture() const = 0;
    // Stops the recording that is starting or running; `done` runs once on
    // the main thread after the movie writer has finished and the recording
    // has become a recent recording (or failed to). Nothing running: `done`
    // runs at once.
    virtual void stopRecordingForQuit(std::function<void()> done) = 0;
    // Preset changes between these two reach the recording set-up once.
    virtual void beginPresetModificationGrouping() = 0;
    virtual void endPresetModificationGrouping() = 0;
    // Rebuilds the input-event recorder (accessibility access was granted).
    virtual void resetMetadataRecorder() = 0;
    // The application is quitting: the input-event recorder ends.
    virtual void applicationWillQuit() = 0;
    // Redraws the capture guide on screen from the current settings.
    virtual void updateCaptureGuide() = 0;
    // Application sound and microphone playthrough stop (the main window
    // closed with nothing recording).
    virtual void turnOffAudioPlaythrough() = 0;
    // The control panel's data source, and the panel the recording state goes to.
    virtual std::shared_ptr<KelvaneControlPanelDataSource> controlPanelDataSource() = 0;
    virtual void registerControlPanel(const std::shared_ptr<ControlPanelWindowController> &panel) = 0;
    // The undo manager of the live recording project (what the user changes
    // in the live preview); null while there is no live project.
    virtual std::shared_ptr<plat::UndoManager> liveProjectUndoManager() const = 0;
};

class VORTIQKELVANEAPP_EXPORT AppRecentRecordings
{
public:
    virtual ~AppRecentRecordings();

    // A recording of the list is being encoded; cancelAllEncodings() cancels them.
    virtual bool recordingIsEncoding() const = 0;
    virtual void cancelAllEncodings() = 0;
    // The list is still loading, and how far (0 to 1). Any thread.
    virtual bool isLoadingRecordings() const = 0;
    virtual double loadingProgress() const = 0;
    virtual qsizetype numberOfRecentRecordings() const = 0;
    // Writes the list (nothing while it is still loading).
    virtual void saveRecentRecordings() = 0;
    // Adds a movie opened with the application; false when it is listed
    // already (or cannot be added).
    virtual bool addNewFromURLIfNotAlreadyExist(const QUrl &movieURL) = 0;
};
