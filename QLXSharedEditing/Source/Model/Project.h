#pragma once
// The root of one recording's editing model: the top-level group of its
// segments plus what belongs to the whole project (canvas size, encoding
// frame duration, creation date, archive version and applied upgrade steps,
// encoding states of the movies made from it and its publication history).
// Every change that should reach disk posts kProjectStateChangedPleaseAutoSave
// later on the main thread.
//
// Threads: the property-bag values are guarded by the segment's bag lock;
// the publication history, the creation date and the flags by the model
// lock. Autosave notifications are always posted later on the main thread
// (through the model scheduler); the publication history changes on the
// main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariantList>

#include <atomic>
#include <functional>
#include <map>
#include <optional>

class CompletedRecording;
class ExportOption;
class TimelineMapper;
class UserInterfaceState;
class QLXVector3;
class SegmentMarker;
class TrackMarker;
class ZephroRect;
class ZephroSize;

// Property-bag keys (their texts are part of the archive format).
QLXSHAREDEDITING_EXPORT extern const QString kProjectCanvasSize; // "projectCanvasSize"
QLXSHAREDEDITING_EXPORT extern const QString kProjectCropRect; // "cropRect"
QLXSHAREDEDITING_EXPORT extern const QString kEncodingFPS; // "encodingFrameDuration"
QLXSHAREDEDITING_EXPORT extern const QString kProjectVersion; // "version"
QLXSHAREDEDITING_EXPORT extern const QString kProjectOriginalVersion; // "originalVersion"
QLXSHAREDEDITING_EXPORT extern const QString kProjectUpgradeSteps; // "upgradeSteps"
QLXSHAREDEDITING_EXPORT extern const QString kEncodingState; // "kEncodingState" (states stored by earlier versions)
QLXSHAREDEDITING_EXPORT extern const QString kStableEncodingState; // "kStableEncodingState"
QLXSHAREDEDITING_EXPORT extern const QString kLastEncodedMovieURL; // "kLastEncodedMovieURL"
QLXSHAREDEDITING_EXPORT extern const QString kProjectInitialRecordingRect; // "initialRecordedRect"
QLXSHAREDEDITING_EXPORT extern const QString kProjectRecordedScalingFactor; // "recordedScalingFactor"
QLXSHAREDEDITING_EXPORT extern const QString kProjectRecordedScreenScale; // "recordedScreenScale"
QLXSHAREDEDITING_EXPORT extern const QString kLastUsedExportIdentifier; // "lastUsedExporterIdentifier"
QLXSHAREDEDITING_EXPORT extern const QString kProjectOpenInFullScreen; // "openInFullScreen"
QLXSHAREDEDITING_EXPORT extern const QString kProjectGlobalMarkers; // "globalMarkers"
// Archive keys, observed keys and notification names.
QLXSHAREDEDITING_EXPORT extern const QString kUIState; // "kUIState"
QLXSHAREDEDITING_EXPORT extern const QString kProjectCreatedDate; // "creationDate"
QLXSHAREDEDITING_EXPORT extern const QString kProjectMutablePublicationHistory; // "mutablePublicationHistory"
QLXSHAREDEDITING_EXPORT extern const QString kProjectPublicationHistory; // "publicationHistory"
QLXSHAREDEDITING_EXPORT extern const QString kProjectStateChangedPleaseAutoSave; // "kProjectStateChangedPleaseAutoSave"
QLXSHAREDEDITING_EXPORT extern const QString kProjectZOrderChanged; // "kProjectZOrderChanged"
QLXSHAREDEDITING_EXPORT extern const QString QLXProjectTranslationChangedByUser; // "QLXProjectTranslationChangedByUser"
QLXSHAREDEDITING_EXPORT extern const QString QLXProjectScalingChangedByUser; // "QLXProjectScalingChangedByUser"
QLXSHAREDEDITING_EXPORT extern const QString QLXProjectRotationChangedByUser; // "QLXProjectRotationChangedByUser"

class Project;

// Told of changes of the project properties it observes (see
// Project::addProjectPropertiesObserver), with the new value.
class QLXSHAREDEDITING_EXPORT ProjectPropertiesObserver
{
public:
    virtual ~ProjectPropertiesObserver();
    virtual void observeValueForKeyPath(const QString &keyPath, Project &project,
                                        const plat::KeyValueChange &change) = 0;
};

