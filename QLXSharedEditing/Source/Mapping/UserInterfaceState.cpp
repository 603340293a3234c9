#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"
#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/VariantNumber.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <QtCore/QScopeGuard>

#include <algorithm>
#include <cmath>
#include <mutex>

const QString kUseColourCorrection = QStringLiteral("useColourCorrection");
const QString kPositionChangedViaMouseDown = QStringLiteral("playheadPositionMouseDown");
const QString kPositionChangedViaMouseUp = QStringLiteral("playheadPositionMouseUp");
const QString kCurrentMediaSelectionCopy = QStringLiteral("currentMediaSelectionCopy");
const QString kRepaintRequired = QStringLiteral("requiresRepaint");
const QString kTimeRangeBeingVisualized = QStringLiteral("timeRangeBeingVisualized");
const QString kTimeRangeBeingVisualizedAnimated = QStringLiteral("timeRangeBeingVisualizedAnimated");
const QString kTimeRangeBeingVisualizedChangedNotification = QStringLiteral("visualizedTimeRangeChangedNotification");
const QString kEnableColorCorrection = QStringLiteral("kEnableColorCorrection");
const QString kUIZoomChanged = QStringLiteral("zoomLevelChanged");

const QString UserInterfaceState::kClassName = QStringLiteral("UserInterfaceState");
const QString UserInterfaceState::kStateErrorException = QStringLiteral("StateError");
const QString UserInterfaceState::kPlayheadPositionKey = QStringLiteral("playheadPosition");
const QString UserInterfaceState::kTimeRangeBeingVisualizedKey = QStringLiteral("timeRangeBeingVisualized");
const QString UserInterfaceState::kPlayheadOverrideTimeKey = QStringLiteral("playheadOverrideTime");
const QString UserInterfaceState::kIsPlayingKey = QStringLiteral("isPlaying");
const QString UserInterfaceState::kUiZoomLevelKey = QStringLiteral("uiZoomLevel");
const QString UserInterfaceState::kUiModeKey = QStringLiteral("uiMode");
const QString UserInterfaceState::kViewWidthKey = QStringLiteral("viewWidth");
const QString UserInterfaceState::kHaveSetDefaultVisualizationRangeKey = QStringLiteral(
    "haveSetDefaultVisualizationRange");

namespace {

const QString kZoomLevelArchiveKey = QStringLiteral("zoomLevel");
const QString kLastZoomUpdateCenterKey = QStringLiteral("lastZoomUpdateCenter");
const QString kCurrentMediaSelectionKey = QStringLiteral("currentMediaSelection");

[[maybe_unused]] const bool kUserInterfaceStateRegistered = plat::registerArchiveClassWhenLoaded<UserInterfaceState>(
    QStringLiteral("UserInterfaceState"));

void requireProject(const std::shared_ptr<Project> &project)
{
    if (!project)
        plat::Exception::raise(UserInterfaceState::kStateErrorException,
                               "Invalid setup - must specify a non-nil project for the UI State.");
}

void queueStateRedraw(RedrawFlags flags, const char *method, int line)
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(flags, method, __FILE__, line));
}

} // namespace

UserInterfaceState::UserInterfaceState()
    : m_playheadPosition(minimumPlayheadTime())
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    // Once per process: every project has a state, and registering takes
    // the defaults' lock and merges their tables.
    static std::once_flag registered;
    std::call_once(registered, [&] { defaults.registerDefaults({{kEnableColorCorrection, true}}); });
    m_colourDefaultToken = defaults.observe(
        kEnableColorCorrection, plat::ObservingOption::Old | plat::ObservingOption::New,
        [this](const plat::KeyValueChange &change) {
            if (!plat::variantIsNumber(change.oldValue) || !plat::variantIsNumber(change.newValue)
                || change.oldValue.toDouble() == change.newValue.toDouble())
                return;
            const std::weak_ptr<UserInterfaceState> weakSelf = weak_from_this();
            GroupSegment::modelScheduler()->runOnMainAfter(0, [weakSelf] {
                if (const auto self = weakSelf.lock())
                    plat::ChangeScope::announce(*self, kUseColourCorrection);
            });
        });
}

