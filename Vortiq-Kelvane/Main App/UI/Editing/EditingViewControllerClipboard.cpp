// The editor's cut, copy, paste and delete of segments, the time-span cut
// behind trims and ripple delete, and the media reset: menu actions and the
// methods their undo registrations call, carried out on the model by the
// editor's EditorModelCommands. Also the helpful-area outline and the
// editing contexts' hints in the feedback message.
#include "UI/Editing/EditingViewController.h"

#include "UI/Editing/EditorModelCommands.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXShared/Source/Utils/ModalAlert.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

const std::shared_ptr<EditorModelCommands> &EditingViewController::modelCommands()
{
    if (m_modelCommands)
        return m_modelCommands;
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    EditorModelCommands::Host host;
    host.project = [weakSelf]() -> std::shared_ptr<Project> {
        const auto editor = weakSelf.lock();
        return editor ? editor->project() : nullptr;
    };
    host.recentRecording = [weakSelf]() -> std::shared_ptr<RecentRecording> {
        const auto editor = weakSelf.lock();
        return editor ? editor->recentRecording() : nullptr;
    };
    host.setFeedbackMessage = [weakSelf](const QString &message, double seconds) {
        if (const auto editor = weakSelf.lock())
            editor->setFeedbackMessage(message, float(seconds));
    };
    host.presentError = [](const plat::ErrorPtr &error) { Project::presentError(error); };
    host.presentApplicationError = [](const plat::ErrorPtr &error) { Project::presentError(error); };
    host.beginCutAnimation = [weakSelf](const SegmentList &segments, const plat::MediaTimeRange &range) {
        const auto editor = weakSelf.lock();
        return editor ? editor->beginCutAnimationFor(segments, range) : 0.0f;
    };
    host.removeSegmentsFromScene = [weakSelf](const SegmentList &segments) {
        const auto editor = weakSelf.lock();
        if (const auto scene = editor ? editor->editingProjectScene() : nullptr)
            scene->removeSegmentsFromOSG(segments);
    };
    // Before a range cut: the pieces of the split get their timeline layers
    // before the cut animation starts.
    host.synchronizeTimelineSegmentLayers = [weakSelf] {
        const auto editor = weakSelf.lock();
        const auto timeline = editor ? editor->topLevelTrackViewController() : nullptr;
        const auto container = timeline ? std::dynamic_pointer_cast<TimelinesContainerViewController>(
                                   timeline->timelinesViewController())
                                        : nullptr;
        const auto group = container ? std::dynamic_pointer_cast<TrackGroupingController>(container->editsGroup())
                                     : nullptr;
        if (group)
            group->synchronizeSegmentsWithReason(QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), false);
    };
    host.synchronizeSceneThenCall = [weakSelf](std::function<void()> then) {
        const auto editor = weakSelf.lock();
        const auto scene = editor ? editor->editingProjectScene() : nullptr;
        if (!scene || !scene->synchronizeWithOpenSceneGraphThenCall(then))
            then();
    };
    host.runAlert = [weakSelf](ModalAlert &alert) {
        const auto editor = weakSelf.lock();
        if (editor && editor->m_alertRunnerForTesting)
            return editor->m_alertRunnerForTesting(alert);
        return alert.runModal();
    };
    m_modelCommands = EditorModelCommands::create(std::move(host));
    return m_modelCommands;
}

// --- Cut, copy, paste and delete ------------------------------------------------------------------------

void EditingViewController::cut(QObject *) { modelCommands()->cut(); }
void EditingViewController::copy(QObject *) { modelCommands()->copy(); }
void EditingViewController::paste(QObject *) { modelCommands()->paste(); }
void EditingViewController::deleteSelection(QObject *) { modelCommands()->deleteSelection(); }
void EditingViewController::performCut(unsigned mode, const SegmentList &segments)
{
    modelCommands()->performCut(mode, segments);
}
void EditingViewController::performPasteWithHandler(const EditorModelCommands::PasteHandler &handler)
{
    modelCommands()->performPasteWithHandler(handler);
}

// --- Time-span cut and media reset ----------------------------------------------------------------------------

bool EditingViewController::cutFromProject(const plat::MediaTimeRange &range,
                                           const GroupSegment::SnapshotPreparation &stateCreationHandler,
                                           const QString &actionName)
{
    return modelCommands()->cutFromProject(range, stateCreationHandler, actionName);
}

void EditingViewController::resetToOriginalMedia(QObject *) { modelCommands()->resetToOriginalMedia(); }
void EditingViewController::resetProjectMedia() { modelCommands()->resetProjectMedia(); }

// --- Helpful-area outline and context hints ----------------------------------------------------------------------

void EditingViewController::showHelpfulAreaIndicator(const QRectF &rectInWindow,
                                                     const std::shared_ptr<SegmentColor> &colour)
{
    const auto root = viewLayer();
    plat::LayerHostWidget *host = viewLayerHost();
    QWidget *windowWidget = window();
    if (!root || !host || !windowWidget)
        return;
    if (m_helpfulOutlineLayer)
        m_helpfulOutlineLayer->removeFromSuperlayer();
    auto outline = plat::Layer::layer();
    outline->setBorderWidth(kHelpfulOutlineBorderWidth);
    outline->setCornerRadius(3.0);
    if (colour)
        outline->setBorderColor(colour->outerHighlightColour());
    // Window coordinates (y downwards) into the view's layer, enlarged by the
    // border on every side so the border lies just outside the area.
    const QPointF topLeft = host->layerPointFromWidgetPoint(host->mapFrom(windowWidget, rectInWindow.topLeft()),
                                                            root.get());
    const QPointF bottomRight = host->layerPointFromWidgetPoint(host->mapFrom(windowWidget, rectInWindow.bottomRight()),
                                                                root.get());
    const QRectF frame = QRectF(topLeft, bottomRight)
                             .normalized()
                             .adjusted(-kHelpfulOutlineBorderWidth, -kHelpfulOutlineBorderWidth,
                                       kHelpfulOutlineBorderWidth, kHelpfulOutlineBorderWidth);
    outline->setFrame(frame);
    root->addSublayer(outline);
    m_helpfulOutlineLayer = outline;
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncDelayedOnMainAfter(kHelpfulOutlineSeconds, [weakSelf] {
        const auto editor = weakSelf.lock();
        if (editor && editor->m_helpfulOutlineLayer)
            editor->m_helpfulOutlineLayer->removeFromSuperlayer();
    });
}

void EditingViewController::hideHelpfulAreaIndicator()
{
    if (!m_helpfulOutlineLayer)
        return;
    m_helpfulOutlineLayer->removeFromSuperlayer();
    m_helpfulOutlineLayer.reset();
}

void EditingViewController::contextFeedbackChangeUserInterfaceFeedbackMessage(const QString &message)
{
    if (!message.isNull()) {
        setFeedbackMessage(message, kContextHintSeconds);
        return;
    }
    // No hint: the message fades a quarter of a second from now.
    const int generation = ++*m_hideGeneration;
    const std::weak_ptr<int> counter = m_hideGeneration;
    const std::weak_ptr<QLXTextLayer> weakLayer = m_feedbackMessageLayer;
    QTimer::singleShot(250, [counter, generation, weakLayer] {
        const auto current = counter.lock();
        const auto shown = weakLayer.lock();
        if (current && shown && *current == generation)
            shown->hide();
    });
}
