#pragma once
// The timeline's receiver of dropped media files: each local file that
// the project's asset manager can open becomes a segment starting at the
// time under the drop point, on a row where it can be seen (a still picture
// lasts 4 s). All files of one drop are one undo step "Add Media". Other
// drops (asset references, segments) and files that cannot be opened are
// refused; a file that fails to open is reported.
//
// Threads: the drop is answered on the main thread at once; the files are
// opened on a background queue (opening may wait up to about 10 s a file)
// and the segments added on the main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"

#include <functional>
#include <memory>

class TopLevelTrackViewController;

class QLXSHAREDEDITING_EXPORT TimelineMediaDropDestination
    : public TimelineDraggingDestination,
      public std::enable_shared_from_this<TimelineMediaDropDestination>
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;

    explicit TimelineMediaDropDestination(std::weak_ptr<TopLevelTrackViewController> controller);

    // The local files of the drop (existing regular files only).
    static QStringList mediaFilesOf(const QMimeData &data);

    Qt::DropAction draggingEntered(const QMimeData &data, QPointF point) override;
    Qt::DropAction draggingUpdated(const QMimeData &data, QPointF point) override;
    bool prepareForDragOperation(const QMimeData &data, QPointF point) override;
    bool performDragOperation(const QMimeData &data, QPointF point) override;

    // Told on the main thread when a drop's segments were added (empty when
    // none could be).
    void setCompletion(std::function<void(const SegmentList &)> completion) { m_completion = std::move(completion); }

private:
    void addOnMain(const QStringList &files, const plat::MediaTime &start);

    std::weak_ptr<TopLevelTrackViewController> m_controller;
    std::function<void(const SegmentList &)> m_completion;
};
