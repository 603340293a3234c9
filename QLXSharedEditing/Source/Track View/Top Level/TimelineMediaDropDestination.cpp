#include "QLXSharedEditing/Source/Track View/Top Level/TimelineMediaDropDestination.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

namespace {

// Undo brings the group back to the snapshot; its redo does the same with
// the state the undo left.
void registerRestore(const std::shared_ptr<GroupSegment> &group, const GroupSegment::UndoSnapshot &snapshot,
                     const QString &name)
{
    auto undo = group ? group->undoManager() : nullptr;
    if (!undo)
        return;
    undo->registerUndoWithTarget<BasicSegment>(group, [snapshot, name](BasicSegment &target) {
        auto self = std::dynamic_pointer_cast<GroupSegment>(target.shared_from_this());
        GroupSegment::UndoSnapshot present;
        if (self && self->performUndoUsingPreviousState(snapshot, {}, {}, &present))
            registerRestore(self, present, name);
    });
    undo->setActionName(name);
}

} // namespace

TimelineMediaDropDestination::TimelineMediaDropDestination(std::weak_ptr<TopLevelTrackViewController> controller)
    : m_controller(std::move(controller))
{}

QStringList TimelineMediaDropDestination::mediaFilesOf(const QMimeData &data)
{
    QStringList files;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.exists() && info.isFile())
            files << info.absoluteFilePath();
    }
    return files;
}

Qt::DropAction TimelineMediaDropDestination::draggingEntered(const QMimeData &data, QPointF)
{
    return mediaFilesOf(data).isEmpty() ? Qt::IgnoreAction : Qt::CopyAction;
}

Qt::DropAction TimelineMediaDropDestination::draggingUpdated(const QMimeData &data, QPointF point)
{
    return draggingEntered(data, point);
}

bool TimelineMediaDropDestination::prepareForDragOperation(const QMimeData &data, QPointF)
{
    auto controller = m_controller.lock();
    return controller && controller->mediaGroup() && !mediaFilesOf(data).isEmpty();
}

bool TimelineMediaDropDestination::performDragOperation(const QMimeData &data, QPointF point)
{
    auto controller = m_controller.lock();
    auto group = controller ? controller->mediaGroup() : nullptr;
    const QStringList files = mediaFilesOf(data);
    if (!group || files.isEmpty())
        return false;
    // The time under the drop point (the scroll area's left edge is 0).
    plat::MediaTime start = plat::MediaTime::zero();
    auto mapper = controller->timelineMapper();
    auto *host = controller->trackHostView();
    if (mapper && host && controller->viewShowingAllTracks()) {
        const QPointF inTimeline = host->layerPointFromWidgetPoint(point, controller->viewShowingAllTracks().get());
        start = mapper->convertPixelPositionToProjectTime(std::max(0.0, inTimeline.x()),
                                                          controller->visualizationRange());
    }
    auto manager = group->assetManagerWithNoExceptions();
    if (!manager)
        return false;
    std::weak_ptr<TimelineMediaDropDestination> weakSelf = weak_from_this();
    std::weak_ptr<AssetManager> weakManager = manager;
    plat::DispatchQueue::global()->async([weakSelf, weakManager, files, start] {
        // Opened here so that the main thread never waits for a file.
        auto manager = weakManager.lock();
        QStringList opened;
        for (const QString &file : files) {
            plat::ErrorPtr error;
            if (manager && manager->loadAndWaitForAsset(file, &error))
                opened << file;
            else
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Dropped file %@ cannot be opened: %@", file,
                       error ? error->description() : QStringLiteral("(no error)"));
        }
        Serializer::asyncOnMain([weakSelf, opened, start] {
            if (auto self = weakSelf.lock())
                self->addOnMain(opened, start);
        });
    });
    return true;
}

void TimelineMediaDropDestination::addOnMain(const QStringList &files, const plat::MediaTime &start)
{
    auto controller = m_controller.lock();
    auto group = controller ? controller->mediaGroup() : nullptr;
    auto manager = group ? group->assetManagerWithNoExceptions() : nullptr;
    SegmentList added;
    if (group && manager && !files.isEmpty()) {
        const GroupSegment::UndoSnapshot before = group->prepareUndoState();
        plat::MediaTime at = start;
        for (const QString &file : files) {
            plat::ErrorPtr error;
            auto asset = manager->lookupAssetForURL(file);
            auto segment = asset ? group->addAssetBasedOnWhatItIs(asset, at, &error) : nullptr;
            if (!segment) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Dropped file %@ not added: %@", file,
                       error ? error->description() : QStringLiteral("(no error)"));
                continue;
            }
            added.push_back(segment);
            at = segment->targetTimeRange().end();
        }
        if (!added.empty())
            registerRestore(group, before, QCoreApplication::translate("TimelineMediaDropDestination", "Add Media"));
    }
    if (m_completion)
        m_completion(added);
}
