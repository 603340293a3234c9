#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelScrollView.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerInterface.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

TopLevelScrollView::TopLevelScrollView(plat::LayerHostWidget *host, std::shared_ptr<plat::Layer> clipLayer)
    : m_host(host)
    , m_clip(std::move(clipLayer))
{
    if (m_clip)
        m_clip->setMasksToBounds(true);
    if (m_host) {
        m_scroller = new BlackScroller(Qt::Vertical, m_host);
        m_scroller->setObjectName(QStringLiteral("verticalScroller"));
        m_scroller->hide();
        connect(m_scroller, &QScrollBar::valueChanged, this, [this](int value) {
            if (m_updatingScroller)
                return;
            const double height = documentHeight();
            const double visible = m_clip ? m_clip->bounds().height() : 0.0;
            setDocumentOffset(std::max(0.0, height - visible) - value);
        });
    }
}

std::shared_ptr<TopLevelScrollView> TopLevelScrollView::create(plat::LayerHostWidget *host,
                                                               std::shared_ptr<plat::Layer> clipLayer)
{
    return std::shared_ptr<TopLevelScrollView>(new TopLevelScrollView(host, std::move(clipLayer)));
}

TopLevelScrollView::~TopLevelScrollView()
{
    if (m_registered)
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    delete m_scroller.data();
}

void TopLevelScrollView::awakeFromNib()
{
    if (m_registered)
        return;
    RedrawQueue::defaultRedrawQueue()->registerObserver(
        shared_from_this(), RedrawReason::flagsRepresentingChangesToTrackHeight(), kRedrawPriority);
    m_registered = true;
}

QStringList TopLevelScrollView::redrawObserverClassNames() const { return {QStringLiteral("TopLevelScrollView")}; }

void TopLevelScrollView::setController(const std::weak_ptr<TimelinesContainerInterface> &controller)
{
    m_controller = controller;
    if (m_host && !m_host->minimumHeight())
        m_host->setMinimumHeight(minimumHeight());
}

std::shared_ptr<plat::Layer> TopLevelScrollView::documentView() const
{
    auto controller = m_controller.lock();
    return controller ? controller->documentLayer() : nullptr;
}

QSizeF TopLevelScrollView::intrinsicContentSize() const
{
    auto controller = m_controller.lock();
    return QSizeF(-1, m_rulerThickness + (controller ? controller->heightOfAllGroups() : 0));
}

int TopLevelScrollView::minimumHeight() const
{
    auto controller = m_controller.lock();
    return int(m_rulerThickness) + (controller ? controller->minimumHeight() : 0);
}

double TopLevelScrollView::documentHeight() const
{
    auto controller = m_controller.lock();
    const double visible = m_clip ? m_clip->bounds().height() : 0.0;
    if (!controller)
        return visible;
    return std::max({double(controller->heightOfAllGroups()), double(controller->minimumHeight()), visible});
}

QRectF TopLevelScrollView::documentVisibleRect() const
{
    if (!m_clip)
        return {};
    const QSizeF size = m_clip->bounds().size();
    return QRectF(0, m_visibleY, size.width(), size.height());
}

// The document is as tall as its groups, at least the visible height; its
// part from visibleY up shows.
void TopLevelScrollView::setDocumentOffset(double visibleY)
{
    if (!m_clip)
        return;
    const QSizeF visible = m_clip->bounds().size();
    const double height = documentHeight();
    m_visibleY = std::clamp(visibleY, 0.0, std::max(0.0, height - visible.height()));
    if (auto document = documentView()) {
        // The document follows the clip and the offset at once, as a scroll
        // view's does (its groups animate their own heights).
        LayerNoAnimation::beginNoAnimation();
        if (document->superlayer() != m_clip)
            m_clip->insertSublayer(document, 0);
        document->setFrame(QRectF(0, -m_visibleY, visible.width(), height));
        LayerNoAnimation::endNoAnimation();
    }
    updateScroller();
}

void TopLevelScrollView::updateConstraints() { setDocumentOffset(m_visibleY); }

void TopLevelScrollView::updateScroller()
{
    if (!m_scroller || !m_host || !m_clip)
        return;
    const QRectF visible = m_clip->bounds();
    const double height = documentHeight();
    const int maximum = int(std::ceil(std::max(0.0, height - visible.height())));
    m_updatingScroller = true;
    m_scroller->setRange(0, maximum);
    m_scroller->setPageStep(std::max(1, int(visible.height())));
    m_scroller->setValue(int(std::lround(maximum - m_visibleY)));
    m_updatingScroller = false;
    // Over the clip's right edge, in the host's coordinates.
    const QPointF topRight = m_host->widgetPointFromLayerPoint(QPointF(visible.width(), visible.height()),
                                                               m_clip.get());
    m_scroller->setGeometry(int(topRight.x()) - kScrollerWidth, int(topRight.y()), kScrollerWidth,
                            int(visible.height()));
    m_scroller->setVisible(maximum > 0);
}

bool TopLevelScrollView::scrollWheel(const QWheelEvent &event)
{
    double dy = event.pixelDelta().y();
    if (dy == 0)
        dy = event.angleDelta().y() / 8.0 * 2.0; // 15 degrees a notch: 30 points
    if (dy == 0)
        return false;
    const double before = m_visibleY;
    // Content follows the fingers: moving them down shows higher rows.
    setDocumentOffset(m_visibleY + dy);
    return m_visibleY != before;
}

void TopLevelScrollView::redrawQueueNotification(const RedrawReasonPtr &)
{
    std::weak_ptr<TopLevelScrollView> weakSelf = weak_from_this();
    Serializer::asyncOnMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->updateConstraints();
        if (self->m_host)
            self->m_host->updateGeometry();
    });
}

void TopLevelScrollView::cleanUp()
{
    if (m_registered) {
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
        m_registered = false;
    }
    if (auto document = documentView())
        if (document->superlayer() == m_clip)
            document->removeFromSuperlayer();
    m_controller.reset();
    if (m_scroller)
        m_scroller->hide();
}
