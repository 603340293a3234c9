// The recording commands: each reads the status, then builds a named series
// of tasks and starts it on the superQueue; the tasks run on the main queue.
#include "Recording/RecordingController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/ScheduledKelvaneRecording.h"
#include "Recording/SchedulesWindowController.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

QString trCommands(const char *text) { return QCoreApplication::translate("RecordingController", text); }

} // namespace

void RecordingController::startRecording(const std::shared_ptr<Preset> &preset, Handler handler,
                                         RecordingCompletionHandler recordingCompletionHandler)
{
    if (!preset) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No preset selected - recording cannot begin");
        if (handler)
            handler(false, error);
        return;
    }
    // A start already waiting in the queue or running (its first task, which
    // says "starting", may still wait for this thread), or a recording
    // starting or running, refuses this one at once: nothing of either
    // recording changes. After tear-down there is no queue: nothing can start.
    if (!m_superQueue || isStartingOrHasStartedRecording()
        || m_superQueue->seriesWithNameIsPendingOrRunning(kStartRecordingSeries))
        return;
    preset->activate();
    const auto self = shared_from_this();
    std::shared_ptr<SuperQueueSeries> series = m_superQueue->createNewDependentSeriesOfTasks(kStartRecordingSeries);
    const auto refused = std::make_shared<std::atomic<bool>>(false);

    series->appendFencedTaskWithName(
        QStringLiteral("setup schedule"),
        [self, preset, handler, recordingCompletionHandler, refused](const SuperQueueSeriesPtr &, plat::ErrorPtr *,
                                                                     SuperQueueSeries::Completion fence) {
            if (self->isStartingOrHasStartedRecording()) {
                refused->store(true);
                fence(false, nullptr);
                return false;
            }
            self->setRecordingCompletionHandler(recordingCompletionHandler);
            const std::shared_ptr<ScheduledKelvaneRecording> schedule = preset->schedule();
            self->m_recordingSchedule = schedule;
            self->setRecordingStatus(kRecordingStatusStarting);
            self->updateCaptureGuideForPreset(preset);
            self->followRecorderWithStatusItem();
            if (self->recordingIsScheduledInTheFuture()) {
                // The countdown window holds the series at this fence until
                // the start time; its cancel aborts the recording.
                const std::weak_ptr<RecordingController> weakSelf = self;
                plat::ErrorPtr refusal;
                const bool waiting = SchedulesWindowController::sharedWindowController().setSchedule(
                    schedule,
                    [weakSelf, preset, schedule, fence](const std::shared_ptr<ScheduledRecording> &) {
                        const auto owner = weakSelf.lock();
                        // A schedule the recording has let go of starts nothing.
                        if (!owner || owner->m_recordingSchedule != schedule) {
                            fence(false, nullptr);
                            return;
                        }
                        owner->setupAudioForRecordingWithPreset(preset);
                        fence(true, nullptr);
                    },
                    [weakSelf] {
                        if (const auto owner = weakSelf.lock())
                            owner->_abortRecording();
                    },
                    &refusal);
                if (!waiting) {
                    self->recordingFailed(refusal, kRecordingStatusIdle);
                    if (handler)
                        handler(false, refusal);
                    fence(false, refusal);
                    return false;
                }
                if (handler)
                    handler(true, nullptr);
                return true;
            }
            self->setupAudioForRecordingWithPreset(preset);
            fence(true, nullptr);
            if (handler)
                handler(true, nullptr);
            return true;
        });
    series->appendTaskWithName(QStringLiteral("setup initial state"),
                               [self, preset](const SuperQueueSeriesPtr &, plat::ErrorPtr *) {
                                   self->setupInternalRecordingStateFor(preset, true);
                                   return true;
                               });
    series->appendFencedTaskWithName(
        QStringLiteral("desktop hiding"),
        [self](const SuperQueueSeriesPtr &, plat::ErrorPtr *, SuperQueueSeries::Completion fence) {
            self->sortOutDesktopHiding(false, fence);
            return true;
        });
    __fullSyncCurrentPresetUsingOptionalSeries(series, true);
    series->appendFencedTaskWithName(
        QStringLiteral("countdown timer"),
        [self](const SuperQueueSeriesPtr &, plat::ErrorPtr *, SuperQueueSeries::Completion fence) {
            self->unselectAllLiveSegments();
            self->startCountdownTimer(fence);
            return true;
        });
    series->appendTaskWithName(QStringLiteral("begin recording"),
                               [self](const SuperQueueSeriesPtr &running, plat::ErrorPtr *error) {
                                   return self->beginRecordingAfterCountdownFinished(running, error);
                               });
    const quint64 abortsBefore = m_abortCount.load();
    series->setCompletionHandler([self, refused, abortsBefore](bool success, const plat::ErrorPtr &error) {
        // A cancelled series (stop, abort) ends with success and reports
        // nothing; a refused duplicate start leaves the running one alone.
        // After an abort, the sync tasks that run even in a cancelled series
        // may fail for want of the state the abort cleared: the user asked
        // for the end, so nothing is reported.
        if (success || refused->load() || self->m_abortCount.load() != abortsBefore)
            return;
        // Reported already by the step that failed (the same error), or the
        // failure was handled and cleaned up without an error of its own.
        if (error && error == self->recordingFailedLastObservedError())
            return;
        if (!error && self->recordingStatus() == kRecordingStatusIdle)
            return;
        self->recordingFailed(error);
    });
    m_superQueue->startSeries(series);
}

