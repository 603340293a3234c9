#include "UI/Preview/ProjectPreviewViewWithActions.h"

#include "UI/Preview/PreviewContainerView.h"
#include "UI/Preview/ProjectPreviewWindowController.h"

#include "Presets/Preset.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedModern/UI/MenuChecker.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

const char *const ProjectPreviewViewWithActions::kDeleteCamera = "Delete Camera";
const char *const ProjectPreviewViewWithActions::kDeleteKeypresses = "Delete Keypress Visualization";
const char *const ProjectPreviewViewWithActions::kDeleteTextWatermark = "Delete Text Watermark";
const char *const ProjectPreviewViewWithActions::kDeleteImageWatermark = "Delete Image Watermark";
const char *const ProjectPreviewViewWithActions::kDeleteTimestampWatermark = "Delete Timestamp Watermark";
const char *const ProjectPreviewViewWithActions::kDeleteObjects = "Delete Objects";

namespace {

QString previewViewTr(const char *text) { return QCoreApplication::translate("ProjectPreviewViewWithActions", text); }

constexpr int kPreviewViewInset = 20; // the standard inset

} // namespace

ProjectPreviewViewWithActions::ProjectPreviewViewWithActions(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectPreviewViewWithActions"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_containerArea = new QWidget(this);
    m_containerArea->setObjectName(QStringLiteral("previewContainerArea"));
    m_containerArea->setMinimumSize(160, 90);
    m_containerArea->installEventFilter(this);
    layout->addWidget(m_containerArea, 1);
    m_buttonsContainer = new QWidget(this);
    m_buttonsContainer->setObjectName(QStringLiteral("buttonsContainer"));
    m_barLayout = new QHBoxLayout(m_buttonsContainer);
    m_instructionsLabel = new QLabel(
        previewViewTr("Select an overlay to move it with the mouse or the arrow keys; double-click it for its "
                      "properties."),
        m_buttonsContainer);
    m_instructionsLabel->setObjectName(QStringLiteral("instructionsLabel"));
    m_instructionsLabel->setWordWrap(true);
    m_detachButton = new QPushButton(m_buttonsContainer);
    m_detachButton->setObjectName(QStringLiteral("detachButton"));
    m_detachButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_detachButton, &QPushButton::clicked, this, [] {
        if (const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow())
            controller->togglePreviewAttachment();
    });
    m_barLayout->addWidget(m_instructionsLabel, 1);
    m_barLayout->addWidget(m_detachButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_buttonsContainer, 0);
    buildContextMenu();
    resetButtonConstraints(true);
    m_haveSetupConstraints = true;
}

ProjectPreviewViewWithActions::~ProjectPreviewViewWithActions() = default;

// --- Derived ------------------------------------------------------------------------------------

std::vector<PreviewContainerView *> ProjectPreviewViewWithActions::containers() const
{
    std::vector<PreviewContainerView *> list;
    for (const auto &container : m_containers)
        if (container)
            list.push_back(container.data());
    return list;
}

PreviewContainerView *ProjectPreviewViewWithActions::previewContainerView() const
{
    for (const auto &container : m_containers)
        if (container)
            return container.data();
    return nullptr;
}

OSGHostView *ProjectPreviewViewWithActions::theOSGView() const
{
    PreviewContainerView *container = previewContainerView();
    return container ? container->osgHostView() : nullptr;
}

std::shared_ptr<Project> ProjectPreviewViewWithActions::project() const
{
    const auto controller = m_recordingController.lock();
    const auto live = controller ? controller->recordingSceneAndProject() : nullptr;
    return live ? live->project() : nullptr;
}

std::shared_ptr<Preset> ProjectPreviewViewWithActions::preset() const
{
    const auto controller = m_recordingController.lock();
    const auto live = controller ? controller->recordingSceneAndProject() : nullptr;
    return live ? live->preset() : nullptr;
}

// --- Layout -------------------------------------------------------------------------------------

