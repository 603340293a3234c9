#include "UI/Preview/PreviewContainerView.h"

#include "Presets/Preset.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImageReader>
#include <QtWidgets/QVBoxLayout>

const char *const PreviewContainerView::kReplaceMessage = "Replace existing watermark image?";
const char *const PreviewContainerView::kReplaceInformative =
    "There is already an image being used as a watermark. Would you like to replace it?";

namespace {

QString previewContainerTr(const char *text) { return QCoreApplication::translate("PreviewContainerView", text); }

// The local files of a drop, in order.
QStringList previewContainerDroppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

PreviewContainerView::PreviewContainerView(OSGHostView *hostView,
                                           std::weak_ptr<RecordingController> recordingController, QWidget *parent)
    : QWidget(parent)
    , m_hostView(hostView)
    , m_recordingController(std::move(recordingController))
{
    setObjectName(QStringLiteral("PreviewContainerView"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (hostView) {
        layout->addWidget(hostView);
        hostView->show();
        hostView->installEventFilter(this);
    }
    setAcceptDrops(true);
}

PreviewContainerView::~PreviewContainerView()
{
    if (m_hostView)
        m_hostView->removeEventFilter(this);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // The host view belongs to its scene, not to the container.
    if (m_hostView && m_hostView->parentWidget() == this)
        m_hostView->setParent(nullptr);
}

std::shared_ptr<Preset> PreviewContainerView::preset() const
{
    const auto controller = m_recordingController.lock();
    const auto live = controller ? controller->recordingSceneAndProject() : nullptr;
    return live ? live->preset() : nullptr;
}

QRectF PreviewContainerView::previewPosition() const
{
    if (!m_hostView || !window() || !isVisible() || window() == this)
        return {};
    const QRect local = m_hostView->rect();
    const QPointF topLeft = m_hostView->mapToGlobal(local.topLeft());
    const QPointF bottomRight = m_hostView->mapToGlobal(QPointF(local.right() + 1, local.bottom() + 1));
    const plat::DisplayConfigurationPtr displays = plat::ScreenList::shared().current();
    if (!displays)
        return QRectF(topLeft, bottomRight).normalized();
    return QRectF(displays->desktopPointFromLogical(topLeft), displays->desktopPointFromLogical(bottomRight))
        .normalized();
}

// --- Position reporting ------------------------------------------------------------------------------

void PreviewContainerView::viewDidMoveToWindow()
{
    QWidget *now = window() == this ? nullptr : window();
    if (m_watchedWindow != now) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = now;
        if (now)
            now->installEventFilter(this);
    }
    reportPosition();
}

void PreviewContainerView::reportPosition() const
{
    const auto controller = m_recordingController.lock();
    if (const auto live = controller ? controller->recordingSceneAndProject() : nullptr)
        live->updateCoverPosition();
}

void PreviewContainerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidMoveToWindow();
}

bool PreviewContainerView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == m_hostView || watched == m_watchedWindow)
            reportPosition();
        break;
    case QEvent::ParentChange:
        if (watched == m_hostView)
            viewDidMoveToWindow();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Dropping an image ---------------------------------------------------------------------------------

bool PreviewContainerView::draggingEntered(const QMimeData *data) const
{
    return preset() && !previewContainerDroppedFiles(data).isEmpty();
}

bool PreviewContainerView::performDragOperation(const QMimeData *data)
{
    const QStringList files = previewContainerDroppedFiles(data);
    const std::shared_ptr<Preset> target = preset();
    if (files.isEmpty() || !target)
        return false;
    // Only a file that reads as an image is taken: the watermark is drawn
    // from it in every recording.
    QImageReader reader(files.first());
    if (!reader.canRead())
        return false;
    const std::shared_ptr<BookmarkablePath> path = BookmarkablePath::bookmarkablePathFromString(files.first());
    if (!path || !path->isValid())
        return false;
    if (target->watermarkImage() && target->useImageWatermark()) {
        RecordingController::Alert alert;
        alert.style = RecordingController::AlertStyle::Informational;
        alert.message = previewContainerTr(kReplaceMessage);
        alert.informative = previewContainerTr(kReplaceInformative);
        alert.buttons = {previewContainerTr("Yes"), previewContainerTr("No")};
        if (RecordingController::runAlert(alert) == 1000)
            target->setWatermarkImage(path);
    } else {
        target->setWatermarkImage(path);
    }
    target->setUseImageWatermark(true);
    // The live scene shows the new image at once.
    const auto controller = m_recordingController.lock();
    if (const auto live = controller ? controller->recordingSceneAndProject() : nullptr) {
        if (const auto project = live->project())
            project->withUndoDisabled([&live] { live->synchronizeProjectFromPreset(); });
        else
            live->synchronizeProjectFromPreset();
    }
    return true;
}

void PreviewContainerView::dragEnterEvent(QDragEnterEvent *event)
{
    if (draggingEntered(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PreviewContainerView::dragMoveEvent(QDragMoveEvent *event)
{
    if (draggingEntered(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PreviewContainerView::dropEvent(QDropEvent *event)
{
    if (prepareForDragOperation() && performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
