#pragma once
// The layout manager of the timeline's "actionsContainer" layer: places each
// segment's row of action buttons just right of where the segment's still
// thumbnail ends, follows the segment while it is dragged, hides a row that
// has no room, and animates the moves except while the user drags a
// splitter of the window (then rows move with the splitter at once).
//
// Splitters announce themselves on the default notification centre:
// kSplitViewDidResizeSubviewsNotification with the splitter as object, and
// the user info key kSplitViewDividerIndexKey while the user drags a divider.
// announceResizesOfSplitter() makes a QSplitter announce itself so.
//
// Threads: main thread (layout passes and the splitter notifications).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Layers/LayoutManager.h"

#include <QtCore/QRectF>

class ActionsLayer;
class QSplitter;

QLXSHAREDEDITING_EXPORT extern const QString kSplitViewDidResizeSubviewsNotification; // "SplitViewDidResizeSubviews"
QLXSHAREDEDITING_EXPORT extern const QString kSplitViewDividerIndexKey; // "SplitViewDividerIndex"

class QLXSHAREDEDITING_EXPORT ActionsLayoutManager : public plat::LayoutManager
{
public:
    static constexpr double kWidthPerButton = 20.0;
    static constexpr double kRowHeight = 12.0;
    static constexpr double kGapAfterThumbnail = 4.0;
    static constexpr double kTopMargin = 4.0;
    static constexpr double kMinimumWidth = 2.0;

    ActionsLayoutManager();
    ~ActionsLayoutManager() override;

    bool animateMovement() const { return m_animateMovement; }
    const void *splitDoingTheMovement() const { return m_splitDoingTheMovement; }
    void splitViewDidResize(const plat::Notification &notification);
    // Makes the splitter post kSplitViewDidResizeSubviewsNotification (the
    // splitter as object): with kSplitViewDividerIndexKey (the divider's
    // index) on each move of a divider the user drags, without it whenever
    // the splitter itself is resized. Once per splitter; main thread.
    static void announceResizesOfSplitter(QSplitter *splitter);

    static ActionsLayer *actionLayerFor(plat::Layer &layer);
    // The row's rectangle in the coordinates of the owner's track layer's
    // superlayer (the segment layer).
    static QRectF frameForActionsLayer(const ActionsLayer &layer);

    QSizeF preferredSizeOfLayer(plat::Layer &layer) override;
    void invalidateLayoutOfLayer(plat::Layer &layer) override;
    void layoutSublayersOfLayer(plat::Layer &layer) override;

private:
    bool m_animateMovement = true;
    const void *m_splitDoingTheMovement = nullptr;
    plat::ObservationToken m_splitObservation;
};