void ProjectPreviewViewWithActions::resetConstraints(bool docked)
{
    resetButtonConstraints(docked);
    m_haveSetupConstraints = false;
    if (PreviewContainerView *container = previewContainerView())
        applyContainerViewConstraints(container);
    updateGeometry();
    // The view fills its parent: its parent's layout (or the resize below)
    // places it at every pass.
    if (parentWidget() && !parentWidget()->layout())
        setGeometry(parentWidget()->rect());
    m_haveSetupConstraints = true;
}

void ProjectPreviewViewWithActions::resetButtonConstraints(bool docked)
{
    const int side = docked ? 0 : kPreviewViewInset;
    m_barLayout->setContentsMargins(side, kPreviewViewInset, side, kPreviewViewInset);
    m_barLayout->setSpacing(kPreviewViewInset);
    QPalette labelPalette = m_instructionsLabel->palette();
    labelPalette.setColor(QPalette::WindowText,
                          docked ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::white));
    m_instructionsLabel->setPalette(labelPalette);
}

void ProjectPreviewViewWithActions::applyContainerViewConstraints(PreviewContainerView *container)
{
    if (!container)
        return;
    container->setGeometry(m_containerArea->rect());
}

void ProjectPreviewViewWithActions::updateContainerViewConstraints()
{
    applyContainerViewConstraints(previewContainerView());
}

void ProjectPreviewViewWithActions::placeContainers()
{
    for (PreviewContainerView *container : containers())
        container->setGeometry(m_containerArea->rect());
}

void ProjectPreviewViewWithActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContainers();
}

bool ProjectPreviewViewWithActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_containerArea && event->type() == QEvent::Resize)
        placeContainers();
    return QWidget::eventFilter(watched, event);
}

