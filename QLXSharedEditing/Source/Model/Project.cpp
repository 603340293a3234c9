#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/Model/ContentHash.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/AppKit/FileManagerModern.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/ExportOption.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QFileInfo>

const QString kProjectCanvasSize = QStringLiteral("projectCanvasSize");
const QString kProjectCropRect = QStringLiteral("cropRect");
const QString kEncodingFPS = QStringLiteral("encodingFrameDuration");
const QString kProjectVersion = QStringLiteral("version");
const QString kProjectOriginalVersion = QStringLiteral("originalVersion");
const QString kProjectUpgradeSteps = QStringLiteral("upgradeSteps");
const QString kEncodingState = QStringLiteral("kEncodingState");
const QString kStableEncodingState = QStringLiteral("kStableEncodingState");
const QString kLastEncodedMovieURL = QStringLiteral("kLastEncodedMovieURL");
const QString kProjectInitialRecordingRect = QStringLiteral("initialRecordedRect");
const QString kProjectRecordedScalingFactor = QStringLiteral("recordedScalingFactor");
const QString kProjectRecordedScreenScale = QStringLiteral("recordedScreenScale");
const QString kLastUsedExportIdentifier = QStringLiteral("lastUsedExporterIdentifier");
const QString kProjectOpenInFullScreen = QStringLiteral("openInFullScreen");
const QString kProjectGlobalMarkers = QStringLiteral("globalMarkers");
const QString kUIState = QStringLiteral("kUIState");
const QString kProjectCreatedDate = QStringLiteral("creationDate");
const QString kProjectMutablePublicationHistory = QStringLiteral("mutablePublicationHistory");
const QString kProjectPublicationHistory = QStringLiteral("publicationHistory");
const QString kProjectStateChangedPleaseAutoSave = QStringLiteral("kProjectStateChangedPleaseAutoSave");
const QString kProjectZOrderChanged = QStringLiteral("kProjectZOrderChanged");

const QString Project::kClassName = QStringLiteral("Project");

namespace {

std::atomic<bool> g_supportsTransitions {true};
std::atomic<bool> g_supportsMarkers {true};

plat::MediaTime oneFrame() { return plat::MediaTime::make(1, 30); }

// Hashes that are the same in every run, so stored encoding states stay
// comparable between runs of one build.
quint64 timeHash(const plat::MediaTime &time)
{
    return (quint64(time.value()) * 31 + quint64(quint32(time.timescale()))) * 31 + time.flags() * 7
           + quint64(time.epoch());
}

quint64 rangeHash(const plat::MediaTimeRange &range)
{
    return timeHash(range.start()) * 31 + timeHash(range.duration());
}

} // namespace

// Registered as the library loads: the names are literals, since other
// files' string constants may not be made yet at that point.
[[maybe_unused]] const bool kGroupSegmentRegistered = plat::registerArchiveClassWhenLoaded<GroupSegment>(
    QStringLiteral("GroupSegment"), QStringLiteral("BasicSegment"));
[[maybe_unused]] const bool kProjectRegistered = plat::registerArchiveClassWhenLoaded<Project>(
    QStringLiteral("Project"), QStringLiteral("GroupSegment"));

QStringList Project::allUpgradeStepNames()
{
    return {QStringLiteral("convertProjectToPoints"), QStringLiteral("convertTextObjectsToScalableTextObjects"),
            QStringLiteral("breakDependencyOnCompletedRecording"), QStringLiteral("moveFadeEffectsToTransitions")};
}

void Project::registerArchiveClass()
{
    // Older archives name the recording record by its former class name.
    plat::KeyedUnarchiver::setGlobalClass(QStringLiteral("CompletedRecording"), QStringLiteral("RecordingInfo"));
    // The global markers live in the project's bag.
    registerBagValueClass(QStringLiteral("TrackMarker"));
    g_supportsTransitions = true;
}

