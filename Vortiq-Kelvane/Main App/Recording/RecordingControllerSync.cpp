// The full preset sync (the pipeline re-applied from the recording preset),
// preset and preview switches, grouping of preset edits, and the way back to
// the live preview after a recording.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include <atomic>
#include <memory>

namespace {

constexpr const char *kOfflineRefusal = "It is not valid to call %s when in offline mode";

} // namespace

std::shared_ptr<SuperQueueSeries> RecordingController::__fullSyncCurrentPresetUsingOptionalSeries(
    std::shared_ptr<SuperQueueSeries> series, bool offline)
{
    if (m_presetModificationGroupingCount.load() > 0) {
        m_pendingSync.store(true);
        return series;
    }
    m_pendingSync.store(false);
    if (!series && !m_superQueue)
        return nullptr;
    if (!series)
        series = m_superQueue->createNewDependentSeriesOfTasks(kSyncCurrentPresetSeries);
    const auto self = shared_from_this();
    // A sync for the live preview that was queued before a recording took
    // the scene offline runs behind that recording's start, while it
    // records: the start's own sync has applied the preset, and an online
    // sync now would remove or re-route the scene the recording is drawn
    // from. Decided when the series runs, for all of its tasks.
    const auto standDown = std::make_shared<std::atomic<bool>>(false);
    series->appendTaskWithName(QStringLiteral("Check for a preset"),
                               [self, offline, standDown](const SuperQueueSeriesPtr &running, plat::ErrorPtr *) {
                                   if (!offline && self->isRecordingInOfflineMode()) {
                                       QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                                                    "A recording runs in offline mode, so the queued sync is skipped");
                                       standDown->store(true);
                                       running->cancelAllOperations();
                                       return true;
                                   }
                                   if (!self->recordingPreset()) {
                                       self->updateForNoPresetSelected();
                                       running->cancelAllOperations();
                                   }
                                   return true;
                               });
    series->appendFencedTaskWithName(
        QStringLiteral("setup recording session"),
        [self, offline](const SuperQueueSeriesPtr &, plat::ErrorPtr *, SuperQueueSeries::Completion fence) {
            if (self->liveSceneHasScene() && self->liveScenePreset() != self->recordingPreset())
                self->setLiveScenePreventOpenGLModification(true);
            self->setupRecordingSessionForCurrentPreset(fence, offline);
            return true;
        },
        true);
    series->appendNonCancellableTaskWithName(
        QStringLiteral("setup recording scene & project"),
        [self, offline, standDown](const SuperQueueSeriesPtr &, plat::ErrorPtr *error) {
            if (standDown->load())
                return true;
            self->updateKeypressConstructorForPreset(self->recordingPreset());
            if (!self->setupRecordingSceneProject(offline, error))
                return false;
            if (offline && !self->recordingSceneAndProject()) {
                ErrorDomain::setError(error, "Failed to create recordingSceneAndProject");
                return false;
            }
            return true;
        });
    series->appendNonCancellableTaskWithName(QStringLiteral("turn on OpenGL updates"),
                                             [self, standDown](const SuperQueueSeriesPtr &, plat::ErrorPtr *) {
                                                 if (!standDown->load())
                                                     self->setLiveScenePreventOpenGLModification(false);
                                                 return true;
                                             });
    return series;
}

bool RecordingController::setupRecordingSceneProject(bool offline, plat::ErrorPtr *error)
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!offline && !recordingPreviewEnabled()) {
        if (!recordingSceneAndProject())
            return true;
        QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                     "Removed recordingSceneAndProject because don't need it (offline: %d, preview: %d)", int(offline),
                     int(recordingPreviewEnabled()));
        setRecordingSceneAndProject(nullptr);
        if (m_previewWindow && m_previewWindow->osgPreviewHostViewChanged)
            return m_previewWindow->osgPreviewHostViewChanged(nullptr, error);
        return true;
    }
    if (recordingSceneAndProject()) {
        if (!setLiveSceneOffline(offline, error))
            return false;
        if (!setLiveScenePresetAndSynchronize(preset, error))
            return false;
    } else if (!createLiveScene(preset, offline, error)) {
        return false;
    }
    notifyMouseAndKeyboardAnimatorsOfUp();
    makeSelfLiveSceneFeedback();
    bool result = true;
    if (m_previewWindow && m_previewWindow->osgPreviewHostViewChanged)
        result = m_previewWindow->osgPreviewHostViewChanged(liveSceneHostView(), error);
    if (preset && !preset->captureFromDisplay())
        feedLastIOSFrameToLiveScene(preset);
    return result;
}