class QLXSHAREDEDITING_EXPORT Project : public GroupSegment
{
public:
    static const QString kClassName; // "Project"
    // The upgrade steps a project made now already has, in order.
    static QStringList allUpgradeStepNames();

    // A new empty project: zero canvas at backing scale 1, frames of 1/30 s,
    // created now, the running version as version and original version and
    // every upgrade step recorded.
    Project();
    static std::shared_ptr<Project> project();
    // Registers the archive classes (and that "RecordingInfo" decodes as
    // CompletedRecording); done once.
    static void registerArchiveClass();

    static bool supportsTransitions();
    static void setSupportsTransitions(bool supports);
    static bool supportsMarkers();
    static void setSupportsMarkers(bool supports);
    static bool enableCopyingSegmentsWhileDragging() { return false; }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    // Lengthens members shorter than one frame of 1/30 s and drops
    // transitions left over from a drag.
    void checkSegmentValidity();

    bool isEqualToProject(const Project &other) const { return isEqualToGroup(other); }
    // hash(canvas) x (hash(crop) + 31) + the group's content hash.
    quint64 complexHash() const override;

    bool projectHasSomeSegments() const { return numSegments() > 0; }
    bool projectIsValidForDisplay(plat::ErrorPtr *error = nullptr) const;
    static double fieldOfView() { return 40.0; }
    plat::MediaTime encodingFrameDuration() const;
    void setEncodingFrameDuration(const plat::MediaTime &duration);
    double encodingFPS() const;
    // --- Canvas and crop ------------------------------------------------------------
    std::shared_ptr<ZephroSize> projectCanvasSize() const;
    // Undoable ("Change Canvas Size"); null removes the canvas.
    void setProjectCanvasSize(const std::shared_ptr<ZephroSize> &size, bool undo = true);
    // The backing scale of the recorded screen (1 when none or 0 is stored).
    double recordedScreenBackingScale() const;
    void setRecordedScreenBackingScale(double scale);
    double recordingScaleFactor() const;
    bool hasRetinaBackedMedia() const { return recordedScreenBackingScale() > 1; }
    QRectF initialRecordedRect() const;
    void setInitialRecordedRect(const QRectF &rect);
    // The recorded area at the zero origin with the recorded scales.
    std::shared_ptr<ZephroRect> initialCanvasSize() const;
    bool shouldRecomputeCanvasSize() const;
    void setRecordedScreenAndReinitializeCanvasSizeTo(const std::shared_ptr<ZephroRect> &recordedArea);
    void setProjectCanvasSizeToRecordedScreenSize();
    void setupInitialProjectState();
    // The stored crop rectangle (the crop area is reset first when none is).
    std::shared_ptr<ZephroRect> absoluteCropRect();
    // Undoable ("Change Crop Area").
    void setAbsoluteCropRect(const std::shared_ptr<ZephroRect> &rect, bool undo = true);
    // The crop rectangle fitted inside the canvas; null without one.
    std::shared_ptr<ZephroRect> cropRect();
    // The same without making a crop rectangle when none is stored.
    std::shared_ptr<ZephroRect> fittedCropRect() const;
    void setCropRectWithSize(const ZephroSize &size);
    void setCropRectGeometry(const QRectF &points);
    void resetCropArea(bool undo = false);
    // 640x480, 960x540, 1280x720 and 1920x1080 points at the recorded scales.
    std::vector<std::shared_ptr<ZephroSize>> standardCropSizes() const;
    // Adds the natural size of every camera and mobile-device video segment
    // (nested groups included), labelled "(camera)" or "(iOS Video)", unless
    // an equal size is listed.
    void addOtherVideoSizesToCropSizeArray(std::vector<std::shared_ptr<ZephroSize>> &sizes) const;
    // Takes the recorded area and scales of a finished recording (its
    // representative rectangle, else its selected one; the screen's backing
    // scale only when it recorded at full resolution), then the canvas.
    void setRecordedScreenAndReinitializeCanvasSize(const CompletedRecording &recording);
    // The same (when there is a recording), then the canvas from the stored
    // values and a crop reset.
    void setRecordedScreenAndReinitializeCanvasSizeUsingProjectRect(const CompletedRecording *recording);
    QString lastUsedExporterIdentifier() const;
    void setLastUsedExporterIdentifier(const QString &identifier);
    QDateTime created() const;
    QStringList upgradeSteps() const;

