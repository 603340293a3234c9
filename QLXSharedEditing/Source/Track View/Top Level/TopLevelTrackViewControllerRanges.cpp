// The timeline controller's ripple-delete and export range selectors and
// its range-marker layers.
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Track View/Top Level/Markers/RangeMarkerLayer.h"
#include "QLXSharedEditing/Source/Track View/Top Level/Markers/TrackMarkerLayer.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include <cmath>

void TopLevelTrackViewController::putSelectionViewIntoRippleDeleteRangeMode()
{
    if (auto selector = trimSelectionController())
        selector->makeUIUnobtrusive();
}

void TopLevelTrackViewController::putSelectionViewIntoExportRangeMode()
{
    if (auto selector = trimSelectionController())
        selector->makeUIUnobtrusive();
}

// A context selector lies over the tracks like the main one, directly above
// it, its handles around the tracks.
void TopLevelTrackViewController::setupSelectionViewController(
    const std::shared_ptr<SelectionViewControlling> &selector)
{
    selector->setAutomaticallyReturnHandlesToEdgeOnMouseUp(false);
    selector->loadView();
    selector->setDelegate(weak_from_this());
    if (QWidget *selectorView = selector->view(); selectorView && m_view) {
        selectorView->setParent(m_view);
        selectorView->show();
        selectorView->raise();
    }
    placeContextSelectors();
}

void TopLevelTrackViewController::placeContextSelectors()
{
    if (!m_trackHost || !m_view)
        return;
    const QPoint origin = m_trackHost->mapTo(m_view.data(), QPoint(0, 0));
    const QRect area(origin, m_trackHost->size());
    for (const auto &selector : {m_rippleSelector, m_exportSelector})
        if (selector && selector->view())
            selector->view()->setGeometry(area);
}

void TopLevelTrackViewController::showRangeIn(const std::shared_ptr<SelectionViewControlling> &selector,
                                              const plat::MediaTimeRange &range)
{
    auto mapper = timelineMapper();
    const plat::MediaTimeRange visible = currentTimeRangeBeingVisualized();
    const double start = mapper ? mapper->convertTimeToPixelLocation(range.start(), visible) : 0.0;
    const double end = mapper ? mapper->convertTimeToPixelLocation(range.end(), visible) : 0.0;
    const int width = mapper ? mapper->viewWidth() : 0;
    const int left = int(std::trunc(start));
    const int rightOffset = int(std::trunc(width - std::trunc(end) + verticalScrollerWidth()));
    selector->setInitialPixelOffsets(left, rightOffset);
}

void TopLevelTrackViewController::setRippleDeleteRangeSelection(const plat::MediaTimeRange &range)
{
    {
        std::lock_guard lock(m_rangeMutex);
        m_lastRippleDeleteRange = range;
    }
    if (!m_rippleSelector && m_selectorFactory) {
        m_rippleSelector = m_selectorFactory(SelectionViewControlling::Kind::RippleDelete, weak_from_this());
        if (m_rippleSelector)
            setupSelectionViewController(m_rippleSelector);
    }
    if (m_rippleSelector)
        showRangeIn(m_rippleSelector, range);
}

void TopLevelTrackViewController::setExportRangeSelection(const plat::MediaTimeRange &range)
{
    {
        std::lock_guard lock(m_rangeMutex);
        m_lastExportRange = range;
    }
    if (!m_exportSelector && m_selectorFactory) {
        m_exportSelector = m_selectorFactory(SelectionViewControlling::Kind::Export, weak_from_this());
        if (m_exportSelector)
            setupSelectionViewController(m_exportSelector);
    }
    if (m_exportSelector)
        showRangeIn(m_exportSelector, range);
}

void TopLevelTrackViewController::closeContextSelector(std::shared_ptr<SelectionViewControlling> &selector,
                                                       plat::MediaTimeRange &lastRange)
{
    if (selector) {
        if (QWidget *selectorView = selector->view()) {
            selectorView->hide();
            selectorView->setParent(nullptr);
        }
        selector->cleanUp();
        selector.reset();
        std::lock_guard lock(m_rangeMutex);
        lastRange = plat::MediaTimeRange::invalid();
    }
    if (auto main = trimSelectionController())
        main->revertUIToNormalState();
}

