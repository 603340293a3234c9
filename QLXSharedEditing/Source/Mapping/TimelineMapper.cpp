#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cmath>
#include <mutex>

const QString TimelineMapper::kMaximumUIZoom = QStringLiteral("maximumUIZoom");
const QString TimelineMapper::kInvalidViewWidthException = QStringLiteral("InvalidViewWidth");
const QString TimelineMapper::kInvalidProjectException = QStringLiteral("InvalidProject");
const QString TimelineMapper::kViewWidthKey = QStringLiteral("viewWidth");
const QString TimelineMapper::kProjectFitsInsideViewWidthKey = QStringLiteral("projectFitsInsideViewWidth");
const QString TimelineMapper::kMaximumZoomPixelToFramesRatioKey = QStringLiteral("maximumZoomPixelToFramesRatio");
const QString TimelineMapper::kVisibleDurationAtMaximumZoomKey = QStringLiteral("visibleDurationAtMaximumZoom");

namespace {

constexpr float kDefaultMaximumUIZoom = 10.0f;

// The project's duration; zero without a project or while it has none.
plat::MediaTime projectDuration(const std::shared_ptr<Project> &project)
{
    const plat::MediaTime duration = project ? project->durationOfSegments() : plat::MediaTime::zero();
    return duration.isNumeric() ? duration : plat::MediaTime::zero();
}

// A view's width in pixels as a range of time: one second is the width.
plat::MediaTimeRange pixelRangeOf(int width)
{
    return plat::MediaTimeRange(plat::MediaTime::make(0, width), plat::MediaTime::make(width, width));
}

bool sameFields(const plat::MediaTime &a, const plat::MediaTime &b)
{
    return a.value() == b.value() && a.timescale() == b.timescale() && a.flags() == b.flags() && a.epoch() == b.epoch();
}

// The whole pixel, counted from time zero, at which a range of that width
// starts. It depends on the range and the width alone, and a pass places
// thousands of segments in one range: the last answer is kept per thread.
plat::MediaTime startPixelOf(const plat::MediaTimeRange &range, int width)
{
    struct Last
    {
        plat::MediaTime start = plat::MediaTime::invalid();
        plat::MediaTime duration = plat::MediaTime::invalid();
        int width = 0;
        plat::MediaTime pixel = plat::MediaTime::invalid();
    };
    thread_local Last last;
    if (last.width == width && sameFields(last.start, range.start()) && sameFields(last.duration, range.duration()))
        return last.pixel;
    const plat::MediaTimeRange fromZero(plat::MediaTime::zero(), range.duration());
    const plat::MediaTime pixel = plat::MediaTimeRange::mapTime(range.start(), fromZero, pixelRangeOf(width))
                                      .convertScale(width, plat::MediaTime::RoundingMethod::RoundHalfAwayFromZero);
    last = Last {range.start(), range.duration(), width, pixel};
    return pixel;
}

} // namespace

TimelineMapper::TimelineMapper()
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    // Once per process: every project's timeline state makes a mapper.
    static std::once_flag registered;
    std::call_once(registered, [&] { defaults.registerDefaults({{kMaximumUIZoom, int(kDefaultMaximumUIZoom)}}); });
    // Held weakly: the mapper may go while the default changes.
    m_zoomDefaultToken = defaults.observe(kMaximumUIZoom, plat::ObservingOption::New,
                                          [this](const plat::KeyValueChange &) { announceZoomDefaultChanged(); });
}

TimelineMapper::~TimelineMapper()
{
    m_zoomDefaultToken.cancel();
    if (const auto state = m_observedState.lock())
        state->removeObjectAsObserverOfProperties(this);
}