    // --- Asset manager and resolution ---------------------------------------------------
    // Stores the manager (handed down to nested groups) and follows its asset
    // list and resolution state, re-announcing them as "formattedSize" and
    // "resolutionInProgress" on the main thread.
    void setAssetManager(const std::shared_ptr<AssetManager> &assetManager) override;
    // Resolves every asset; on success recomputes an empty canvas and loads
    // the other files of the assets folder, then calls the handler once.
    bool resolveAssetsWithCompletionHandler(const ResolutionHandler &handler);
    // While decoding, while the first resolution is awaited, or while the
    // manager resolves.
    bool resolutionInProgress() const;
    // The project folder and what is shown of it.
    QString location() const;
    QString infoFolderLocation() const;
    QString infoName() const;
    // The media's size as "%2.2fKb", "%2.2fMb" or "%2.2fGb".
    QString formattedSize() const;
    static QString formattedSizeForMegabytes(float megabytes);
    // Observers of the keys in the first column hear of the second's changes.
    static QStringList keyPathsForValuesAffectingKey(const QString &key);
    static QStringList observableProjectProperties();
    // Queues a change of "location" on the main thread.
    void projectWasJustSaved();
    // Asks the segment to take the track; a refusal is logged.
    void setZOrderPrintMsgOnFailure(const SegmentPtr &segment, int zOrder);
    void dumpOutProjectState() const;
    // Logs the canvas in points and pixels and the size of every screen
    // segment for geometry and texture use; answers the text logged.
    QString dumpSizingInformation() const;
    // The project's own dependencies (crop parts, backing scale, folder
    // names, history, resolution); other keys as the base classes have them.
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;
    // The observer hears of "projectCanvasSize", "recordedScreenBackingScale",
    // "resolutionInProgress" and "cropRect" with the new value (held weakly,
    // one registration per observer).
    void addProjectPropertiesObserver(const std::shared_ptr<ProjectPropertiesObserver> &observer);
    void removeProjectPropertiesObserver(const ProjectPropertiesObserver *observer);
    // Resets the timeline's frozen length, then ends the group's bulk change.
    void endBulkChange() override;

    // --- Filters and queries ----------------------------------------------------------
    static SegmentList filterToJustVideoSegments(const SegmentList &segments);
    static SegmentList filterToJustVisualRepresentationSegments(const SegmentList &segments);
    // Everything but gap, crop-area and pan/zoom segments.
    static SegmentList filterOutSegmentsThatAreNeverShowInProperties(const SegmentList &segments);
    // How many direct asset segments use each media asset; unused assets of
    // the manager count 0.
    std::vector<std::pair<plat::MediaAssetPtr, int>> assetUsageCount() const;
    bool openInFullScreen() const;
    // Stores a changed value and asks for an autosave.
    void setOpenInFullScreen(bool fullScreen);
    // Not empty and every segment a visual asset segment.
    static bool selectionImpliesFixedAspectRatioWith(const SegmentList &segments);
    bool selectionImpliesFixedAspectRatio() const;
    // Made by version 1.0.2 or later.
    bool hasShowHideMouseCursorSupport() const;
    // Puts the camera segments of the recording's group in their default
    // place for a composition the size of the recorded area.
    void setCameraToDefaultPositionAndScaleInfo(const CompletedRecording &recording);
    // The first screen segment, else the largest video segment; null with
    // "The group doesn't contain any video, no scaling possible".
    SegmentPtr segmentRepresentingRecordingSize(plat::ErrorPtr *error = nullptr) const;
    // A deep copy through the archive (it decodes like any loaded project).
    std::shared_ptr<Project> realCopy(plat::ErrorPtr *error = nullptr) const;
    // Each visual segment's uniform scale fits it inside the canvas.
    bool scaleSegmentsToMatchThisProjectCanvasSize(const SegmentList &segments, plat::ErrorPtr *error = nullptr);