UserInterfaceState::~UserInterfaceState()
{
    m_colourDefaultToken.cancel();
    cleanUp();
}

std::shared_ptr<UserInterfaceState> UserInterfaceState::stateWithProject(const std::shared_ptr<Project> &project)
{
    requireProject(project);
    auto state = std::make_shared<UserInterfaceState>();
    state->bindProject(project);
    return state;
}

void UserInterfaceState::setProjectFromCoderInit(const std::shared_ptr<Project> &project)
{
    requireProject(project);
    bindProject(project);
}

void UserInterfaceState::bindProject(const std::shared_ptr<Project> &project)
{
    setProject(project);
    auto mapper = TimelineMapper::mapperWithProject(project);
    {
        std::lock_guard lock(m_mutex);
        m_mapper = mapper;
    }
    listenToMapper(mapper);
}

void UserInterfaceState::setProject(const std::shared_ptr<Project> &project)
{
    auto scrolling = project ? ScrollToSelectionManager::scrollManagerForProject(project) : nullptr;
    std::lock_guard lock(m_mutex);
    m_project = project;
    m_scrollingManager = std::move(scrolling);
}

void UserInterfaceState::listenToMapper(const std::shared_ptr<TimelineMapper> &mapper)
{
    // Never twice: an earlier observation ends first.
    m_mapperToken.cancel();
    if (!mapper)
        return;
    m_mapperToken = mapper->observe(TimelineMapper::kMaximumZoomPixelToFramesRatioKey, plat::ObservingOption::New,
                                    [](const plat::KeyValueChange &) {
                                        GroupSegment::modelScheduler()->runOnMainAfter(0, [] {
                                            queueStateRedraw(kRedrawTimelineDurationChanged, "listenToMapper",
                                                             __LINE__);
                                        });
                                    });
}

std::shared_ptr<ScrollToSelectionManager> UserInterfaceState::scrollingManager() const
{
    std::lock_guard lock(m_mutex);
    return m_scrollingManager;
}

std::shared_ptr<Project> UserInterfaceState::project() const
{
    std::lock_guard lock(m_mutex);
    return m_project.lock();
}

std::shared_ptr<TimelineMapper> UserInterfaceState::timelineMapper() const
{
    std::lock_guard lock(m_mutex);
    return m_mapper;
}

void UserInterfaceState::cleanUp()
{
    std::shared_ptr<TimelineMapper> mapper;
    SegmentList selection;
    {
        std::lock_guard lock(m_mutex);
        mapper = std::move(m_mapper);
        m_mapper.reset();
        m_scrollingManager.reset();
        m_project.reset();
        selection.swap(m_currentMediaSelection);
    }
    if (mapper)
        mapper->cleanUp();
    m_mapperToken.cancel();
}

std::shared_ptr<UserInterfaceState> UserInterfaceState::copy() const
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(shared_from_this(), &error);
    auto made = data.isEmpty() ? nullptr
                               : plat::KeyedUnarchiver::unarchivedObjectOfClass<UserInterfaceState>(data, &error);
    if (!made)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot copy the timeline state: %@",
               error ? error->description() : QString());
    return made;
}

std::shared_ptr<UserInterfaceState> UserInterfaceState::copyAndSetProjectFromSelf() const
{
    auto made = copy();
    if (made) {
        made->setProject(project());
        made->migrateUnarchivedPropertiesAfterProjectResolution();
    }
    return made;
}

// --- Observation ---------------------------------------------------------------------

const QStringList &UserInterfaceState::observedPropertyKeys()
{
    static const QStringList keys = {kPlayheadPositionKey,
                                     kUseColourCorrection,
                                     kTimeRangeBeingVisualizedKey,
                                     kTimeRangeBeingVisualizedAnimated,
                                     kIsPlayingKey,
                                     kUiZoomLevelKey,
                                     kUiModeKey,
                                     kViewWidthKey,
                                     kCurrentMediaSelectionCopy,
                                     kPositionChangedViaMouseDown,
                                     kPositionChangedViaMouseUp,
                                     kRepaintRequired};
    return keys;
}