void TimelineMapper::announceZoomDefaultChanged()
{
    const std::weak_ptr<TimelineMapper> weakSelf = weak_from_this();
    GroupSegment::modelScheduler()->runOnMainAfter(0, [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->willChange(kMaximumZoomPixelToFramesRatioKey);
        self->didChange(kMaximumZoomPixelToFramesRatioKey);
        self->willChange(kVisibleDurationAtMaximumZoomKey);
        self->didChange(kVisibleDurationAtMaximumZoomKey);
    });
}

std::shared_ptr<TimelineMapper> TimelineMapper::mapperWithProject(const std::shared_ptr<Project> &project)
{
    auto mapper = std::make_shared<TimelineMapper>();
    mapper->setProject(project);
    if (const auto state = project ? project->uiState() : nullptr) {
        // The mapper hears the state's keys and has nothing to do with them.
        state->addObjectAsObserverOfProperties(mapper.get(), [](const plat::KeyValueChange &) {});
        std::lock_guard lock(mapper->m_mutex);
        mapper->m_observedState = state;
    }
    return mapper;
}

std::shared_ptr<Project> TimelineMapper::project() const
{
    std::lock_guard lock(m_mutex);
    return m_project.lock();
}

void TimelineMapper::setProject(const std::shared_ptr<Project> &project)
{
    willChange(kProjectFitsInsideViewWidthKey);
    {
        std::lock_guard lock(m_mutex);
        m_project = project;
    }
    didChange(kProjectFitsInsideViewWidthKey);
}

void TimelineMapper::setViewWidth(int width)
{
    willChange(kViewWidthKey);
    willChange(kProjectFitsInsideViewWidthKey);
    m_viewWidth.store(width);
    didChange(kProjectFitsInsideViewWidthKey);
    didChange(kViewWidthKey);
}

float TimelineMapper::maximumZoomPixelToFramesRatio() const
{
    const float ratio = plat::UserDefaults::standardUserDefaults().floatForKey(kMaximumUIZoom);
    // A missing, zero or negative ratio would make the highest zoom meaningless.
    return std::isfinite(ratio) && ratio > 0 ? ratio : kDefaultMaximumUIZoom;
}

plat::MediaTime TimelineMapper::visibleDurationAtMaximumZoom() const
{
    const auto owner = project();
    const float multiplier = precisionMultiplier();
    const float frames = float(viewWidth()) / maximumZoomPixelToFramesRatio() * multiplier;
    const double fps = owner ? owner->encodingFPS() : 0.0;
    const auto timescale = std::isfinite(fps) ? std::int32_t(std::trunc(double(multiplier) * fps)) : 0;
    if (timescale <= 0)
        return plat::MediaTime::invalid();
    return plat::MediaTime::make(std::int64_t(std::trunc(frames)), timescale);
}

plat::MediaTime TimelineMapper::visibleDurationAtMinimumZoom() const
{
    // 1 / percentOfTimelineToShowEmpty, exactly.
    const plat::MediaTime duration = projectDuration(project()).multiply(2);
    const plat::MediaTime frozen = maximumVirtualTimelineDurationAnimationOverride();
    if (frozen.isNumeric() && frozen > duration)
        return frozen;
    return duration;
}

plat::MediaTime TimelineMapper::maximumVirtualTimelineDuration() const
{
    const plat::MediaTime frozen = maximumVirtualTimelineDurationAnimationOverride();
    const auto owner = project();
    plat::MediaTime maximum = projectDuration(owner);
    const auto state = owner ? owner->uiState() : nullptr;
    const plat::MediaTimeRange shown = state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
    // A state never shown (the offline encoder's) still lets the playhead
    // reach the project's end.
    if (shown.isValid())
        maximum = maximum + shown.duration().multiplyByRatio(1, 2); // x percentOfTimelineToShowEmpty, exactly
    if (frozen.isNumeric() && frozen > maximum)
        return frozen;
    return maximum;
}