    // --- Resetting, fitting and nudging segments on the canvas -------------------------
    using SegmentBlock = std::function<void(const SegmentPtr &)>;
    // Answers true when it has handled the segment itself.
    using SegmentVisitor = std::function<bool(const SegmentPtr &)>;
    // Applies the block to every segment as one undoable step (the undo
    // gives back every segment's translation, scale and rotation).
    void performResetOnSegments(const SegmentList &segments, const QString &undoActionName, const SegmentBlock &block);
    void visitSegmentsAndDoStuff(const SegmentList &segments, const QString &undoActionName,
                                 const SegmentVisitor &visitor, const SegmentBlock &defaultVisitor);
    void resetSegmentTranslation(const SegmentList &segments, const SegmentVisitor &visitor = {});
    void resetSegmentScale(const SegmentList &segments, const SegmentVisitor &visitor = {});
    void resetSegmentRotation(const SegmentList &segments, const SegmentVisitor &visitor = {});
    void resetSegmentTranslationScaleAndRotation(const SegmentList &segments, const SegmentVisitor &visitor = {});
    void resetSegmentsToNaturalSize(const SegmentList &segments) { resetSegmentScale(segments); }
    // Identity scale, zero translation, then scaled to fit the canvas; a
    // missing or empty canvas is reported through the error presenter.
    void fitSegmentsToCanvas(const SegmentList &segments);
    // Top-level segments whose drawn rectangle misses the crop rectangle.
    SegmentList findAllSegmentsOutOfBounds();
    void resetPositionOfOutOfBoundsSegments(const SegmentVisitor &visitor = {});
    void moveSelectedObjectsLeft(int amount);
    void moveSelectedObjectsRight(int amount);
    void moveSelectedObjectsUp(int amount);
    void moveSelectedObjectsDown(int amount);
    // Translation, scale and rotation of one segment, by key.
    using VisualValues = std::map<QString, std::shared_ptr<QLXVector3>>;
    static VisualValues visualValuesOf(const BasicSegment &segment);
    void registerUndoForVisualStateOfSegment(const SegmentPtr &segment);
    void registerUndoForVisualStateOfSegment(const SegmentPtr &segment, const VisualValues &values);
    void restoreImportantValuesOnSegmentWithUID(const QString &uid, const VisualValues &values);
    // Any values by key path (flips, colours, vectors): the step restores
    // them through the segment's restoreImportantValues, and its redo
    // restores the values the segment had before the undo.
    void registerUndoForVisualStateOfSegment(const SegmentPtr &segment, const QVariantMap &values);
    void restoreImportantValuesOnSegmentWithUID(const QString &uid, const QVariantMap &values);
    // Post the changed-by-user notifications on the main thread.
    void setTranslationWasModifedByUser(const SegmentList &segments);
    void setScalingWasModifiedByUser(const SegmentList &segments);
    void setRotationWasModifiedByUser(const SegmentList &segments);
    // Runs the block with the undo manager detached.
    void withUndoDisabled(const std::function<void()> &block);
    void dumpSegmentsToString(QString &text) const;
    // Shows an error to the user (the application sets it; called on the
    // main thread). Without one, errors are logged.
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;
    static void setErrorPresenter(ErrorPresenter presenter);
    static void presentError(const plat::ErrorPtr &error);
    // Asks the user a question with buttons (the application sets it; called
    // on the main thread); the answer is the index of the chosen button.
    // Without one, the question is logged and answered with the last button.
    using QuestionAnswer = std::function<void(int button)>;
    using QuestionPresenter = std::function<void(const QString &title, const QString &message,
                                                 const QStringList &buttons, const QuestionAnswer &answer)>;
    static void setQuestionPresenter(QuestionPresenter presenter);
    static void askQuestion(const QString &title, const QString &message, const QStringList &buttons,
                            const QuestionAnswer &answer);
    // When a top-level screen recording has no size, asks whether to repair
    // them all (autoFixSetZeroToDefaultSize) and does so on "Yes".
    void autoFix();
    // Gives each size-less screen recording whose first screen record has an
    // empty crop the project's crop area and scales, then saves each such
    // recording's input record (a failure is presented, the others still saved).
    void autoFixSetZeroToDefaultSize();