void ProjectPreviewViewWithActions::fadeOutOldToShowNewOSGView(OSGHostView *hostView)
{
    QPointer<PreviewContainerView> old = previewContainerView();
    auto *fresh = new PreviewContainerView(hostView, m_recordingController, m_containerArea);
    // The new container is the current one at once.
    m_containers.insert(m_containers.begin(), QPointer<PreviewContainerView>(fresh));
    applyContainerViewConstraints(fresh);
    fresh->show();
    QPointer<OSGHostView> host = hostView;
    if (old) {
        fresh->stackUnder(old);
        auto *effect = new QGraphicsOpacityEffect(old);
        effect->setOpacity(1.0);
        old->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", old);
        fade->setDuration(kFadeMilliseconds);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QAbstractAnimation::finished, this, [this, old, host] {
            if (host)
                host->update();
            if (old) {
                m_containers.erase(std::remove(m_containers.begin(), m_containers.end(), old), m_containers.end());
                old->hide();
                old->deleteLater();
            }
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    fresh->stackUnder(m_buttonsContainer);
    auto *effect = new QGraphicsOpacityEffect(fresh);
    effect->setOpacity(0.0);
    fresh->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", fresh);
    fade->setDuration(kFadeMilliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<PreviewContainerView> shown = fresh;
    QObject::connect(fade, &QAbstractAnimation::finished, this, [shown] {
        // Fully opaque: composed as it is again.
        if (shown)
            shown->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    if (host)
        host->update();
}

// --- Keys and mouse -------------------------------------------------------------------------------

void ProjectPreviewViewWithActions::keyReleaseEvent(QKeyEvent *event)
{
    if (isModifierKey(event->key()))
        if (const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow())
            controller->flagsChanged(event);
    QWidget::keyReleaseEvent(event);
}

bool ProjectPreviewViewWithActions::isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

void ProjectPreviewViewWithActions::keyPressEvent(QKeyEvent *event)
{
    // A change of the modifier keys goes to the scene (its fixed-aspect scaling).
    if (isModifierKey(event->key())) {
        if (const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow())
            controller->flagsChanged(event);
        QWidget::keyPressEvent(event);
        return;
    }
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10.0 : 1.0;
    switch (event->key()) {
    case Qt::Key_Left: nudgeSelected(QLXVector3(-step, 0, 0)); break;
    case Qt::Key_Right: nudgeSelected(QLXVector3(step, 0, 0)); break;
    case Qt::Key_Down: nudgeSelected(QLXVector3(0, 0, -step)); break;
    case Qt::Key_Up: nudgeSelected(QLXVector3(0, 0, step)); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: deleteSelection(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void ProjectPreviewViewWithActions::mousePressEvent(QMouseEvent *event)
{
    if (const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow()) {
        if (event->button() == Qt::RightButton)
            controller->rightMouseDown(event->globalPosition().toPoint());
        else
            controller->mouseDown();
    }
    QWidget::mousePressEvent(event);
}

void ProjectPreviewViewWithActions::contextMenuEvent(QContextMenuEvent *event)
{
    for (QAction *item : m_contextMenu->actions())
        validateMenuItem(item);
    m_contextMenu->popup(event->globalPos());
    event->accept();
}

void ProjectPreviewViewWithActions::nudgeSelected(const QLXVector3 &offset)
{
    const auto live = project();
    if (!live || !theOSGView())
        return;
    live->translateSegments(live->selectedSegments(), offset);
}

// --- Menu ------------------------------------------------------------------------------------------

void ProjectPreviewViewWithActions::buildContextMenu()
{
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("previewContextMenu"));
    const auto add = [this](const char *title, int tag, void (ProjectPreviewViewWithActions::*action)()) {
        QAction *item = m_contextMenu->addAction(previewViewTr(title));
        MenuChecker::setTagOfItem(item, tag);
        QObject::connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
    };
    add("Bring to Front", kTagBringToFront, &ProjectPreviewViewWithActions::bringToFront);
    add("Send to Back", kTagSendToBack, &ProjectPreviewViewWithActions::sendToBack);
    add("Move Up", kTagMoveUp, &ProjectPreviewViewWithActions::moveSelectionUpwardsInZOrder);
    add("Move Down", kTagMoveDown, &ProjectPreviewViewWithActions::moveSelectionDownwardsInZOrder);
    m_contextMenu->addSeparator();
    add("Select All", kTagSelectAll, &ProjectPreviewViewWithActions::selectAll);
    add("Select None", kTagSelectNone, &ProjectPreviewViewWithActions::selectNone);
    add("Select Keypresses", kTagSelectKeypressSegment, &ProjectPreviewViewWithActions::selectKeypressSegment);
    m_contextMenu->addSeparator();
    add("Reset Position", kTagResetTranslation, &ProjectPreviewViewWithActions::resetTranslation);
    add("Reset Scale", kTagResetScale, &ProjectPreviewViewWithActions::resetScale);
    add("Reset Rotation", kTagResetRotation, &ProjectPreviewViewWithActions::resetRotation);
    add("Reset All", kTagResetAll, &ProjectPreviewViewWithActions::resetAll);
    add("Reposition Out of Bounds Objects", kTagRepositionOutOfBounds,
        &ProjectPreviewViewWithActions::repositionOutOfBounds);
    add("Reset All Objects", kTagResetAllSegments, &ProjectPreviewViewWithActions::resetAllSegments);
    m_contextMenu->addSeparator();
    add("Delete", kTagDelete, &ProjectPreviewViewWithActions::deleteSelection);
    m_contextMenu->addSeparator();
    add("Show Properties", kTagShowProperties, &ProjectPreviewViewWithActions::showPropertiesWindow);
    add("Show Properties", kTagToggleProperties, &ProjectPreviewViewWithActions::togglePropertiesWindow);
}

bool ProjectPreviewViewWithActions::validateMenuItem(QAction *item)
{
    if (!item)
        return false;
    const auto live = project();
    const bool selection = live && theOSGView() && !live->selectedSegments().empty();
    bool enabled = false;
    switch (MenuChecker::tagOfItem(item)) {
    case kTagBringToFront:
    case kTagSendToBack:
    case kTagMoveUp:
    case kTagMoveDown:
    case kTagResetTranslation:
    case kTagResetScale:
    case kTagResetRotation:
    case kTagResetAll:
    case kTagDelete:
    case kTagSelectNone:
    case kTagShowProperties:
    case 716: enabled = selection; break;
    case kTagSelectAll:
    case kTagRepositionOutOfBounds:
    case kTagResetAllSegments:
    case 418: enabled = true; break;
    case kTagSelectKeypressSegment: {
        const auto p = preset();
        enabled = p && p->captureFromDisplay() && p->visualiseKeyPresses();
        break;
    }
    case kTagToggleProperties: {
        const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow();
        item->setText(controller && controller->propertiesWindowIsVisible() ? previewViewTr("Hide Properties")
                                                                            : previewViewTr("Show Properties"));
        enabled = true;
        break;
    }
    default: enabled = false; break;
    }
    item->setEnabled(enabled);
    return enabled;
}

// --- Commands ----------------------------------------------------------------------------------------

void ProjectPreviewViewWithActions::bringToFront()
{
    if (const auto live = project())
        live->sendSelectedItemsToFront();
}

void ProjectPreviewViewWithActions::sendToBack()
{
    if (const auto live = project())
        live->sendSelectedItemsToBack();
}

void ProjectPreviewViewWithActions::moveSelectionUpwardsInZOrder()
{
    plat::ErrorPtr error;
    if (const auto live = project(); live && !live->moveSelectionUpwardsInZOrder(&error))
        RecordingController::presentError(error);
}

void ProjectPreviewViewWithActions::moveSelectionDownwardsInZOrder()
{
    plat::ErrorPtr error;
    if (const auto live = project(); live && !live->moveSelectionDownwardsInZOrder(&error))
        RecordingController::presentError(error);
}

void ProjectPreviewViewWithActions::selectAll()
{
    if (const auto live = project())
        live->selectSegments(live->segments());
}

void ProjectPreviewViewWithActions::selectNone()
{
    if (const auto live = project())
        live->unselectAllSegments();
}

void ProjectPreviewViewWithActions::selectKeypressSegment()
{
    const auto live = project();
    if (const auto keys = live ? live->lookupSegmentWithName(kKelvaneSegmentKeys) : nullptr)
        live->selectSegments({keys});
}

void ProjectPreviewViewWithActions::deleteSelection()
{
    const auto live = project();
    const auto target = preset();
    const auto undo = live ? live->undoManager() : nullptr;
    if (!live || !target)
        return;
    static const QStringList overlayNames = {kKelvaneSegmentCamera, kKelvaneSegmentKeys, kKelvaneSegmentTextWatermark,
                                             kKelvaneSegmentImageWatermark, kKelvaneSegmentTimestampWatermark};
    const SegmentList selected = live->selectedSegments();
    // Only overlays are deleted: without one among the selection no step is made.
    if (std::none_of(selected.begin(), selected.end(),
                     [](const SegmentPtr &s) { return s && overlayNames.contains(s->name()); }))
        return;
    if (undo)
        undo->beginUndoGrouping();
    // The live scene follows once all are switched, so the selection stays
    // as it was while the step is named.
    m_deferFollowingPreset = true;
    for (const auto &segment : selected) {
        const QString name = segment ? segment->name() : QString();
        if (name == kKelvaneSegmentCamera)
            disableCamera(target);
        else if (name == kKelvaneSegmentKeys)
            disableKeyPresses(target);
        else if (name == kKelvaneSegmentTextWatermark)
            disableTextWatermark(target);
        else if (name == kKelvaneSegmentImageWatermark)
            disableImageWatermark(target);
        else if (name == kKelvaneSegmentTimestampWatermark)
            disableTimestampWatermark(target);
    }
    if (undo && live->selectedSegments().size() >= 2)
        undo->setActionName(previewViewTr(kDeleteObjects));
    if (undo)
        undo->endUndoGrouping();
    m_deferFollowingPreset = false;
    followPreset();
}

// --- Overlay switches -----------------------------------------------------------------------------------

void ProjectPreviewViewWithActions::switchOverlay(Overlay overlay, const std::shared_ptr<Preset> &target, bool on)
{
    if (!target)
        return;
    switch (overlay) {
    case Overlay::Camera: target->setRecordCamera(on); break;
    case Overlay::Keys: target->setVisualiseKeyPresses(on); break;
    case Overlay::TextWatermark: target->setUseTextWatermark(on); break;
    case Overlay::ImageWatermark: target->setUseImageWatermark(on); break;
    case Overlay::TimestampWatermark: target->setUseTimestampWatermark(on); break;
    }
    followPreset();
    const auto live = project();
    const auto undo = live ? live->undoManager() : nullptr;
    if (!undo)
        return;
    QPointer<ProjectPreviewViewWithActions> self = this;
    undo->registerUndo(this, [self, overlay, target, on] {
        if (self)
            self->switchOverlay(overlay, target, !on);
    });
    if (!on) {
        static const char *const names[] = {kDeleteCamera, kDeleteKeypresses, kDeleteTextWatermark,
                                            kDeleteImageWatermark, kDeleteTimestampWatermark};
        undo->setActionName(previewViewTr(names[static_cast<int>(overlay)]));
    }
}

void ProjectPreviewViewWithActions::enableCamera(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::Camera, p, true);
}
void ProjectPreviewViewWithActions::disableCamera(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::Camera, p, false);
}
void ProjectPreviewViewWithActions::enableKeyPresses(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::Keys, p, true);
}
void ProjectPreviewViewWithActions::disableKeyPresses(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::Keys, p, false);
}
void ProjectPreviewViewWithActions::enableTextWatermark(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::TextWatermark, p, true);
}
void ProjectPreviewViewWithActions::disableTextWatermark(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::TextWatermark, p, false);
}
void ProjectPreviewViewWithActions::enableImageWatermark(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::ImageWatermark, p, true);
}
void ProjectPreviewViewWithActions::disableImageWatermark(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::ImageWatermark, p, false);
}
void ProjectPreviewViewWithActions::enableTimestampWatermark(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::TimestampWatermark, p, true);
}
void ProjectPreviewViewWithActions::disableTimestampWatermark(const std::shared_ptr<Preset> &p)
{
    switchOverlay(Overlay::TimestampWatermark, p, false);
}