void RecordingController::switchPresetsAndSyncState(const std::shared_ptr<Preset> &preset, Handler whenDoneCall)
{
    if (!preset) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Preset is nil!");
        if (whenDoneCall)
            whenDoneCall(false, error);
        return;
    }
    if (preset == recordingPreset() || !m_superQueue)
        return;
    if (isSceneOffline()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, kOfflineRefusal, "switchPresetsAndSyncState:whenDoneCall:");
        if (whenDoneCall)
            whenDoneCall(false, error);
        return;
    }
    const auto self = shared_from_this();
    const bool offline = isSceneOffline();
    std::shared_ptr<SuperQueueSeries> series = m_superQueue->createNewDependentSeriesOfTasks(
        kSwitchAndSyncPresetSeries);
    series->appendTaskWithName(QStringLiteral("[switching presets] setup internal state"),
                               [self, preset](const SuperQueueSeriesPtr &, plat::ErrorPtr *) {
                                   const std::shared_ptr<Preset> old = self->recordingPreset();
                                   QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync,
                                                "Switching presets from %@ -> %@", old ? old->name() : QString(),
                                                preset->name());
                                   self->setupInternalRecordingStateFor(preset, self->isSceneOffline());
                                   return true;
                               });
    __fullSyncCurrentPresetUsingOptionalSeries(series, offline);
    if (whenDoneCall)
        series->setCompletionHandler(whenDoneCall);
    m_superQueue->startSeries(series);
}

void RecordingController::setRecordingPreviewEnabled(bool enabled, Handler handler)
{
    if (m_recordingPreviewEnabled.load() == enabled) {
        if (handler)
            handler(true, nullptr);
        return;
    }
    m_recordingPreviewEnabled.store(enabled);
    if (isSceneOffline()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, kOfflineRefusal, "setRecordingPreviewEnabled:handler:");
        if (handler)
            handler(false, error);
        return;
    }
    const std::shared_ptr<SuperQueueSeries> series = __fullSyncCurrentPresetUsingOptionalSeries(nullptr, false);
    if (!series)
        return;
    if (handler)
        series->setCompletionHandler(handler);
    m_superQueue->startSeries(series);
}

void RecordingController::beginPresetModificationGrouping() { m_presetModificationGroupingCount.fetch_add(1); }

void RecordingController::endPresetModificationGrouping()
{
    const qint8 count = qint8(m_presetModificationGroupingCount.fetch_sub(1) - 1);
    if (count != 0 || !m_pendingSync.load())
        return;
    if (const std::shared_ptr<SuperQueueSeries> series = __fullSyncCurrentPresetUsingOptionalSeries(nullptr,
                                                                                                    isSceneOffline()))
        m_superQueue->startSeries(series);
}

void RecordingController::returnFromOfflineMode(const std::shared_ptr<Preset> &preset)
{
    if (!m_superQueue)
        return;
    const auto self = shared_from_this();
    std::shared_ptr<SuperQueueSeries> series = m_superQueue->createNewDependentSeriesOfTasks(kRestartPreviewSeries);
    series->appendTaskWithName(QStringLiteral("go online and reset state"),
                               [self, preset](const SuperQueueSeriesPtr &, plat::ErrorPtr *error) {
                                   if (!preset) {
                                       ErrorDomain::setError(error, "Preset is nil!");
                                       return false;
                                   }
                                   self->setupInternalRecordingStateFor(preset, false);
                                   return true;
                               });
    if (recordingPreviewEnabled())
        __fullSyncCurrentPresetUsingOptionalSeries(series, false);
    series->appendTaskWithName(QStringLiteral("switch graph to online"),
                               [self](const SuperQueueSeriesPtr &, plat::ErrorPtr *error) {
                                   return self->setLiveSceneGraphOffline(false, error);
                               });
    m_superQueue->startSeries(series);
}