Project::Project()
{
    registerArchiveClass();
    setObjectProperty(kProjectCanvasSize, plat::variantFromObject(ZephroSize::sizeWithPixels(QSizeF(0, 0), 1.0)));
    setEncodingFrameDuration(oneFrame());
    {
        ModelLockGuard lock;
        m_created = QDateTime::currentDateTimeUtc();
        m_mutablePublicationHistory = QVariantList();
    }
    setObjectProperty(kProjectOriginalVersion, plat::variantFromObject(Version::applicationVersion()));
    setObjectProperty(kProjectVersion, plat::variantFromObject(Version::applicationVersion()));
    setObjectProperty(kProjectUpgradeSteps, allUpgradeStepNames());
    m_canSendChangeNotifications = true;
}

std::shared_ptr<Project> Project::project()
{
    auto made = std::make_shared<Project>();
    // A new project starts as a segment at time zero with no length (the
    // constructor alone is what decoding uses); the group's members and the
    // project's own values made by the constructor stay.
    made->BasicSegment::initWithTimeRange(plat::MediaTimeRange::zero());
    made->setEncodingFrameDuration(plat::MediaTime::make(1, 30));
    made->m_uiState = UserInterfaceState::stateWithProject(made);
    return made;
}

std::shared_ptr<UserInterfaceState> Project::uiState() const
{
    ModelLockGuard lock;
    return m_uiState;
}

std::shared_ptr<TimelineMapper> Project::timelineMapper() const
{
    const auto state = uiState();
    return state ? state->timelineMapper() : nullptr;
}

void Project::projectChangedRecomputeTimeline()
{
    if (const auto state = uiState())
        state->projectChangedRecomputeTimeline();
}

ProjectPropertiesObserver::~ProjectPropertiesObserver() = default;

void Project::endBulkChange()
{
    // The timeline may shrink again once the edit that froze its length is over.
    if (const auto mapper = timelineMapper())
        mapper->resetMaximumVirtualTimelineDurationAnimationOverride();
    GroupSegment::endBulkChange();
}

void Project::cleanUp()
{
    setUndoManager(nullptr);
    std::shared_ptr<UserInterfaceState> state;
    {
        ModelLockGuard lock;
        state = std::move(m_uiState);
        m_uiState.reset();
    }
    if (state)
        state->cleanUp();
    GroupSegment::cleanUp();
}

GroupSegment::UndoSnapshot Project::prepareUndoState(const SnapshotPreparation &preparation, bool animateReinsertions,
                                                     const QStringList &ignoring) const
{
    UndoSnapshot snapshot = GroupSegment::prepareUndoState(preparation, animateReinsertions, ignoring);
    if (const auto state = uiState()) {
        snapshot.extra.insert(QStringLiteral("vizRangeData"), QVariant::fromValue(state->timeRangeBeingVisualized()));
        if (!ignoring.contains(UserInterfaceState::kPlayheadPositionKey))
            snapshot.extra.insert(UserInterfaceState::kPlayheadPositionKey,
                                  QVariant::fromValue(state->playheadPosition()));
    }
    return snapshot;
}

void Project::performUndoUsingPreviousStateLastStep(const UndoSnapshot &snapshot)
{
    GroupSegment::performUndoUsingPreviousStateLastStep(snapshot);
    const QVariant range = snapshot.extra.value(QStringLiteral("vizRangeData"));
    const auto state = uiState();
    if (state && range.metaType() == QMetaType::fromType<plat::MediaTimeRange>()) {
        const plat::MediaTimeRange shown = range.value<plat::MediaTimeRange>();
        // A snapshot taken before the timeline showed anything has nothing to restore.
        if (shown.isValid())
            state->setTimeRangeBeingVisualizedAnimated(shown);
    }
}

bool Project::supportsTransitions() { return g_supportsTransitions; }
void Project::setSupportsTransitions(bool supports) { g_supportsTransitions = supports; }
bool Project::supportsMarkers() { return g_supportsMarkers; }
void Project::setSupportsMarkers(bool supports) { g_supportsMarkers = supports; }

// --- Archive ---------------------------------------------------------------------

void Project::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    GroupSegment::encodeWithCoder(coder);
    if (const auto state = uiState())
        coder.encodeObject(state, kUIState);
    if (auto canvas = projectCanvasSize())
        coder.encodeObject(canvas, kProjectCanvasSize);
    ModelLockGuard lock;
    coder.encodeDate(m_created, kProjectCreatedDate);
    if (m_mutablePublicationHistory)
        coder.encodeVariantList(*m_mutablePublicationHistory, kProjectMutablePublicationHistory);
}