void UserInterfaceState::addObjectAsObserverOfProperties(const void *observer, plat::KeyValueObserver callback)
{
    for (const QString &key : observedPropertyKeys())
        addObserver(observer, key, plat::ObservingOption::Old | plat::ObservingOption::New, callback);
}

void UserInterfaceState::removeObjectAsObserverOfProperties(const void *observer)
{
    for (const QString &key : observedPropertyKeys())
        removeObserver(observer, key);
}

// --- Playhead ------------------------------------------------------------------------

plat::MediaTime UserInterfaceState::minimumPlayheadTime() { return plat::MediaTime::make(0, 30); }

plat::MediaTime UserInterfaceState::playheadPosition() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadOverrideTime.isValid() ? m_playheadOverrideTime : m_playheadPosition;
}

plat::MediaTime UserInterfaceState::playheadDrawPosition() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadPosition;
}

bool UserInterfaceState::playheadBeingUpdated() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadBeingUpdated;
}

bool UserInterfaceState::setPlayheadPosition(const plat::MediaTime &time)
{
    const plat::ChangeScope change(*this, kPlayheadPositionKey);
    return modifyPlayheadPosition(time);
}

bool UserInterfaceState::modifyPlayheadPosition(const plat::MediaTime &time)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_playheadBeingUpdated)
            return false;
        const plat::MediaTime shown = m_playheadOverrideTime.isValid() ? m_playheadOverrideTime : m_playheadPosition;
        if (time == shown)
            return false;
    }
    if (!time.isValid())
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Wot? playhead being set to invalid position!");
    // The mapper reads this state: ask it before taking the lock.
    const auto mapper = timelineMapper();
    const plat::MediaTime maximum = mapper ? mapper->maximumVirtualTimelineDuration() : plat::MediaTime::zero();
    const plat::MediaTime clamped =
        plat::MediaTimeRange::makeFromTimeToTime(minimumPlayheadTime(), maximum).clampTime(time);
    if (!clamped.isValid())
        return false;
    {
        std::lock_guard lock(m_mutex);
        const plat::MediaTime shown = m_playheadOverrideTime.isValid() ? m_playheadOverrideTime : m_playheadPosition;
        if (m_playheadBeingUpdated || clamped == shown)
            return false;
        m_playheadBeingUpdated = true;
    }
    {
        // The move ends, stored or not, also when an observer throws.
        const auto endMove = qScopeGuard([this] {
            std::lock_guard lock(m_mutex);
            m_playheadBeingUpdated = false;
        });
        const plat::ChangeScope change(*this, kPlayheadPositionKey);
        {
            std::lock_guard lock(m_mutex);
            m_playheadPosition = clamped;
            m_playheadBeingUpdated = false;
        }
        setRequiresRepaint(true);
    }
    return true;
}

double UserInterfaceState::currentAnimationTime() const { return playheadPosition().seconds(); }

plat::MediaTime UserInterfaceState::playheadOverrideTime() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadOverrideTime;
}

void UserInterfaceState::setPlayheadOverride(const plat::MediaTime &time)
{
    {
        const plat::ChangeScopes change(*this, {kPlayheadOverrideTimeKey, kPlayheadPositionKey},
                                        plat::ChangeScopes::EndOrder::Reversed);
        std::lock_guard lock(m_mutex);
        m_playheadOverrideTime = time;
    }
    setRequiresRepaint(true);
}

void UserInterfaceState::resetPlayheadOverride() { setPlayheadOverride(plat::MediaTime::invalid()); }

plat::MediaTime UserInterfaceState::playheadPositionMouseDown() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadPositionMouseDown;
}

void UserInterfaceState::setPlayheadPositionMouseDown(const plat::MediaTime &time)
{
    storeAnnounced(kPositionChangedViaMouseDown, &UserInterfaceState::m_playheadPositionMouseDown, time);
}