void ProjectPreviewViewWithActions::followPreset() const
{
    if (m_deferFollowingPreset)
        return;
    const auto controller = m_recordingController.lock();
    const auto live = controller ? controller->recordingSceneAndProject() : nullptr;
    if (!live)
        return;
    // Following the preset is no edit of the user's: it leaves no undo step.
    plat::ErrorPtr error;
    bool followed = true;
    const auto follow = [&] { followed = live->synchronizeProjectFromPreset(&error); };
    if (const auto liveProject = live->project())
        liveProject->withUndoDisabled(follow);
    else
        follow();
    if (!followed)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "The live scene did not follow the preset: %@", error);
}

// --- Resets ------------------------------------------------------------------------------------------------

bool ProjectPreviewViewWithActions::segmentTranslationVisitor(const SegmentPtr &segment)
{
    const auto live = project();
    if (!live || !segment)
        return false;
    const QString name = segment->name();
    if (name == kKelvaneSegmentKeys) {
        live->resetTranslationForKeypressSegment(segment);
        return true;
    }
    if (name == kKelvaneSegmentTimestampWatermark) {
        live->resetTranslationForTimestampSegment(segment);
        return true;
    }
    if (name == kKelvaneSegmentCamera) {
        const auto canvas = live->projectCanvasSize();
        const ZephroSize none;
        live->resetTranslationForCameraSegment(segment, canvas ? *canvas : none);
        return true;
    }
    return false;
}