bool Project::initWithCoder(plat::KeyedUnarchiver &coder)
{
    // Nothing decoded may ask for an autosave.
    m_canSendChangeNotifications = false;
    m_isWithinInitWithCoder = true;
    m_awaitingAssetResolution = true;
    if (!GroupSegment::initWithCoder(coder)) {
        m_isWithinInitWithCoder = false;
        return false;
    }
    {
        ModelLockGuard lock;
        if (coder.containsValueForKey(kProjectMutablePublicationHistory))
            m_mutablePublicationHistory = coder.decodeVariantList(kProjectMutablePublicationHistory,
                                                                  {plat::ArchiveClassRegistry::kRootClassName});
        else
            m_mutablePublicationHistory.reset();
        const QDateTime created = coder.decodeDate(kProjectCreatedDate);
        m_created = created.isValid() ? created : QDateTime::currentDateTimeUtc();
    }
    {
        const auto self = std::static_pointer_cast<Project>(shared_from_this());
        auto state = coder.decodeObjectOfClass<UserInterfaceState>(kUIState);
        if (state)
            state->setProjectFromCoderInit(self);
        else
            state = UserInterfaceState::stateWithProject(self);
        ModelLockGuard lock;
        m_uiState = std::move(state);
    }
    plat::ErrorPtr upgradeError;
    if (!upgradeOldProperties(coder, &upgradeError))
        presentError(upgradeError);
    if (!encodingFrameDuration().isNumeric())
        setEncodingFrameDuration(oneFrame());
    if (!plat::objectFromVariant<ZephroSize>(getObjectProperty(kProjectCanvasSize)))
        setObjectProperty(kProjectCanvasSize, plat::variantFromObject(ZephroSize::sizeWithPixels(QSizeF(0, 0), 1.0)));
    if (!plat::objectFromVariant<ZephroRect>(getObjectProperty(kProjectCropRect)))
        resetCropArea(false);
    plat::ChangeScope::announce(*this, kProjectCropRect);
    plat::ChangeScope::announce(*this, kProjectCanvasSize);
    m_canSendChangeNotifications = true;
    m_upgradePropertiesAfterAssetResolution = true;
    checkSegmentValidity();
    upgradePropertiesAfterInitWithCoder();
    m_isWithinInitWithCoder = false;
    return !coder.error();
}

void Project::checkSegmentValidity()
{
    for (const SegmentPtr &segment : segments()) {
        if (segment->duration() <= oneFrame())
            segment->setTargetDuration(oneFrame());
    }
    for (const SegmentPtr &segment : segments()) {
        if (isKindOf(segment, QStringLiteral("DraggedTransitionSegment")))
            removeSegment(segment);
        // A transition naming a segment the project lacks is kept, but told of.
        if (auto transition = std::dynamic_pointer_cast<TransitionSegment>(segment)) {
            if (transition->hasFromSegment() && !findSegmentWithUID(transition->fromSegmentUID()))
                QLXLog(kQLXLogFlagError, kQLXLogAsync,
                       "Cannot find 'from' segment with UUID %@ in project. Transition %@ has a reference error",
                       transition->fromSegmentUID(), transition->description());
            if (transition->hasToSegment() && !findSegmentWithUID(transition->toSegmentUID()))
                QLXLog(kQLXLogFlagError, kQLXLogAsync,
                       "Cannot find 'to' segment with UUID %@ in project. Transition %@ has a reference error",
                       transition->toSegmentUID(), transition->description());
        }
    }
}

// --- Values ------------------------------------------------------------------------

quint64 Project::complexHash() const
{
    const auto canvas = projectCanvasSize();
    const auto crop = plat::objectFromVariant<ZephroRect>(getObjectProperty(kProjectCropRect));
    const quint64 canvasHash = canvas ? canvas->hash() : 0;
    const quint64 cropHash = crop ? crop->hash() : 0;
    return canvasHash * (cropHash + 31) + GroupSegment::complexHash();
}