plat::MediaTime UserInterfaceState::playheadPositionMouseUp() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadPositionMouseUp;
}

void UserInterfaceState::setPlayheadPositionMouseUp(const plat::MediaTime &time)
{
    storeAnnounced(kPositionChangedViaMouseUp, &UserInterfaceState::m_playheadPositionMouseUp, time);
}

void UserInterfaceState::mouseDownOnTimeLineAt(const plat::MediaTime &time)
{
    setPlayheadPositionMouseDown(time);
    setPlayheadPosition(time);
    sendStateChangedNotification();
}

void UserInterfaceState::mouseUpOnTimeLineAt(const plat::MediaTime &time)
{
    setPlayheadPositionMouseUp(time);
    setPlayheadPosition(time);
}

// --- Visualised range ----------------------------------------------------------------

plat::MediaTimeRange UserInterfaceState::timeRangeBeingVisualized() const
{
    std::lock_guard lock(m_mutex);
    return m_timeRangeBeingVisualized;
}

plat::MediaTimeRange UserInterfaceState::zeroedTimeRangeBeingVisualized() const
{
    return plat::MediaTimeRange(plat::MediaTime::zero(), timeRangeBeingVisualized().duration());
}

plat::MediaTimeRange UserInterfaceState::rangeToVisualizeWhenProjectIsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_rangeToVisualizeWhenProjectIsSet;
}

bool UserInterfaceState::haveSetDefaultVisualizationRange() const
{
    std::lock_guard lock(m_mutex);
    return m_haveSetDefaultVisualizationRange;
}

void UserInterfaceState::setHaveSetDefaultVisualizationRange(bool done)
{
    storeAnnounced(kHaveSetDefaultVisualizationRangeKey, &UserInterfaceState::m_haveSetDefaultVisualizationRange, done);
}

void UserInterfaceState::setTimeRangeBeingVisualized(const plat::MediaTimeRange &range)
{
    {
        const plat::ChangeScope change(*this, kTimeRangeBeingVisualizedKey);
        setAndValidateVisualizationRange(range);
    }
    sendRangeChangeNotification();
}

void UserInterfaceState::setTimeRangeBeingVisualizedAnimated(const plat::MediaTimeRange &range)
{
    const plat::ChangeScope change(*this, kTimeRangeBeingVisualizedAnimated);
    setAndValidateVisualizationRange(range);
}

void UserInterfaceState::setAndValidateVisualizationRange(const plat::MediaTimeRange &range)
{
    if (!range.isValid()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Attempt to visualize an invalid time range (%@). Ignored",
               range.description());
        return;
    }
    if (!plat::DispatchQueue::isMainThread())
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "WARNING - setting visualization range - but NOT ON THE MAIN THREAD");
    // Callers that move or zoom the range clamp it themselves; the fitting
    // operations, the default range, undo and drags set it as it is.
    if (range.duration() != timeRangeBeingVisualized().duration()) {
        const plat::ChangeScopes change = announceZoomChange();
        setStoredRange(range);
    } else {
        setStoredRange(range);
    }
}

void UserInterfaceState::setStoredRange(const plat::MediaTimeRange &range)
{
    std::lock_guard lock(m_mutex);
    m_timeRangeBeingVisualized = range;
}

void UserInterfaceState::moveVisualizedTimeRangeTo(const plat::MediaTime &start)
{
    const plat::MediaTimeRange moved(start, timeRangeBeingVisualized().duration());
    setTimeRangeBeingVisualized(clampTimeRangeToMaximumVirtualTimeline(moved));
}

void UserInterfaceState::moveVisualizationRangeLeftBy(const plat::MediaTime &time)
{
    moveVisualizedTimeRangeTo(timeRangeBeingVisualized().start() - time);
}