void RecordingController::abortCurrentSeries()
{
    if (m_superQueue)
        m_superQueue->abortCurrentSeries();
}

bool RecordingController::cancelWaitingScheduleThroughItsWindow()
{
    if (recordingStatus() != kRecordingStatusStarting || !recordingIsScheduledInTheFuture())
        return false;
    SchedulesWindowController &window = SchedulesWindowController::sharedWindowController();
    if (!window.isWindowVisible())
        return false;
    // It asks the user; "Yes" runs the schedule's cancel, which aborts.
    window.cancelSchedule();
    return true;
}

void RecordingController::stopRecording()
{
    if (!m_superQueue || !isStartingOrHasStartedRecording())
        return;
    // The capture object's callbacks stop a recording from its own queues.
    if (!plat::DispatchQueue::isMainThread()) {
        const auto self = shared_from_this();
        Serializer::asyncOnMain([self] { self->stopRecording(); });
        return;
    }
    if (cancelWaitingScheduleThroughItsWindow())
        return;
    abortCurrentSeries();
    const auto self = shared_from_this();
    const std::shared_ptr<Preset> preset = recordingPreset();
    std::shared_ptr<SuperQueueSeries> series = m_superQueue->createNewDependentSeriesOfTasks(kStopRecordingSeries);
    series->appendFencedTaskWithName(
        QStringLiteral("stopping recording"),
        [self](const SuperQueueSeriesPtr &, plat::ErrorPtr *, SuperQueueSeries::Completion fence) {
            if (self->recordingStatus() == kRecordingStatusStarting) {
                self->abortRecording();
                fence(true, nullptr);
                return true;
            }
            self->drawFrame(true);
            const std::shared_ptr<Preset> recording = self->recordingPreset();
            if (recording)
                recording->presetBeingSelected();
            self->updateCaptureGuideForPreset(recording);
            const QUrl output = self->recordingOutputURL();
            const std::shared_ptr<QLXAVCaptureImpl> capture = self->qlxCaptureImpl();
            if (output.isEmpty() || !capture) {
                fence(true, nullptr);
                return true;
            }
            self->cancelPendingStopRecordingMessage();
            self->cancelPendingHintSoundMessage();
            self->stopStatusItemFollowingRecorder();
            capture->stopRecordingWhenDoneCall([self, output, fence](bool success, const plat::ErrorPtr &error) {
                Serializer::dispatchOnMainIfRequired([self, output, fence, success, error] {
                    if (success) {
                        if (self->m_metadataRecorder)
                            self->m_metadataRecorder->endRecording();
                        if (self->m_drawingTimer)
                            self->m_drawingTimer->stop();
                        self->recordingSucceeded(output.toLocalFile(), fence);
                        return;
                    }
                    fence(false, error);
                    self->recordingFailed(error);
                    RecordingController::presentError(error);
                });
            });
            return true;
        });
    m_superQueue->startSeries(series);
    returnFromOfflineMode(preset);
}

void RecordingController::abortRecording()
{
    if (!isStartingOrHasStartedRecording())
        return;
    if (cancelWaitingScheduleThroughItsWindow())
        return;
    if (recordingStatus() == kRecordingStatusStarting || confirmAbortOrRetake(true))
        _abortRecording();
}