plat::MediaTime TimelineMapper::visibleDurationForCurrentZoomLevel() const
{
    const plat::MediaTime atMinimum = visibleDurationAtMinimumZoom();
    const float level = uiZoomLevelLinear();
    if (level == 0.0f)
        return atMinimum;
    validateObjectState();
    const plat::MediaTime atMaximum = visibleDurationAtMaximumZoom();
    if (!atMaximum.isNumeric() || atMaximum > atMinimum)
        return atMinimum;
    if (level == 1.0f)
        return atMaximum;
    // Rounded at the durations' timescale (frames x 1000): finer than a pixel.
    return atMaximum + (atMinimum - atMaximum).multiplyByFloat64(1.0 - double(uiZoomLevelAdjusted()));
}

plat::MediaTime TimelineMapper::maximumOffsetTime() const
{
    return maximumVirtualTimelineDuration() - visibleDurationForCurrentZoomLevel();
}

plat::MediaTimeRange TimelineMapper::viewRange() const { return pixelRangeOf(viewWidth()); }

bool TimelineMapper::projectFitsInsideViewWidth() const
{
    if (uiZoomLevelLinear() != 0.0f && !isInValidState())
        return false;
    return projectDuration(project()) <= visibleDurationForCurrentZoomLevel();
}

bool TimelineMapper::isInValidState() const { return viewWidth() > 0 && project() != nullptr; }

float TimelineMapper::uiZoomLevelLinear() const
{
    const auto owner = project();
    const auto state = owner ? owner->uiState() : nullptr;
    return state ? float(state->uiZoomLevel()) : 0.0f;
}

void TimelineMapper::validateObjectState() const
{
    if (viewWidth() == 0)
        plat::Exception::raise(kInvalidViewWidthException,
                               "View width has not been set. Please set this before trying to do zoom mappings");
    if (!project())
        plat::Exception::raise(kInvalidProjectException,
                               "Project has not been set on timeline mapper. Can't perform computations");
}

void TimelineMapper::setMaximumVirtualTimelineDurationAnimationOverrideToCurrent()
{
    const plat::MediaTime current = maximumVirtualTimelineDuration();
    std::lock_guard lock(m_mutex);
    m_override = current;
}

void TimelineMapper::resetMaximumVirtualTimelineDurationAnimationOverride()
{
    std::lock_guard lock(m_mutex);
    m_override = plat::MediaTime::invalid();
}

plat::MediaTime TimelineMapper::maximumVirtualTimelineDurationAnimationOverride() const
{
    std::lock_guard lock(m_mutex);
    return m_override;
}

plat::MediaTime TimelineMapper::convertPixelPositionToProjectTimeWithNoClamping(int pixel,
                                                                                const plat::MediaTimeRange &range) const
{
    const int width = viewWidth();
    if (width <= 0 || !range.isValid())
        return plat::MediaTime::invalid();
    // The pixel as a time p/W on the view's 1 s range, mapped onto the range.
    const plat::MediaTimeRange fromZero(plat::MediaTime::zero(), range.duration());
    const plat::MediaTime offset = plat::MediaTimeRange::mapTime(plat::MediaTime::make(pixel, width), viewRange(),
                                                                 fromZero);
    return offset + range.start();
}

plat::MediaTime TimelineMapper::convertPixelPositionToProjectTime(double pixel, const plat::MediaTimeRange &range) const
{
    const plat::MediaTime time = convertPixelPositionToProjectTimeWithNoClamping(static_cast<int>(pixel), range);
    if (!time.isNumeric())
        return time;
    if (time < plat::MediaTime::zero())
        return plat::MediaTime::zero();
    const plat::MediaTime maximum = maximumVirtualTimelineDuration();
    return time > maximum ? maximum : time;
}