plat::MediaTimeRange UserInterfaceState::clampTimeRangeToMaximumVirtualTimeline(const plat::MediaTimeRange &range) const
{
    if (!range.isValid())
        return range;
    const auto mapper = timelineMapper();
    const plat::MediaTime limit = mapper ? mapper->visibleDurationAtMinimumZoom() : plat::MediaTime::zero();
    plat::MediaTimeRange clamped = range;
    if (clamped.end() > limit) {
        const plat::MediaTime overrun = clamped.end() - limit;
        clamped.setStart(clamped.start() - overrun);
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Clamped range: shifted it back by %@ so it doesn't run off the end",
               overrun.description());
    }
    if (clamped.start() < plat::MediaTime::zero()) {
        const plat::MediaTimeRange allowed = plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), limit);
        // An empty allowed range gives its start.
        const plat::MediaTime start = allowed.clampTime(clamped.start());
        clamped.setStart(start.isValid() ? start : allowed.start());
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
               "Clamped range: shifted it to time zero and clamped to max range, because it was negative");
    }
    return clamped;
}

void UserInterfaceState::setVisualizationRangeToSensibleDefault()
{
    const auto owner = project();
    if (!owner)
        plat::Exception::raise(kStateErrorException, "Project not set on UserInterfaceState - can't proceed. Required "
                                                     "in order that we know the duration of the segments.");
    if (timeRangeBeingVisualized().isValid() && haveSetDefaultVisualizationRange()) {
        plat::ChangeScope::announce(*this, kTimeRangeBeingVisualizedKey);
        return;
    }
    setTimeRangeBeingVisualized(plat::MediaTimeRange(plat::MediaTime::zero(), owner->durationOfSegments()));
    setHaveSetDefaultVisualizationRange(true);
}

void UserInterfaceState::migrateUnarchivedPropertiesAfterProjectResolution()
{
    const plat::MediaTimeRange waiting = rangeToVisualizeWhenProjectIsSet();
    if (!waiting.isValid())
        return;
    setTimeRangeBeingVisualized(waiting);
    {
        std::lock_guard lock(m_mutex);
        m_rangeToVisualizeWhenProjectIsSet = plat::MediaTimeRange::invalid();
    }
    plat::ChangeScope::announce(*this, kPlayheadPositionKey);
}

plat::MediaTime UserInterfaceState::convertPixelsToProjectTime(double pixels) const
{
    const auto mapper = timelineMapper();
    return mapper ? mapper->convertPixelsToProjectTime(pixels, timeRangeBeingVisualized()) : plat::MediaTime::zero();
}

int UserInterfaceState::viewWidth() const
{
    const auto mapper = timelineMapper();
    return mapper ? mapper->viewWidth() : 0;
}

void UserInterfaceState::setViewWidth(int width)
{
    const plat::ChangeScope change(*this, kViewWidthKey);
    if (const auto mapper = timelineMapper())
        mapper->setViewWidth(width);
}

plat::MediaTime UserInterfaceState::durationOfProjectSegments() const
{
    const auto owner = project();
    return owner ? owner->durationOfSegments() : plat::MediaTime::zero();
}

// --- Zoom ----------------------------------------------------------------------------

double UserInterfaceState::uiZoomLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_zoomLevel;
}

int UserInterfaceState::lastZoomUpdateCenter() const
{
    std::lock_guard lock(m_mutex);
    return m_lastZoomUpdateCenter;
}

plat::ChangeScopes UserInterfaceState::announceZoomChange()
{
    return plat::ChangeScopes(*this, {kUiZoomLevelKey, kTimeRangeBeingVisualizedKey},
                              plat::ChangeScopes::EndOrder::Reversed);
}

template <typename Field, typename Value>
void UserInterfaceState::storeAnnounced(const QString &key, Field UserInterfaceState::*field, Value &&value)
{
    const plat::ChangeScope change(*this, key);
    std::lock_guard lock(m_mutex);
    this->*field = std::forward<Value>(value);
}