void RecordingController::_abortRecording()
{
    if (!m_superQueue)
        return;
    // A start answer still on its way belongs to the recording aborted here.
    ++m_recordingGeneration;
    ++m_abortCount;
    // A countdown window still waiting for this recording's start closes
    // without asking (its own cancel has asked already).
    if (m_recordingSchedule && m_recordingSchedule->hasStartTime()) {
        SchedulesWindowController &scheduleWindow = SchedulesWindowController::sharedWindowController();
        if (scheduleWindow.schedule() == m_recordingSchedule)
            scheduleWindow.looseScheduleAndCloseWindow();
    }
    m_superQueue->abortAllCurrentSeries();
    const std::shared_ptr<Preset> preset = recordingPreset();
    const auto self = shared_from_this();
    std::shared_ptr<SuperQueueSeries> series = m_superQueue->createNewDependentSeriesOfTasks(kAbortingRecordingSeries);
    series->appendTaskWithName(QStringLiteral("cancel stuff"),
                               [self, preset](const SuperQueueSeriesPtr &, plat::ErrorPtr *) {
                                   self->cancelPendingStopRecordingMessage();
                                   self->cancelPendingHintSoundMessage();
                                   self->setRecordingStatus(kRecordingStatusIdle);
                                   self->updateCaptureGuideForPreset(preset);
                                   self->stopStatusItemFollowingRecorder();
                                   if (const std::shared_ptr<QLXAVCaptureImpl> capture = self->qlxCaptureImpl())
                                       capture->cancelRecording();
                                   if (self->m_metadataRecorder)
                                       self->m_metadataRecorder->endRecording();
                                   if (self->m_drawingTimer)
                                       self->m_drawingTimer->stop();
                                   if (const RecordingCompletionHandler handler = self->recordingCompletionHandler())
                                       handler(true, nullptr, nullptr);
                                   self->cleanupRecordingState();
                                   return true;
                               });
    m_superQueue->startSeries(series);
    returnFromOfflineMode(preset);
}

void RecordingController::pauseRecording()
{
    if (!m_superQueue || !isRecording() || isPaused())
        return;
    const auto self = shared_from_this();
    m_superQueue->runSingleSubtaskNamed(kPauseRecordingSeries, [self] {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Pausing recording.");
        self->setRecordingStatus(kRecordingStatusPaused);
        self->setRecordingPauseTimeInHostTime(self->getCurrentCMTime());
        if (const std::shared_ptr<QLXAVCaptureImpl> capture = self->qlxCaptureImpl())
            capture->setRecordingPaused(true);
        self->updateCaptureGuide();
    });
}

void RecordingController::resumeRecording()
{
    if (!m_superQueue || !isPaused())
        return;
    const auto self = shared_from_this();
    m_superQueue->runSingleSubtaskNamed(kResumeRecordingSeries, [self] {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Resuming recording.");
        if (const std::shared_ptr<QLXAVCaptureImpl> capture = self->qlxCaptureImpl())
            capture->setRecordingPaused(false);
        self->setRecordingStatus(kRecordingStatusStarted);
        self->updateCaptureGuide();
    });
}

void RecordingController::retakeRecording()
{
    if (!m_superQueue || !isRecording() || !confirmAbortOrRetake(false))
        return;
    const auto self = shared_from_this();
    std::shared_ptr<SuperQueueSeries> series = m_superQueue->createNewDependentSeriesOfTasks(kRetakeRecordingSeries);
    series->appendFencedTaskWithName(
        QStringLiteral("countdown timer"),
        [self](const SuperQueueSeriesPtr &, plat::ErrorPtr *, SuperQueueSeries::Completion fence) {
            self->cancelPendingStopRecordingMessage();
            self->cancelPendingHintSoundMessage();
            if (const std::shared_ptr<QLXAVCaptureImpl> capture = self->qlxCaptureImpl())
                capture->cancelRecording();
            self->setRecordingStartTimeInHostTime(plat::MediaTime::invalid());
            self->setRecordingPauseTimeInHostTime(plat::MediaTime::invalid());
            self->m_recordingStartDate = QDateTime();
            self->setRecordingStatus(kRecordingStatusStarting);
            self->updateCaptureGuide();
            self->startCountdownTimer(fence);
            return true;
        });
    series->appendTaskWithName(QStringLiteral("begin recording"),
                               [self](const SuperQueueSeriesPtr &running, plat::ErrorPtr *error) {
                                   return self->beginRecordingAfterCountdownFinished(running, error);
                               });
    m_superQueue->startSeries(series);
}

bool RecordingController::confirmAbortOrRetake(bool abort)
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    if (preferences.dontShowAbortOrRetakeRecordingWarning())
        return true;
    if (QWidget *window = QApplication::activeWindow())
        window->activateWindow();
    Alert alert;
    alert.style = AlertStyle::Informational;
    alert.message = abort ? trCommands("Abort recording?") : trCommands("Retake recording?");
    alert.informative = abort ? trCommands("Are you sure you want to abort this recording? Anything you've recorded "
                                           "so far will be lost.")
                              : trCommands("Are you sure you want to retake this recording? Anything you've "
                                           "recorded so far will be lost.");
    alert.buttons = {trCommands("Cancel"), trCommands("OK")};
    alert.showsSuppressionButton = true;
    bool suppressed = false;
    const int response = runAlert(alert, &suppressed);
    preferences.setDontShowAbortOrRetakeRecordingWarning(suppressed);
    return response != 1000;
}
