// The editing window's split and geometry: the scene above, the timeline
// below (never more than half the height), redraws of the timeline when the
// window changes size, the backing scale on the editor's layers, and no layer
// animation while the window is being resized.
#include "UI/Editing/EditingViewController.h"

#include "UI/Editing/QLXNoAnimateConstraintLayoutManager.h"

#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Layers/Layer.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

// The view's own layout goes; its children stay where they are.
void editingLayoutRemoveAllConstraints(QWidget *view)
{
    if (view && view->layout())
        delete view->layout();
}

QVBoxLayout *editingLayoutPinToEdges(QWidget *container, QWidget *child, int inset)
{
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return layout;
}

} // namespace

bool EditingViewController::setupConstraintsPossibly()
{
    if (haveSetConstraints() || !project() || !editingProjectScene())
        return false;
    QWidget *ownView = view();
    editingLayoutRemoveAllConstraints(ownView);
    editingLayoutRemoveAllConstraints(m_topView);
    editingLayoutRemoveAllConstraints(m_bottomView);

    // The split view fills the view; the timeline takes at most half of it.
    editingLayoutPinToEdges(ownView, m_horizontalSplitView, 0);
    if (m_horizontalSplitView && m_bottomView)
        m_bottomView->setMaximumHeight(std::max(0, m_horizontalSplitView->height() / 2));

    // The scene's view fills the top, at least 600 by 400 points.
    QWidget *host = nullptr;
    if (const auto scene = editingProjectScene())
        if (const auto controller = scene->osgViewController())
            host = controller->hostView();
    editingLayoutPinToEdges(m_topView, host, 0);
    if (host)
        host->setMinimumSize(600, 400);

    // The timeline fills the bottom, 8 points in from every side.
    editingLayoutPinToEdges(m_bottomView, topLevelTrackViewControllerView(), 8);
    if (m_topLevelTrackViewController)
        m_topLevelTrackViewController->createPlacementConstraintsOn();
    layOutViewLayer();
    return true;
}

QWidget *EditingViewController::topLevelTrackViewControllerView() const
{
    return m_topLevelTrackViewController ? m_topLevelTrackViewController->view() : nullptr;
}

void EditingViewController::invalidateIntrinsicContentSizeOnTrackAndSelection()
{
    if (!isViewLoaded())
        return;
    view()->updateGeometry();
    setNeedsUpdateConstraints();
}

void EditingViewController::scrollerStyleChanged()
{
    invalidateIntrinsicContentSizeOnTrackAndSelection();
    queueRedraw(kRedrawPlayheadMoved | kRedrawRelayoutTracks, "scrollerStyleChanged", __LINE__);
}

void EditingViewController::windowWillStartLiveResize(QWidget *)
{
    if (m_mainLayoutManager)
        m_mainLayoutManager->setAllowAnimation(false);
}

void EditingViewController::windowDidEndLiveResize(QWidget *)
{
    if (m_mainLayoutManager)
        m_mainLayoutManager->setAllowAnimation(true);
}

void EditingViewController::windowDidResize(QWidget *resized)
{
    if (resized && resized == window())
        windowHasResized();
}

void EditingViewController::windowDidEnterFullScreen(QWidget *changed)
{
    if (changed && changed == window())
        windowHasResized();
}

void EditingViewController::windowDidExitFullScreen(QWidget *changed)
{
    if (changed && changed == window())
        windowHasResized();
}

void EditingViewController::windowHasResized()
{
    queueRedraw(kRedrawPlayheadMoved | kRedrawRelayoutTracks | kRedrawTimelineScaled, "windowHasResized", __LINE__);
}

void EditingViewController::backingStoreChanged(QWidget *changed)
{
    // Before the view is in a window there is no scale to read; the layers
    // never get a scale below 1.
    QWidget *editorWindow = changed ? changed : window();
    const double scale = std::max(1.0, editorWindow ? editorWindow->devicePixelRatioF() : 0.0);
    if (m_feedbackMessageLayer)
        m_feedbackMessageLayer->setContentsScale(scale);
    if (const auto layer = viewLayer())
        ScaleAwareLayer::setScaleOnLayer(*layer, scale, true, true);
}