double TimelineMapper::convertTimeToPixelLocation(const plat::MediaTime &time, const plat::MediaTimeRange &range) const
{
    const int width = viewWidth();
    if (width <= 0 || !range.isValid() || !time.isNumeric())
        return 0.0;
    // Counted from the range start taken to its nearest whole pixel (of
    // pixels counted from time zero): every time of a range that scrolls
    // (keeps its duration) moves by the same whole number of pixels, so the
    // view can move what it showed. A start on a whole pixel counts as is.
    const plat::MediaTimeRange fromZero(plat::MediaTime::zero(), range.duration());
    constexpr auto kRounding = plat::MediaTime::RoundingMethod::RoundHalfAwayFromZero;
    const plat::MediaTime startPixel = startPixelOf(range, width);
    if (!startPixel.isNumeric())
        return 0.0;
    const plat::MediaTime pixel = (plat::MediaTimeRange::mapTime(time, fromZero, pixelRangeOf(width)) - startPixel)
                                      .convertScale(width, kRounding);
    return pixel.isNumeric() ? double(pixel.value()) : 0.0;
}

QRectF TimelineMapper::convertSegmentInProjectTimeToPixelTime(const plat::MediaTimeRange &segmentRange,
                                                              const plat::MediaTimeRange &range) const
{
    const double x0 = convertTimeToPixelLocation(segmentRange.start(), range);
    const double x1 = convertTimeToPixelLocation(segmentRange.end(), range);
    const double width = x1 - x0;
    return QRectF(x0, 0.0, width > 0 ? width : 0.25, 0.0);
}

QRectF TimelineMapper::convertSegmentToPixels(const plat::MediaTimeRange &segmentRange, float height,
                                              const plat::MediaTimeRange &range) const
{
    QRectF rect = convertSegmentInProjectTimeToPixelTime(segmentRange, range);
    rect.setHeight(height);
    return rect;
}

plat::MediaTime TimelineMapper::durationOfVideoThumbnail(const QSizeF &size, const plat::MediaTimeRange &range) const
{
    return convertPixelsToProjectTime(size.width(), range);
}

plat::MediaTime TimelineMapper::convertPixelsToProjectTime(double pixels, const plat::MediaTimeRange &range) const
{
    const plat::MediaTime end = convertPixelPositionToProjectTime(pixels, range);
    const plat::MediaTime start = convertPixelPositionToProjectTime(0, range);
    if (!end.isNumeric() || !start.isNumeric())
        return plat::MediaTime::invalid();
    return end - start;
}

double TimelineMapper::scrollerValueForVisualizationRange(const plat::MediaTimeRange &range) const
{
    if (!project())
        return 0.0;
    const plat::MediaTime left = maximumVirtualTimelineDuration() - range.duration();
    const double span = left.seconds();
    if (!left.isNumeric() || !(span > 0) || !range.start().isNumeric())
        return 0.0;
    return range.start().seconds() / span;
}

plat::MediaTime TimelineMapper::multiplyTime(const plat::MediaTime &time, double factor)
{
    const plat::MediaTime product = time.multiplyByFloat64(factor);
    if (product.hasBeenRounded() && !time.hasBeenRounded())
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Warning: Rounding occured. Loss of precision multi %@ by %2.5f yielding %@", time.description(), factor,
               product.description());
    return product;
}

void TimelineMapper::cleanUp()
{
    std::shared_ptr<UserInterfaceState> state;
    {
        std::lock_guard lock(m_mutex);
        state = m_observedState.lock();
        m_observedState.reset();
    }
    if (state)
        state->removeObjectAsObserverOfProperties(this);
    setProject(nullptr);
}

const plat::PropertyTable *TimelineMapper::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add(kViewWidthKey, &TimelineMapper::viewWidth, &TimelineMapper::setViewWidth)
            .add(kProjectFitsInsideViewWidthKey, &TimelineMapper::projectFitsInsideViewWidth)
            .add(kMaximumZoomPixelToFramesRatioKey, &TimelineMapper::maximumZoomPixelToFramesRatio)
            .add(kVisibleDurationAtMaximumZoomKey, &TimelineMapper::visibleDurationAtMaximumZoom);
        return t;
    }();
    return &table;
}