void TopLevelTrackViewController::closeRippleDeleteRangeContextInterface()
{
    closeContextSelector(m_rippleSelector, m_lastRippleDeleteRange);
}

void TopLevelTrackViewController::closeExportRangeContextInterface()
{
    closeContextSelector(m_exportSelector, m_lastExportRange);
}

plat::MediaTimeRange TopLevelTrackViewController::lastRippleDeleteRange() const
{
    std::lock_guard lock(m_rangeMutex);
    return m_lastRippleDeleteRange;
}

plat::MediaTimeRange TopLevelTrackViewController::lastExportRange() const
{
    std::lock_guard lock(m_rangeMutex);
    return m_lastExportRange;
}

void TopLevelTrackViewController::updateLastRippleDeleteRangeInCaseOfScroll()
{
    if (m_rippleSelector)
        m_rippleSelector->updateLastTrimPositionInCaseOfVisualizationRangeChange();
}

void TopLevelTrackViewController::processMouseRippleDeleteRange(const QRectF &rect, QMouseEvent *event)
{
    if (!event || m_rippleSelector || !m_selectorFactory)
        return;
    m_rippleSelector = m_selectorFactory(SelectionViewControlling::Kind::RippleDelete, weak_from_this());
    if (!m_rippleSelector)
        return;
    setupSelectionViewController(m_rippleSelector);
    m_rippleSelector->beginTrimAdjustment(int(std::trunc(event->scenePosition().x())));
    {
        std::lock_guard lock(m_rangeMutex);
        m_lastRippleDeleteRange = plat::MediaTimeRange::invalid();
    }
    processMouseForSelectionViewController(m_rippleSelector, rect, event);
}

void TopLevelTrackViewController::processMouseExportRange(const QRectF &rect, QMouseEvent *event)
{
    if (!event || m_exportSelector || !m_selectorFactory)
        return;
    m_exportSelector = m_selectorFactory(SelectionViewControlling::Kind::Export, weak_from_this());
    if (!m_exportSelector)
        return;
    setupSelectionViewController(m_exportSelector);
    m_exportSelector->beginTrimAdjustment(int(std::trunc(event->scenePosition().x())));
    {
        std::lock_guard lock(m_rangeMutex);
        m_lastExportRange = plat::MediaTimeRange::invalid();
    }
    processMouseForSelectionViewController(m_exportSelector, rect, event);
}

// The new selector's handles start where the drag started; the handle under
// the pointer takes the rest of the drag by a direct call (no input event is
// made up and posted).
void TopLevelTrackViewController::processMouseForSelectionViewController(
    const std::shared_ptr<SelectionViewControlling> &selector, const QRectF &rect, QMouseEvent *event)
{
    const double width = m_scrollLayer ? m_scrollLayer->bounds().width() : 0.0;
    selector->setInitialPixelOffsets(int(std::trunc(rect.x())), int(std::trunc(width - rect.x())));
    QWidget *selectorView = selector->view();
    if (!selectorView || !m_trackHost)
        return;
    QPointF point = selectorView->mapFromGlobal(event->globalPosition());
    point.setX(point.x() + std::trunc(selector->dragHandleWidth() / 2.0));
    selector->takeOverDragAt(point);
}

void TopLevelTrackViewController::selectionViewTrackingTrim(int handle, const plat::MediaTime &absoluteTime,
                                                            const plat::MediaTimeRange &absoluteTimeRange)
{
    if (m_rippleSelector) {
        {
            std::lock_guard lock(m_rangeMutex);
            m_lastRippleDeleteRange = absoluteTimeRange;
        }
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Set ripple delete range to: %@",
               StringCMTimeAdditions::niceStringForCMTimeRange(absoluteTimeRange, 5));
    } else if (m_exportSelector) {
        {
            std::lock_guard lock(m_rangeMutex);
            m_lastExportRange = absoluteTimeRange;
        }
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Set export range to: %@",
               StringCMTimeAdditions::niceStringForCMTimeRange(absoluteTimeRange, 5));
    } else {
        return;
    }
    if (auto feedback = m_trimFeedback.lock())
        feedback->selectionViewTrackingTrim(handle, absoluteTime, absoluteTimeRange);
}