void UserInterfaceState::setUiZoomLevelAlways(double level, int centring, QPointF, bool forceUpdate)
{
    const auto mapper = timelineMapper();
    const auto owner = project();
    // Until the timeline has a width there is no visible duration to zoom to.
    if (!mapper || !owner || !mapper->isInValidState())
        return;
    const plat::MediaTimeRange current = timeRangeBeingVisualized();
    const plat::MediaTime oldStart = current.start().isNumeric() ? current.start() : plat::MediaTime::zero();
    const plat::MediaTime oldDuration = current.duration().isNumeric() ? current.duration()
                                                                       : owner->durationOfSegments();
    const double wanted = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    if (!forceUpdate && wanted == uiZoomLevel())
        return;

    const plat::ChangeScopes change = announceZoomChange();
    {
        std::lock_guard lock(m_mutex);
        m_zoomLevel = wanted;
    }
    const plat::MediaTime visible = mapper->visibleDurationForCurrentZoomLevel();
    plat::MediaTimeRange zoomed(oldStart, visible);
    if (centring == 2) {
        // The centre stays where it was.
        if (visible > oldDuration)
            zoomed.setStart(oldStart - (visible - oldDuration).multiplyByRatio(1, 2));
        else
            zoomed.setStart(oldStart + (oldDuration - visible).multiplyByRatio(1, 2));
    }
    zoomed = clampTimeRangeToMaximumVirtualTimeline(zoomed);
    if (zoomed != current) {
        setTimeRangeBeingVisualized(zoomed);
        queueStateRedraw(kRedrawTimelineScaled | kRedrawRelayoutTracks, __func__, __LINE__);
    }
}

void UserInterfaceState::setUiZoomLevelAlways(double level, int centring)
{
    setUiZoomLevelAlways(double(float(level)), centring, QPointF(), false);
    setRequiresRepaint(true);
}

void UserInterfaceState::setUiZoomLevel(double level, int centring)
{
    if (level == uiZoomLevel() && lastZoomUpdateCenter() == centring)
        return;
    setUiZoomLevelAlways(level, centring);
}

void UserInterfaceState::setUiZoomLevel(double level)
{
    if (level != uiZoomLevel() || lastZoomUpdateCenter() == 3)
        setUiZoomLevelAlways(level, 2);
}

void UserInterfaceState::magnifyUIZoomBy(float delta, QPointF mouseLocationInTimeline)
{
    setUiZoomLevelAlways(uiZoomLevel() + double(delta), 2, mouseLocationInTimeline, false);
}

void UserInterfaceState::projectChangedRecomputeTimeline() { setUiZoomLevelAlways(uiZoomLevel(), 2); }

void UserInterfaceState::recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange()
{
    const plat::MediaTimeRange range = timeRangeBeingVisualized();
    double level = 0.0;
    if (!range.isValid() || range.duration() != plat::MediaTime::zero()) {
        const auto mapper = timelineMapper();
        const plat::MediaTime atMinimum = mapper ? mapper->visibleDurationAtMinimumZoom() : plat::MediaTime::zero();
        const plat::MediaTime atMaximum = mapper ? mapper->visibleDurationAtMaximumZoom() : plat::MediaTime::zero();
        const double span = (atMinimum - atMaximum).seconds();
        const double part = (range.duration() - atMaximum).seconds();
        const double ratio = part / span;
        QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync, "Visible is now %fs. Total: %fs, Ratio: %f", part,
                     span, ratio);
        level = 1.0 - ratio;
        QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync, "New UIZoom set to: %f", level);
    }
    setUiZoomLevelAlways(level, 2, QPointF(), true);
}

void UserInterfaceState::setUIZoomLevelToFitProject()
{
    const auto owner = project();
    setTimeRangeBeingVisualized(owner ? owner->targetTimeRangeOfGroup() : plat::MediaTimeRange::zero());
    recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange();
}

void UserInterfaceState::setUIZoomLevelToFitSelection()
{
    const auto owner = project();
    if (!owner)
        return;
    const plat::MediaTimeRange selected = GroupSegment::targetTimeRangeOfSegments(owner->selectedSegments());
    if (!selected.isValid())
        return;
    setTimeRangeBeingVisualized(selected);
    recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange();
}

void UserInterfaceState::setUIZoomLevelToFitTimeRange(const plat::MediaTimeRange &range)
{
    setTimeRangeBeingVisualized(range);
    recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange();
}