bool Project::projectIsValidForDisplay(plat::ErrorPtr *) const { return true; }

plat::MediaTime Project::encodingFrameDuration() const { return getTimeProperty(kEncodingFPS); }

void Project::setEncodingFrameDuration(const plat::MediaTime &duration) { setProperty(kEncodingFPS, duration); }

double Project::encodingFPS() const { return 1.0 / encodingFrameDuration().seconds(); }

std::shared_ptr<ZephroSize> Project::projectCanvasSize() const
{
    return plat::objectFromVariant<ZephroSize>(getObjectProperty(kProjectCanvasSize));
}

QDateTime Project::created() const
{
    ModelLockGuard lock;
    return m_created;
}

QStringList Project::upgradeSteps() const { return upgradeStepNamesOf(getObjectProperty(kProjectUpgradeSteps)); }

// --- Autosave ------------------------------------------------------------------------

void Project::sendStateChangedNotification()
{
    if (!m_canSendChangeNotifications)
        return;
    auto self = std::static_pointer_cast<Project>(shared_from_this());
    modelScheduler()->runOnMainAfter(
        0, [self] { plat::NotificationCenter::defaultCenter().post(kProjectStateChangedPleaseAutoSave, self); });
}

// --- Encoding state --------------------------------------------------------------------

// States are kept by movie path. Those under kStableEncodingState hold the
// stable content hash; those under kEncodingState were stored by earlier
// versions, with the hash they made: each is compared once in that form, then
// kept in the stable form or dropped.
QVariantMap Project::encodingState()
{
    const QVariant stored = getObjectProperty(kStableEncodingState);
    if (stored.metaType() == QMetaType::fromType<QVariantMap>())
        return stored.toMap();
    setEncodingStateMap({});
    return {};
}

QVariantMap Project::earlierEncodingState() const
{
    const QVariant stored = getObjectProperty(kEncodingState);
    return stored.metaType() == QMetaType::fromType<QVariantMap>() ? stored.toMap() : QVariantMap();
}

void Project::setEncodingStateMap(const QVariantMap &state) { setObjectProperty(kStableEncodingState, state); }

bool Project::forgetEarlierEncodingStateFor(const QString &key)
{
    QVariantMap earlier = earlierEncodingState();
    if (!earlier.remove(key))
        return false;
    setObjectProperty(kEncodingState, earlier);
    return true;
}

quint64 Project::currentEncodingState(const ExportOption &exportOption, const plat::MediaTimeRange &range) const
{
    const quint64 sum = complexHash() + exportOption.hashAffectingEncoding();
    return range.isValid() ? sum * 31 + rangeHash(range) : sum;
}

bool Project::isEncodingRequired(const QString &moviePath, const ExportOption &exportOption,
                                 const plat::MediaTimeRange &range)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Checking to see if encoding required for %@", moviePath);
    const QString key = QFileInfo(moviePath).absoluteFilePath();
    if (FileManagerModern::isFileInTheTrash(key)) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "The file %@ is in the trash - we'll presume that means we should encode",
               moviePath);
        return true;
    }
    if (!QFileInfo::exists(key)) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "The file %@ does not exist - we'll presume that means we should encode",
               moviePath);
        removeEncodingStateFor(moviePath);
        return true;
    }
    const QVariantMap states = encodingState();
    if (!states.contains(key)) {
        const QVariantMap earlier = earlierEncodingState();
        if (!earlier.contains(key)) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Nothing stored for %@, so, yep", key);
            return true;
        }
        // Stored by an earlier version: compared in its form, once.
        const QVariant old = earlier.value(key);
        bool oldIsNumber = false;
        const quint64 oldState = old.toULongLong(&oldIsNumber);
        quint64 legacyCurrent = 0;
        {
            const ContentHash::LegacyScope legacy;
            legacyCurrent = currentEncodingState(exportOption, range);
        }
        const bool matches = oldIsNumber && old.metaType() != QMetaType::fromType<QString>()
                             && oldState == legacyCurrent;
        forgetEarlierEncodingStateFor(key);
        if (matches) {
            QVariantMap updated = states;
            updated.insert(key, QVariant::fromValue<quint64>(currentEncodingState(exportOption, range)));
            setEncodingStateMap(updated);
        }
        sendStateChangedNotification();
        if (!matches)
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Encoding required. The state stored earlier for %@ differs", key);
        return !matches;
    }
    const QVariant stored = states.value(key);
    bool isNumber = false;
    const quint64 storedState = stored.toULongLong(&isNumber);
    if (!isNumber || stored.metaType() == QMetaType::fromType<QString>()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Current state for %@ isn't a NSNumber, so re-encoding", key);
        removeEncodingStateFor(moviePath);
        return true;
    }
    const quint64 current = currentEncodingState(exportOption, range);
    if (current == storedState)
        return false;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Encoding required. Stored state %@ != current state %@",
           QString::number(storedState), QString::number(current));
    removeEncodingStateFor(moviePath);
    return true;
}