void TopLevelTrackViewController::selectionViewEndedTrim(int, const plat::MediaTimeRange &finalTimeRange)
{
    if (m_rippleSelector) {
        {
            std::lock_guard lock(m_rangeMutex);
            m_lastRippleDeleteRange = finalTimeRange;
        }
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Set final ripple delete range to: %@",
               StringCMTimeAdditions::niceStringForCMTimeRange(finalTimeRange, 5));
    } else if (m_exportSelector) {
        {
            std::lock_guard lock(m_rangeMutex);
            m_lastExportRange = finalTimeRange;
        }
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Set final export range to: %@",
               StringCMTimeAdditions::niceStringForCMTimeRange(finalTimeRange, 5));
    }
}

// --- Range-marker layers -------------------------------------------------------------------------

void TopLevelTrackViewController::setupVisualizationLayer()
{
    if (!m_rootLayer)
        return;
    if (!m_visualizationLayer) {
        m_visualizationLayer = plat::Layer::layer();
        m_visualizationLayer->setMasksToBounds(false);
        m_visualizationLayer->setName(QStringLiteral("visualization"));
        m_visualizationLayer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
        m_rootLayer->setNeedsLayout();
        m_rootLayer->addSublayer(m_visualizationLayer);
    }
    if (m_scrollLayer)
        m_visualizationLayer->setFrame(m_scrollLayer->frame());
    m_rootLayer->setMasksToBounds(false);
}

void TopLevelTrackViewController::cleanupVisualizationLayer()
{
    if (m_visualizationLayer)
        m_visualizationLayer->removeFromSuperlayer();
    m_visualizationLayer.reset();
    m_numberOfInsertedMarkers = 0;
}

std::shared_ptr<RangeMarkerLayer> TopLevelTrackViewController::markerLayerWithName(const QString &name) const
{
    if (!m_visualizationLayer)
        return nullptr;
    for (const auto &layer : m_visualizationLayer->sublayers())
        if (auto marker = std::dynamic_pointer_cast<RangeMarkerLayer>(layer); marker && marker->name() == name)
            return marker;
    return nullptr;
}

std::shared_ptr<TrackMarkerLayer> TopLevelTrackViewController::trackMarkerWithName(const QString &name) const
{
    if (!m_visualizationLayer)
        return nullptr;
    for (const auto &layer : m_visualizationLayer->sublayers())
        if (auto marker = std::dynamic_pointer_cast<TrackMarkerLayer>(layer); marker && marker->name() == name)
            return marker;
    return nullptr;
}

std::vector<std::shared_ptr<TrackMarkerLayer>> TopLevelTrackViewController::allTrackMappings() const
{
    std::vector<std::shared_ptr<TrackMarkerLayer>> markers;
    if (!m_visualizationLayer)
        return markers;
    for (const auto &layer : m_visualizationLayer->sublayers())
        if (auto marker = std::dynamic_pointer_cast<TrackMarkerLayer>(layer))
            markers.push_back(marker);
    return markers;
}

void TopLevelTrackViewController::removeTrackVisualization()
{
    for (const auto &marker : allTrackMappings())
        marker->removeFromSuperlayer();
}

void TopLevelTrackViewController::removeRangeMarkers()
{
    if (!m_visualizationLayer)
        return;
    for (const auto &layer : m_visualizationLayer->sublayers())
        if (std::dynamic_pointer_cast<RangeMarkerLayer>(layer)) {
            layer->removeFromSuperlayer();
            --m_numberOfInsertedMarkers;
        }
}

void TopLevelTrackViewController::removeAllVisualizations() { removeRangeMarkers(); }
