#include "QLXSharedEditing/Source/Track View/ActionsLayoutManager.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QEvent>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <cmath>

const QString kSplitViewDidResizeSubviewsNotification = QStringLiteral("SplitViewDidResizeSubviews");
const QString kSplitViewDividerIndexKey = QStringLiteral("SplitViewDividerIndex");

namespace {

const QString kSplitResizeWatcherName = QStringLiteral("splitViewResizeAnnouncer");

// Posts the splitter's own resizes (its window or layout resized it).
class SplitResizeWatcher final : public QObject
{
public:
    explicit SplitResizeWatcher(QSplitter *splitter)
        : QObject(splitter)
        , m_splitter(splitter)
    {
        setObjectName(kSplitResizeWatcherName);
        splitter->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_splitter && event->type() == QEvent::Resize)
            plat::NotificationCenter::defaultCenter().post(kSplitViewDidResizeSubviewsNotification, m_splitter);
        return false;
    }

private:
    QSplitter *m_splitter;
};

} // namespace

void ActionsLayoutManager::announceResizesOfSplitter(QSplitter *splitter)
{
    if (!splitter || splitter->findChild<QObject *>(kSplitResizeWatcherName, Qt::FindDirectChildrenOnly))
        return;
    auto *watcher = new SplitResizeWatcher(splitter);
    // splitterMoved comes only from the user's drags of a divider.
    QObject::connect(splitter, &QSplitter::splitterMoved, watcher, [splitter](int, int index) {
        plat::NotificationCenter::defaultCenter().post(kSplitViewDidResizeSubviewsNotification, splitter,
                                                       {{kSplitViewDividerIndexKey, index}});
    });
}

ActionsLayoutManager::ActionsLayoutManager()
{
    m_splitObservation = plat::NotificationCenter::defaultCenter().addObserver(
        kSplitViewDidResizeSubviewsNotification, {}, [this](const plat::Notification &n) { splitViewDidResize(n); });
}

ActionsLayoutManager::~ActionsLayoutManager() { m_splitObservation.cancel(); }

void ActionsLayoutManager::splitViewDidResize(const plat::Notification &notification)
{
    if (notification.userInfo().contains(kSplitViewDividerIndexKey)) {
        m_animateMovement = false;
        m_splitDoingTheMovement = notification.object().identity();
    } else if (notification.object().identity() && notification.object().identity() == m_splitDoingTheMovement) {
        m_animateMovement = true;
        m_splitDoingTheMovement = nullptr;
    }
}

ActionsLayer *ActionsLayoutManager::actionLayerFor(plat::Layer &layer) { return dynamic_cast<ActionsLayer *>(&layer); }

QRectF ActionsLayoutManager::frameForActionsLayer(const ActionsLayer &layer)
{
    const double count = double(layer.sublayers().size());
    QRectF rect(0, 0, kWidthPerButton * count, kRowHeight);
    const std::shared_ptr<SegmentLayer> owner = layer.owner();
    if (!owner)
        return QRectF(0, 0, 0, kRowHeight);
    const QRectF ownerFrame = owner->frame();
    if (owner->thumbnailEndsAt() > 0)
        rect.moveTo(owner->thumbnailEndsAt() + kGapAfterThumbnail, ownerFrame.height() - kRowHeight - kTopMargin);
    const auto segment = owner->segment();
    if (segment && segment->segmentIsBeingDragged()) {
        const QSizeF offset = segment->dragState()->draggingOffsetInPixels();
        rect.translate(-offset.width(), -offset.height());
    }
    rect.setWidth(std::min(kWidthPerButton * count, ownerFrame.width() - rect.x() - 2.0 * owner->trackBorderWidth()));
    return rect;
}

QSizeF ActionsLayoutManager::preferredSizeOfLayer(plat::Layer &layer)
{
    if (const ActionsLayer *actions = actionLayerFor(layer))
        return frameForActionsLayer(*actions).size();
    return QSizeF(0, 0);
}

void ActionsLayoutManager::invalidateLayoutOfLayer(plat::Layer &) {}

void ActionsLayoutManager::layoutSublayersOfLayer(plat::Layer &container)
{
    const bool animate = m_animateMovement;
    if (!animate)
        LayerNoAnimation::beginNoAnimation();
    for (const plat::LayerPtr &sublayer : container.sublayers()) {
        ActionsLayer *actions = actionLayerFor(*sublayer);
        if (!actions)
            continue;
        QRectF rect = frameForActionsLayer(*actions);
        actions->setOpacity(rect.width() < kMinimumWidth ? 0.0f : actions->shownOpacity());
        const std::shared_ptr<SegmentLayer> owner = actions->owner();
        const plat::LayerPtr source = owner && owner->trackLayer() ? owner->trackLayer()->superlayer() : nullptr;
        const plat::LayerPtr destination = actions->superlayer();
        rect = source && destination ? destination->convertRectFromLayer(rect, source.get()) : QRectF();
        const QRectF current = actions->frame();
        if (std::abs(current.x() - rect.x()) > 1.0 || std::abs(current.y() - rect.y()) > 1.0
            || std::abs(current.width() - rect.width()) > 1.0 || std::abs(current.height() - rect.height()) > 1.0)
            actions->setFrame(rect);
    }
    if (!animate)
        LayerNoAnimation::endNoAnimation();
}