// --- Modes and flags -----------------------------------------------------------------

int UserInterfaceState::uiMode() const
{
    std::lock_guard lock(m_mutex);
    return m_uiMode;
}

void UserInterfaceState::setUiMode(int mode) { storeAnnounced(kUiModeKey, &UserInterfaceState::m_uiMode, mode); }

bool UserInterfaceState::isPlaying() const
{
    std::lock_guard lock(m_mutex);
    return m_isPlaying;
}

void UserInterfaceState::setIsPlaying(bool playing)
{
    storeAnnounced(kIsPlayingKey, &UserInterfaceState::m_isPlaying, playing);
}

bool UserInterfaceState::requiresRepaint() const
{
    std::lock_guard lock(m_mutex);
    return m_requiresRepaint;
}

void UserInterfaceState::setRequiresRepaint(bool required)
{
    storeAnnounced(kRepaintRequired, &UserInterfaceState::m_requiresRepaint, required);
}

UserInterfaceState::SegmentList UserInterfaceState::currentMediaSelection() const
{
    std::lock_guard lock(m_mutex);
    return m_currentMediaSelection;
}

void UserInterfaceState::setCurrentMediaSelection(SegmentList selection)
{
    storeAnnounced(kCurrentMediaSelectionKey, &UserInterfaceState::m_currentMediaSelection, std::move(selection));
}

bool UserInterfaceState::useColourCorrection() const
{
    return plat::UserDefaults::standardUserDefaults().boolForKey(kEnableColorCorrection);
}

void UserInterfaceState::setUseColourCorrection(bool use)
{
    const plat::ChangeScope change(*this, kUseColourCorrection);
    plat::UserDefaults::standardUserDefaults().setBool(use, kEnableColorCorrection);
}

void UserInterfaceState::toggleColourCorrection() { setUseColourCorrection(!useColourCorrection()); }

// --- Notifications -------------------------------------------------------------------

void UserInterfaceState::postOnMain(const QString &name)
{
    const std::weak_ptr<UserInterfaceState> weakSelf = weak_from_this();
    GroupSegment::modelScheduler()->runOnMainAfter(0, [weakSelf, name] {
        if (const auto self = weakSelf.lock())
            plat::NotificationCenter::defaultCenter().post(name, self);
    });
}

void UserInterfaceState::sendRangeChangeNotification() { postOnMain(kTimeRangeBeingVisualizedChangedNotification); }

void UserInterfaceState::sendStateChangedNotification() { postOnMain(kProjectStateChangedPleaseAutoSave); }

// --- Archive -------------------------------------------------------------------------

void UserInterfaceState::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    std::lock_guard lock(m_mutex);
    const plat::MediaTime playhead = m_playheadOverrideTime.isValid() ? m_playheadOverrideTime : m_playheadPosition;
    plat::encodeMediaTime(coder, playhead, kPlayheadPositionKey);
    coder.encodeDouble(m_zoomLevel, kZoomLevelArchiveKey);
    plat::encodeMediaTimeRange(coder, m_timeRangeBeingVisualized, kTimeRangeBeingVisualizedKey);
    coder.encodeBool(m_haveSetDefaultVisualizationRange, kHaveSetDefaultVisualizationRangeKey);
}

bool UserInterfaceState::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const plat::MediaTime playhead = plat::decodeMediaTime(coder, kPlayheadPositionKey);
    const plat::MediaTimeRange range = plat::decodeMediaTimeRange(coder, kTimeRangeBeingVisualizedKey);
    std::lock_guard lock(m_mutex);
    // A missing, invalid or negative playhead starts at the beginning.
    m_playheadPosition = playhead.isNumeric() && playhead > minimumPlayheadTime() ? playhead : minimumPlayheadTime();
    m_zoomLevel = coder.decodeDouble(kZoomLevelArchiveKey);
    m_haveSetDefaultVisualizationRange = coder.decodeBool(kHaveSetDefaultVisualizationRangeKey);
    m_timeRangeBeingVisualized = plat::MediaTimeRange::invalid();
    m_rangeToVisualizeWhenProjectIsSet = range.isValid() ? range : plat::MediaTimeRange::invalid();
    m_uiMode = 0;
    return true;
}