    // --- Segment markers ------------------------------------------------------------------
    // A marker on the one selected segment at the time (the playhead), with
    // undo; errors "Must have one segment selected (have: %d)" and
    // "Playhead not within selected segment".
    std::shared_ptr<SegmentMarker> addNewMarkerToSegment(const plat::MediaTime &playhead,
                                                         plat::ErrorPtr *error = nullptr);
    // The same at the timeline state's playhead (time zero without one).
    std::shared_ptr<SegmentMarker> addNewMarkerToSegmentAtPlayhead(plat::ErrorPtr *error = nullptr);
    // Adds a marker at the given marker's project time (the undo of a removal).
    std::shared_ptr<SegmentMarker> addMarkerToSegment(const SegmentPtr &segment,
                                                      const std::shared_ptr<SegmentMarker> &marker);
    void removeSegmentMarkerWithUndo(const std::shared_ptr<SegmentMarker> &marker);
    // Undo steps of markers name the segment by its uid and the marker by its
    // source time: an undo that brought the segment back as a new object
    // leaves the steps before it acting on that object.
    void addSegmentMarkerWithUndo(const QString &segmentUid, const plat::MediaTime &sourceTime);
    void removeSegmentMarkerWithUndo(const QString &segmentUid, const plat::MediaTime &sourceTime);
    void removeSelectedSegmentMarkers();
    // Clears the markers of the selected (or all) top-level segments; the
    // redo of either clears only the segments that were cleared.
    void clearMarkersOnSelectedSegments();
    void clearAllMarkers();
    using SavedMarkers = std::vector<std::pair<QString, std::vector<std::shared_ptr<SegmentMarker>>>>; // by segment uid
    void undoClearSegmentMarkers(const SavedMarkers &saved);
    // Saves and clears the segments' markers as one undoable step.
    void clearMarkersOf(const SegmentList &segments, const QString &actionName);
    bool segmentMarkersSelected() const;
    // Every global and segment marker's project time, ascending (equal times
    // stay separate entries).
    std::vector<plat::MediaTime> markersSortedByTime() const;

    // --- Global markers ---------------------------------------------------------------
    // The project's markers (kept in the bag under "globalMarkers").
    std::vector<std::shared_ptr<TrackMarker>> globalMarkers() const;
    // Replaces the list (no undo) and announces "globalMarkers".
    void setGlobalMarkers(const std::vector<std::shared_ptr<TrackMarker>> &markers);
    // Undoable ("Add Marker" / "Remove Marker"), each the other's undo; a
    // removal takes every marker equal to the given one.
    void addTrackMarker(const std::shared_ptr<TrackMarker> &marker);
    void removeTrackMarker(const std::shared_ptr<TrackMarker> &marker);
    // A new marker at the timeline's playhead (time zero without one).
    void addNewTrackMarkerAtPlayhead();
    // The markers within the visualised range (start in, end out).
    std::vector<std::shared_ptr<TrackMarker>> visibleGlobalMarkers() const;
    void selectAll();
    void selectNone();

    // --- Upgrades of older archives ---------------------------------------------------
    static const QString kUpgradeStepConvertToPoints; // "convertProjectToPoints"
    static const QString kUpgradeStepConvertTextToScaledText; // "convertTextObjectsToScalableTextObjects"
    static const QString kUpgradeStepBreakDependencyOnCompletedRecording; // "breakDependencyOnCompletedRecording"
    static const QString kUpgradeStepMoveFadeEffectsToTransitions; // "moveFadeEffectsToTransitions"
    bool hasUpgradeBeenPerformed(const QString &step) const;
    void performedUpgradeStep(const QString &step);
    // While decoding: crop rectangle, canvas size, version and the step list
    // (made before any early answer, so no step ever runs twice). False, with
    // an error, when the canvas had to be guessed.
    bool upgradeOldProperties(plat::KeyedUnarchiver &coder, plat::ErrorPtr *error = nullptr);
    void upgradePropertiesAfterInitWithCoder();
    void upgradeCompletedRecordingProperty();
    // Once the first asset resolution has answered: screen recordings,
    // recording scale, points and text.
    void upgradePropertiesAfterFirstAssetResolution();
    bool upgradeMTSToScreencastSegments(plat::ErrorPtr *error = nullptr);
    void upgradeFromPixelsToPoints();
    void upgradeTextObjectsToScaledAndSizedTextObjects();
    // Old archives faded segments with opacity and volume effects: each rising
    // fade-in becomes an in-transition and each falling fade-out an
    // out-transition ("crossfade", curve 0, at least the minimum length),
    // and the fade effects are removed.
    void upgradeFadeEffectsToTransitions();
    void upgradeEffectToTransitionOnSegment(const SegmentPtr &segment, const QString &effectName);

