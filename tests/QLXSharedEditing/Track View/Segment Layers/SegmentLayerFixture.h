#pragma once
// A track group as its segment layers see it, for the segment layer tests:
// the values a group would hand out are plain fields. A group layer (200 x
// 80 points) inside a root layer shown by a host widget holds the layers.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupSegmentDelegate.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <vector>

class TestTrackGroup : public TrackGroupingController
{
public:
    std::shared_ptr<TimelineMapper> mapper() const override { return timeMapper; }
    plat::MediaTimeRange timeRangeToVisualize() const override { return visible; }
    int handleWidth() const override { return handles; }
    bool isFirstResponder() const override { return firstResponder; }
    bool canUpdateThumbnails() const override { return thumbnails; }
    bool canUpdateWaveformThumbnails() const override { return waveforms; }
    std::shared_ptr<BasicSegmentPainter> painter() const override { return segmentPainter; }
    std::shared_ptr<TrackGroupSegmentDelegate> segmentDelegate() const override { return delegate; }
    QWidget *view() const override { return groupView; }
    std::shared_ptr<GroupSegment> mediaGroup() const override { return group; }

    std::shared_ptr<TimelineMapper> timeMapper;
    plat::MediaTimeRange visible = plat::MediaTimeRange::zero();
    int handles = 8;
    bool firstResponder = false;
    bool thumbnails = true;
    bool waveforms = true;
    std::shared_ptr<BasicSegmentPainter> segmentPainter = std::make_shared<BasicSegmentPainter>();
    std::shared_ptr<TrackGroupSegmentDelegate> delegate;
    QWidget *groupView = nullptr;
    std::shared_ptr<GroupSegment> group;
};

// Records the selection changes the layers report.
class SelectionRecorder : public TrackGroupSegmentDelegate
{
public:
    void trackGroupSegmentLayerSelectionChanged(TrackGroupingController &, const std::shared_ptr<BasicSegment> &segment,
                                                const QRectF &frame, QWidget *) override
    {
        changes.push_back({segment, frame});
    }
    struct Change
    {
        std::shared_ptr<BasicSegment> segment;
        QRectF frame;
    };
    std::vector<Change> changes;
};

// The root layer of a shown host widget with a group layer at (0, 0).
struct LayerStage
{
    explicit LayerStage(int width = 400)
    {
        host.resize(width, 120);
        root->setName(QStringLiteral("toolTipTarget"));
        host.setRootLayer(root);
        groupLayer->setFrame(QRectF(0, 0, width, 120));
        root->addSublayer(groupLayer);
        host.show();
    }
    // The group layer drawn at one pixel per point (row 0 is the top).
    QImage render() { return groupLayer->renderToImage(1.0); }

    plat::LayerHostWidget host;
    plat::LayerPtr root = plat::Layer::layer();
    plat::LayerPtr groupLayer = plat::Layer::layer();
};

// Runs the main event loop until the condition holds (false after the time-out).
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The colour of a point given in the group layer's y-up points.
inline QColor pixelAt(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x), image.height() - 1 - int(y));
}