const plat::PropertyTable *UserInterfaceState::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        using S = UserInterfaceState;
        plat::PropertyTable t;
        t.add<S>(
             kPlayheadPositionKey, [](const S &s) { return QVariant::fromValue(s.playheadPosition()); },
             [](S &s, const QVariant &v) { s.setPlayheadPosition(v.value<plat::MediaTime>()); })
            .add<S>(
                kPlayheadOverrideTimeKey, [](const S &s) { return QVariant::fromValue(s.playheadOverrideTime()); },
                [](S &s, const QVariant &v) { s.setPlayheadOverride(v.value<plat::MediaTime>()); })
            .add<S>(
                kPositionChangedViaMouseDown,
                [](const S &s) { return QVariant::fromValue(s.playheadPositionMouseDown()); },
                [](S &s, const QVariant &v) { s.setPlayheadPositionMouseDown(v.value<plat::MediaTime>()); })
            .add<S>(
                kPositionChangedViaMouseUp, [](const S &s) { return QVariant::fromValue(s.playheadPositionMouseUp()); },
                [](S &s, const QVariant &v) { s.setPlayheadPositionMouseUp(v.value<plat::MediaTime>()); })
            .add<S>(
                kTimeRangeBeingVisualizedKey,
                [](const S &s) { return QVariant::fromValue(s.timeRangeBeingVisualized()); },
                [](S &s, const QVariant &v) { s.setTimeRangeBeingVisualized(v.value<plat::MediaTimeRange>()); })
            .add<S>(
                kTimeRangeBeingVisualizedAnimated,
                [](const S &s) { return QVariant::fromValue(s.timeRangeBeingVisualizedAnimated()); },
                [](S &s, const QVariant &v) { s.setTimeRangeBeingVisualizedAnimated(v.value<plat::MediaTimeRange>()); })
            .add<S>(
                kUiZoomLevelKey, [](const S &s) { return QVariant(s.uiZoomLevel()); },
                [](S &s, const QVariant &v) { s.setUiZoomLevel(v.toDouble()); })
            .add<S>(
                kUiModeKey, [](const S &s) { return QVariant(s.uiMode()); },
                [](S &s, const QVariant &v) { s.setUiMode(v.toInt()); })
            .add<S>(
                kIsPlayingKey, [](const S &s) { return QVariant(s.isPlaying()); },
                [](S &s, const QVariant &v) { s.setIsPlaying(v.toBool()); })
            .add<S>(
                kRepaintRequired, [](const S &s) { return QVariant(s.requiresRepaint()); },
                [](S &s, const QVariant &v) { s.setRequiresRepaint(v.toBool()); })
            .add<S>(
                kUseColourCorrection, [](const S &s) { return QVariant(s.useColourCorrection()); },
                [](S &s, const QVariant &v) { s.setUseColourCorrection(v.toBool()); })
            .add<S>(
                kViewWidthKey, [](const S &s) { return QVariant(s.viewWidth()); },
                [](S &s, const QVariant &v) { s.setViewWidth(v.toInt()); })
            .add<S>(
                kHaveSetDefaultVisualizationRangeKey,
                [](const S &s) { return QVariant(s.haveSetDefaultVisualizationRange()); },
                [](S &s, const QVariant &v) { s.setHaveSetDefaultVisualizationRange(v.toBool()); })
            .add<S>(kLastZoomUpdateCenterKey, [](const S &s) { return QVariant(s.lastZoomUpdateCenter()); })
            .add<S>(kCurrentMediaSelectionKey,
                    [](const S &s) { return QVariant(qsizetype(s.currentMediaSelection().size())); })
            .add<S>(kCurrentMediaSelectionCopy, [](const S &) { return QVariant(QVariantList()); });
        return t;
    }();
    return &table;
}
