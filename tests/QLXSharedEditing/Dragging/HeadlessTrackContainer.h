#pragma once
// The timeline container of a drag without views, for tests and benchmarks:
// rows 32 px high, the top of row z at (topRow - z) x 32 (rows grow
// upwards); the desktop, the window and both views share one origin; the
// rows' visible area is the rectangle given. It counts the row scrolls it is
// asked for.
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include <cmath>
#include <memory>

class HeadlessTrackContainer : public QLXEntireTrackView
{
public:
    static constexpr double kRowHeight = 32;

    HeadlessTrackContainer(ProjectPtr project, std::shared_ptr<TrackMapping> mapping, int topRow, QRectF rowsArea)
        : m_project(std::move(project))
        , m_mapping(std::move(mapping))
        , m_topRow(topRow)
        , m_rowsArea(rowsArea)
    {}
    // The centre of the row in window coordinates.
    double rowCenter(int row) const { return (m_topRow - row) * kRowHeight + kRowHeight / 2; }

    std::optional<SnapInfo> zOrderOfPointInWindow(QPointF point, const std::optional<SnapInfo> &) override
    {
        SnapInfo info;
        info.snapToZOrder = m_topRow - int(std::floor(point.y() / kRowHeight));
        info.specificRowHeight = int(kRowHeight);
        info.verticalCenterInWindowCoords = int(rowCenter(info.snapToZOrder));
        return info;
    }
    void scrollUpOrInsertEmptyTrackAtTop() override { ++scrolledUp; }
    void scrollDownOrInsertEmptyTrackAtBottom() override { ++scrolledDown; }
    std::shared_ptr<TrackMapping> trackMapping() const override { return m_mapping; }
    std::shared_ptr<TimelineMapper> timelineMapper() const override { return m_project->timelineMapper(); }
    std::shared_ptr<GroupSegment> mediaGroup() const override { return m_project; }
    std::shared_ptr<UserInterfaceState> userInterfaceState() const override { return m_project->uiState(); }
    QWidget *trackView() const override { return nullptr; }
    QWidget *editsGroupView() const override { return nullptr; }
    bool canWeChangeTracks() const override { return true; }
    std::optional<QPointF> convertScreenPointToTrackView(QPointF point) const override { return point; }
    std::optional<QPointF> convertScreenPointToEditsGroupView(QPointF point) const override { return point; }
    QRectF visibleRectOfEditsGroupView() const override { return m_rowsArea; }

    int scrolledUp = 0;
    int scrolledDown = 0;

protected:
    ProjectPtr m_project;
    std::shared_ptr<TrackMapping> m_mapping;
    const int m_topRow;
    const QRectF m_rowsArea;
};