bool ProjectPreviewViewWithActions::segmentScaleVisitor(const SegmentPtr &segment)
{
    const auto live = project();
    if (!live || !segment)
        return false;
    const QString name = segment->name();
    if (name == kKelvaneSegmentKeys) {
        live->resetScaleForKeypressSegment(segment);
        return true;
    }
    if (name == kKelvaneSegmentTimestampWatermark) {
        live->resetScaleForTimestampSegment(segment);
        return true;
    }
    if (name == kKelvaneSegmentCamera) {
        const auto canvas = live->projectCanvasSize();
        const ZephroSize none;
        live->resetScaleForCameraSegment(segment, canvas ? *canvas : none);
        return true;
    }
    if (const auto text = std::dynamic_pointer_cast<TextSegment>(segment)) {
        text->recomputeSizeToFitFontWidthAndHeightWithVerticalPaddingPoints(0);
        live->resetSegmentScale({segment});
        return true;
    }
    return false;
}

void ProjectPreviewViewWithActions::resetTranslationForSegments(const SegmentList &segments)
{
    const auto live = project();
    if (!live)
        return;
    QPointer<ProjectPreviewViewWithActions> self = this;
    live->resetSegmentTranslation(segments,
                                  [self](const SegmentPtr &s) { return self && self->segmentTranslationVisitor(s); });
    live->unselectAllSegments();
}