bool Project::recordEncodingStateFor(const QString &moviePath, const ExportOption &exportOption,
                                     const plat::MediaTimeRange &range, plat::ErrorPtr *error)
{
    const QString key = QFileInfo(moviePath).absoluteFilePath();
    QVariantMap states = encodingState();
    states.insert(key, QVariant::fromValue<quint64>(currentEncodingState(exportOption, range)));
    setEncodingStateMap(states);
    forgetEarlierEncodingStateFor(key);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Saving segment state for %@", key);
    const bool stored = setLastEncodedMovieLocation(moviePath, error);
    sendStateChangedNotification();
    return stored;
}

void Project::removeEncodingStateFor(const QString &moviePath)
{
    const QString key = QFileInfo(moviePath).absoluteFilePath();
    QVariantMap states = encodingState();
    const bool removed = states.remove(key);
    if (removed)
        setEncodingStateMap(states);
    if (!forgetEarlierEncodingStateFor(key) && !removed)
        return;
    sendStateChangedNotification();
}

bool Project::setLastEncodedMovieLocation(const QString &moviePath, plat::ErrorPtr *error)
{
    const QByteArray bookmark = plat::Bookmark::create(moviePath, 0, error);
    if (bookmark.isEmpty())
        return false;
    setDataProperty(kLastEncodedMovieURL, bookmark);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Last encoded movie is now: %@", lastEncodedMovieLocation());
    return true;
}

QString Project::lastEncodedMovieLocation()
{
    const QByteArray data = getDataProperty(kLastEncodedMovieURL);
    if (data.isEmpty())
        return {};
    plat::ErrorPtr error;
    const auto resolved = plat::Bookmark::resolve(data, 0, &error);
    if (!resolved) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error resolving last bookmark data: %@. Stale: %d",
               error ? error->description() : QString(), 0);
        return {};
    }
    return resolved->path;
}

// --- Publication history ----------------------------------------------------------------

QVariantList Project::publicationHistory()
{
    ModelLockGuard lock;
    if (!m_mutablePublicationHistory)
        m_mutablePublicationHistory = QVariantList();
    return *m_mutablePublicationHistory;
}

void Project::addPublication(const QVariant &record)
{
    auto self = std::static_pointer_cast<Project>(shared_from_this());
    Serializer::dispatchOnMainIfRequired([self, record] {
        {
            const plat::ChangeScopes change(*self, {kProjectMutablePublicationHistory, kProjectPublicationHistory});
            ModelLockGuard lock;
            // A project decoded without a history gets one here instead of
            // losing the record.
            if (!self->m_mutablePublicationHistory)
                self->m_mutablePublicationHistory = QVariantList();
            self->m_mutablePublicationHistory->append(record);
        }
        self->sendStateChangedNotification();
    });
}

void Project::removePublication(const QVariant &record)
{
    auto self = std::static_pointer_cast<Project>(shared_from_this());
    Serializer::dispatchOnMainIfRequired([self, record] {
        {
            const plat::ChangeScopes change(*self, {kProjectMutablePublicationHistory, kProjectPublicationHistory});
            ModelLockGuard lock;
            if (self->m_mutablePublicationHistory)
                self->m_mutablePublicationHistory->removeAll(record);
        }
        self->sendStateChangedNotification();
    });
}
