#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace {

constexpr int kLastIncrementIndex = 16;

bool isDrawableRange(const plat::MediaTimeRange &range)
{
    return range.isValid() && range.duration().compare(plat::MediaTime::zero()) != 0;
}

} // namespace

TimelineTrackLine::TimelineTrackLine(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TimelineTrackLine::~TimelineTrackLine() = default;

const std::vector<plat::MediaTime> &TimelineTrackLine::increments()
{
    static const std::vector<plat::MediaTime> table = [] {
        std::vector<plat::MediaTime> steps {plat::MediaTime::make(1000, 1000)};
        for (int seconds : {2, 5, 10, 30, 60, 300, 600, 900, 1800, 3600, 5400, 7200, 14400, 28800, 86400, 172800})
            steps.push_back(plat::MediaTime::make(seconds, 1));
        return steps;
    }();
    return table;
}

void TimelineTrackLine::setController(const std::shared_ptr<TimelineTrackLineController> &controller)
{
    m_rangeToken.cancel();
    m_controller = controller;
    if (!controller)
        return;
    QPointer<TimelineTrackLine> self(this);
    m_rangeToken = controller->observe(TimelineTrackLineController::kTimeRangeToVisualizeKey,
                                       plat::ObservingOption::New, [self](const plat::KeyValueChange &) {
                                           Serializer::dispatchOnMainIfRequired([self] {
                                               if (!self)
                                                   return;
                                               self->updateStepDuration();
                                               self->update();
                                           });
                                       });
}

void TimelineTrackLine::updateStepDuration()
{
    auto controller = m_controller.lock();
    if (!controller)
        return;
    const plat::MediaTimeRange range = controller->timeRangeToVisualize();
    auto mapper = controller->timelineMapper();
    if (!mapper)
        return;
    const plat::MediaTime span = mapper->convertPixelPositionToProjectTime(minimumSpacing(), range) - range.start();
    int count = 0;
    for (const plat::MediaTime &step : increments()) {
        if (step.compare(span) >= 0)
            break;
        ++count;
    }
    m_currentIncrementIndex = std::min(count, kLastIncrementIndex);
}

std::vector<plat::MediaTime> TimelineTrackLine::tickTimes() const
{
    std::vector<plat::MediaTime> ticks;
    auto controller = m_controller.lock();
    auto mapper = controller ? controller->timelineMapper() : nullptr;
    if (!mapper)
        return ticks;
    const plat::MediaTimeRange range = controller->timeRangeToVisualize();
    if (!isDrawableRange(range))
        return ticks;
    const plat::MediaTime step = increments().at(static_cast<std::size_t>(m_currentIncrementIndex));
    plat::MediaTime t = mapper->convertPixelPositionToProjectTime(0, range);
    if (!t.isNumeric() || step.compare(plat::MediaTime::zero()) <= 0)
        return ticks;
    if (t.compare(plat::MediaTime::zero()) >= 0)
        t = ZephroGeometryUtils::CMTimeModuloFor(t, step, true);
    const plat::MediaTime end = mapper->convertPixelPositionToProjectTime(std::floor(double(width())), range);
    // A table step always advances t; the bound only guards against a
    // mapper that answers a non-numeric end.
    while (end.isNumeric() && t.compare(end) <= 0 && ticks.size() < 100000) {
        ticks.push_back(t);
        t = t + step;
    }
    return ticks;
}

QSize TimelineTrackLine::sizeHint() const
{
    auto controller = m_controller.lock();
    return QSize(-1, controller ? controller->heightInPixels() : 16);
}

void TimelineTrackLine::paintEvent(QPaintEvent *)
{
    auto controller = m_controller.lock();
    auto mapper = controller ? controller->timelineMapper() : nullptr;
    if (!mapper)
        return;
    QPainter painter(this);
    painter.save();
    // The background gradient runs from the bottom (first colour) to the top.
    const QRectF bounds = rect();
    if (auto gradient = QLXWindowTheme::theme()->playheadBackgroundGradient()) {
        QLinearGradient fill(bounds.bottomLeft(), bounds.topLeft());
        fill.setStops(gradient->gradient());
        painter.fillRect(bounds, fill);
    }
    const std::vector<plat::MediaTime> ticks = tickTimes();
    if (!ticks.empty()) {
        const plat::MediaTimeRange range = controller->timeRangeToVisualize();
        QFont font = painter.font();
        font.setPointSizeF(controller->heightInPixels() * 0.65);
        painter.setFont(font);
        const QColor textColour = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
        QPainterPath path;
        const double height = bounds.height();
        for (const plat::MediaTime &t : ticks) {
            const int x = int(mapper->convertTimeToPixelLocation(t, range));
            // Lines from 1 above the bottom to 1 below the top.
            path.moveTo(x + 0.5, height - 1);
            path.lineTo(x + 0.5, 1);
            const QString label = StringCMTimeAdditions::formattedStringForCMTime(t, true);
            const QRectF textRect(x + 1.5, 0, 400, height - 1);
            // The text's shadow: black, one point lower.
            painter.setPen(QColor(0, 0, 0, 160));
            painter.drawText(textRect.translated(0, 1), Qt::AlignLeft | Qt::AlignBottom, label);
            painter.setPen(textColour);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, label);
        }
        QColor lineColour = textColour;
        lineColour.setAlphaF(0.5f);
        painter.setPen(QPen(lineColour, 1.0));
        painter.drawPath(path);
    }
    painter.restore();
}

void TimelineTrackLine::mousePressEvent(QMouseEvent *event)
{
    auto controller = m_controller.lock();
    auto topLevel = controller ? controller->topLevelTrackController() : nullptr;
    if (!controller || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (topLevel && topLevel->timelineUiMode() == 5) {
        // The blade: the track area splits at the playhead.
        topLevel->bladeClickFromRuler(event->globalPosition());
        event->accept();
        return;
    }
    controller->playheadMovedToPixelLocation(int(event->position().x()), true);
    controller->userClickedTimeline();
    m_tracking = true;
    event->accept();
}

void TimelineTrackLine::mouseMoveEvent(QMouseEvent *event)
{
    auto controller = m_controller.lock();
    if (!m_tracking || !controller)
        return QWidget::mouseMoveEvent(event);
    controller->playheadMovedToPixelLocation(int(event->position().x()), true);
}

void TimelineTrackLine::mouseReleaseEvent(QMouseEvent *event)
{
    auto controller = m_controller.lock();
    if (!m_tracking || !controller || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_tracking = false;
    controller->playheadMovedToPixelLocation(int(event->position().x()), true);
    controller->playheadFinishedMovetoPixelLocation(event->position().x());
}