void ProjectPreviewViewWithActions::resetScaleForSegments(const SegmentList &segments)
{
    const auto live = project();
    if (!live)
        return;
    QPointer<ProjectPreviewViewWithActions> self = this;
    live->resetSegmentScale(segments, [self](const SegmentPtr &s) { return self && self->segmentScaleVisitor(s); });
}

void ProjectPreviewViewWithActions::resetTranslation()
{
    if (const auto live = project())
        resetTranslationForSegments(live->selectedSegments());
}

void ProjectPreviewViewWithActions::resetScale()
{
    if (const auto live = project())
        resetScaleForSegments(live->selectedSegments());
}

void ProjectPreviewViewWithActions::resetRotation()
{
    if (const auto live = project())
        live->resetSegmentRotation(live->selectedSegments());
}

void ProjectPreviewViewWithActions::repositionOutOfBounds()
{
    const auto live = project();
    if (!live)
        return;
    QPointer<ProjectPreviewViewWithActions> self = this;
    live->resetPositionOfOutOfBoundsSegments(
        [self](const SegmentPtr &s) { return self && self->segmentTranslationVisitor(s); });
}

void ProjectPreviewViewWithActions::resetAll()
{
    const auto live = project();
    if (!live)
        return;
    const SegmentList selected = live->selectedSegments();
    live->resetSegmentTranslationScaleAndRotation(selected);
    resetScaleForSegments(selected);
    resetTranslationForSegments(selected);
    resetApplicablePresetSettings();
}

void ProjectPreviewViewWithActions::resetAllSegments()
{
    const auto live = project();
    if (!live)
        return;
    const SegmentList all = live->segments();
    live->resetSegmentTranslationScaleAndRotation(all);
    resetScaleForSegments(all);
    resetTranslationForSegments(all);
    resetApplicablePresetSettings();
}

void ProjectPreviewViewWithActions::resetApplicablePresetSettings()
{
    const auto live = project();
    const auto target = preset();
    if (!live || !target || !live->selectionContainsSegmentsNamed({kKelvaneSegmentCamera}))
        return;
    target->setupCameraPIPStateFromCameraFormat();
    live->setTranslationWasModifedByUser(live->lookupSegmentsWithName(kTrackNameCamera));
    target->setRecordCameraStartPosition(0);
}

void ProjectPreviewViewWithActions::togglePropertiesWindow()
{
    if (const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow())
        controller->togglePropertiesWindow();
}

void ProjectPreviewViewWithActions::showPropertiesWindow()
{
    if (const auto controller = ProjectPreviewWindowController::existingSharedPreviewWindow())
        controller->showPropertiesWindow();
}