    // --- Autosave ----------------------------------------------------------------
    // Queues kProjectStateChangedPleaseAutoSave on the main thread (never
    // posts in place); nothing while change notifications are off.
    void sendStateChangedNotification();
    bool canSendChangeNotifications() const { return m_canSendChangeNotifications.load(); }
    void setCanSendChangeNotifications(bool canSend) { m_canSendChangeNotifications.store(canSend); }

    // --- Encoding state of the movies made from the project -------------------------
    // Movie path -> state; a missing or unusable entry is replaced by an empty one.
    QVariantMap encodingState();
    // From the content hash, the export option's encoding hash and the range.
    quint64 currentEncodingState(const ExportOption &exportOption, const plat::MediaTimeRange &range) const;
    bool isEncodingRequired(const QString &moviePath, const ExportOption &exportOption,
                            const plat::MediaTimeRange &range);
    bool recordEncodingStateFor(const QString &moviePath, const ExportOption &exportOption,
                                const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr);
    void removeEncodingStateFor(const QString &moviePath);
    // The last movie made, found again through its bookmark; empty when none.
    QString lastEncodedMovieLocation();
    bool setLastEncodedMovieLocation(const QString &moviePath, plat::ErrorPtr *error = nullptr);

    // --- Publication history -----------------------------------------------------------
    // Records are archivable objects of the caller's; the list is made when
    // first needed (also by an add), so no record is ever dropped.
    QVariantList publicationHistory();
    void addPublication(const QVariant &record);
    void removePublication(const QVariant &record);

    // --- Key-value access ---------------------------------------------------------------
    // The group's keys and the project's observed ones ("projectCanvasSize").
    const plat::PropertyTable *propertyTable() const override;

    // --- Timeline state ------------------------------------------------------------------
    // Made with the project (or decoded with it under "kUIState"); null
    // after cleanUp.
    std::shared_ptr<UserInterfaceState> uiState() const;
    std::shared_ptr<TimelineMapper> timelineMapper() const;
    void projectChangedRecomputeTimeline();
    // Tells the timeline state to clean up and drops it, then the group's.
    void cleanUp() override;
    // The group's snapshot plus the visualised range ("vizRangeData") and,
    // unless ignored, the playhead ("playheadPosition").
    UndoSnapshot prepareUndoState(const SnapshotPreparation &preparation = {}, bool animateReinsertions = false,
                                  const QStringList &ignoring = {}) const override;
    // Shows the snapshot's visualised range again (the playhead stays).
    void performUndoUsingPreviousStateLastStep(const UndoSnapshot &snapshot) override;

private:
    static QStringList upgradeStepNamesOf(const QVariant &steps);
    void setEncodingStateMap(const QVariantMap &state);
    QVariantMap earlierEncodingState() const;
    bool forgetEarlierEncodingStateFor(const QString &key);
    SegmentPtr segmentForMarkerUndo(const QString &segmentUid);
    void registerMarkerUndo(const QString &segmentUid, const plat::MediaTime &sourceTime, bool removed,
                            const QString &actionName);

    std::atomic<bool> m_canSendChangeNotifications {false};
    std::atomic<bool> m_awaitingAssetResolution {false};
    std::atomic<bool> m_upgradePropertiesAfterAssetResolution {false};
    std::atomic<bool> m_isWithinInitWithCoder {false};
    // The manager being followed (its observers are removed when it changes).
    std::weak_ptr<AssetManager> m_observedManager;
    // Guarded by the model lock.
    QDateTime m_created;
    std::shared_ptr<UserInterfaceState> m_uiState; // guarded by the model lock
    std::optional<QVariantList> m_mutablePublicationHistory;
};

using ProjectPtr = std::shared_ptr<Project>;
