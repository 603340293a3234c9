#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Media/MediaTimeCoding.h"

const QString UserInterfaceState::kClassName = QStringLiteral("UserInterfaceState");
const QString UserInterfaceState::kStateErrorException = QStringLiteral("StateError");
const QString UserInterfaceState::kPlayheadPositionKey = QStringLiteral("playheadPosition");
const QString UserInterfaceState::kTimeRangeBeingVisualizedKey = QStringLiteral("timeRangeBeingVisualized");

namespace {

const QString kZoomLevelKey = QStringLiteral("zoomLevel");
const QString kHaveSetDefaultVisualizationRangeKey = QStringLiteral("haveSetDefaultVisualizationRange");

[[maybe_unused]] const bool kRegistered = plat::registerArchiveClassWhenLoaded<UserInterfaceState>(
    QStringLiteral("UserInterfaceState"));

// The earliest playhead: 0 s at timescale 30.
plat::MediaTime minimumPlayheadTime() { return plat::MediaTime::make(0, 30); }

void requireProject(const std::shared_ptr<Project> &project)
{
    if (!project)
        plat::Exception::raise(UserInterfaceState::kStateErrorException,
                               "Invalid setup - must specify a non-nil project for the UI State.");
}

} // namespace

UserInterfaceState::UserInterfaceState()
    : m_playheadPosition(minimumPlayheadTime())
{}

UserInterfaceState::~UserInterfaceState() = default;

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
    auto mapper = TimelineMapper::mapperWithProject(project);
    auto scrolling = ScrollToSelectionManager::scrollManagerForProject(project);
    std::lock_guard lock(m_mutex);
    m_project = project;
    m_mapper = std::move(mapper);
    m_scrollingManager = std::move(scrolling);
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
    {
        std::lock_guard lock(m_mutex);
        mapper = std::move(m_mapper);
        m_mapper.reset();
        m_scrollingManager.reset();
        m_project.reset();
    }
    if (mapper)
        mapper->cleanUp();
}

plat::MediaTime UserInterfaceState::playheadPosition() const
{
    std::lock_guard lock(m_mutex);
    return m_playheadPosition;
}

bool UserInterfaceState::setPlayheadPosition(const plat::MediaTime &time)
{
    if (time == playheadPosition())
        return false;
    if (!time.isValid())
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Wot? playhead being set to invalid position!");
    const auto mapper = timelineMapper();
    const plat::MediaTime maximum = mapper ? mapper->maximumVirtualTimelineDuration() : plat::MediaTime::zero();
    // An empty range (a maximum of zero) holds no valid time.
    if (!time.isNumeric() || !maximum.isNumeric() || maximum <= plat::MediaTime::zero())
        return false;
    plat::MediaTime clamped = time < minimumPlayheadTime() ? minimumPlayheadTime() : time;
    if (clamped > maximum)
        clamped = maximum;
    if (clamped == playheadPosition())
        return false;
    willChange(kPlayheadPositionKey);
    {
        std::lock_guard lock(m_mutex);
        m_playheadPosition = clamped;
    }
    didChange(kPlayheadPositionKey);
    return true;
}

double UserInterfaceState::currentAnimationTime() const { return playheadPosition().seconds(); }

plat::MediaTimeRange UserInterfaceState::timeRangeBeingVisualized() const
{
    std::lock_guard lock(m_mutex);
    return m_timeRangeBeingVisualized;
}

void UserInterfaceState::setTimeRangeBeingVisualized(const plat::MediaTimeRange &range)
{
    if (!range.isValid()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Attempt to visualize an invalid time range (%@). Ignored",
               range.description());
        return;
    }
    willChange(kTimeRangeBeingVisualizedKey);
    {
        std::lock_guard lock(m_mutex);
        m_timeRangeBeingVisualized = range;
    }
    didChange(kTimeRangeBeingVisualizedKey);
}

void UserInterfaceState::setTimeRangeBeingVisualizedAnimated(const plat::MediaTimeRange &range)
{
    setTimeRangeBeingVisualized(range);
}

void UserInterfaceState::projectChangedRecomputeTimeline()
{
    willChange(kTimeRangeBeingVisualizedKey);
    didChange(kTimeRangeBeingVisualizedKey);
}

void UserInterfaceState::migrateUnarchivedPropertiesAfterProjectResolution()
{
    plat::MediaTimeRange waiting;
    {
        std::lock_guard lock(m_mutex);
        waiting = m_rangeToVisualizeWhenProjectIsSet;
    }
    if (!waiting.isValid())
        return;
    setTimeRangeBeingVisualized(waiting);
    {
        std::lock_guard lock(m_mutex);
        m_rangeToVisualizeWhenProjectIsSet = plat::MediaTimeRange::invalid();
    }
    willChange(kPlayheadPositionKey);
    didChange(kPlayheadPositionKey);
}

void UserInterfaceState::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    std::lock_guard lock(m_mutex);
    plat::encodeMediaTime(coder, m_playheadPosition, kPlayheadPositionKey);
    coder.encodeDouble(m_zoomLevel, kZoomLevelKey);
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
    m_zoomLevel = coder.decodeDouble(kZoomLevelKey);
    m_haveSetDefaultVisualizationRange = coder.decodeBool(kHaveSetDefaultVisualizationRangeKey);
    m_timeRangeBeingVisualized = plat::MediaTimeRange::invalid();
    m_rangeToVisualizeWhenProjectIsSet = range.isValid() ? range : plat::MediaTimeRange::invalid();
    return true;
}

const plat::PropertyTable *UserInterfaceState::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<UserInterfaceState>(
             kPlayheadPositionKey,
             [](const UserInterfaceState &s) { return QVariant::fromValue(s.playheadPosition()); },
             [](UserInterfaceState &s, const QVariant &v) { s.setPlayheadPosition(v.value<plat::MediaTime>()); })
            .add<UserInterfaceState>(
                kTimeRangeBeingVisualizedKey,
                [](const UserInterfaceState &s) { return QVariant::fromValue(s.timeRangeBeingVisualized()); },
                [](UserInterfaceState &s, const QVariant &v) {
                    s.setTimeRangeBeingVisualized(v.value<plat::MediaTimeRange>());
                });
        return t;
    }();
    return &table;
}
