// A segment's frame view answers what the accessors answer, is kept while
// nothing changes, and shows every kind of change on the next read.
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentFrameView.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include <gtest/gtest.h>

#include <functional>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime frameViewSec(double s) { return MediaTime::makeWithSeconds(s, 100000); }

// What a frame reads of a segment at a few times, through the view or
// through the accessors, as one comparable list.
std::vector<double> frameViewReading(const SegmentFrameView &view)
{
    std::vector<double> values {view.startSeconds(),   view.durationSeconds(), view.translation()[0],
                                view.translation()[1], view.scale()[0],        view.rotation()[2],
                                view.opacity()};
    for (const double t : {0.0, 0.3, 1.0, 2.5, 4.0, 5.5, 9.2, 10.0, 12.0}) {
        values.push_back(view.opacityEffectValue(t).toDouble());
        const QVariant panZoom = view.panZoomEffectValue(t);
        values.push_back(panZoom.isValid() ? panZoom.toDouble() : -1.0);
    }
    return values;
}

std::vector<double> frameViewAccessorReading(BasicSegment &segment)
{
    const auto range = segment.targetTimeRange();
    std::vector<double> values {range.start().seconds(),    range.duration().seconds(), segment.translation()->x(),
                                segment.translation()->y(), segment.scale()->x(),       segment.draggerRotation()->z(),
                                segment.opacity()};
    const auto panZoom = segment.effectHavingName(kEffectNamePanZoom);
    for (const double t : {0.0, 0.3, 1.0, 2.5, 4.0, 5.5, 9.2, 10.0, 12.0}) {
        values.push_back(segment.opacityEffect()->getValueForTime(t).toDouble());
        values.push_back(panZoom ? panZoom->getValueForTime(t).toDouble() : -1.0);
    }
    return values;
}

std::shared_ptr<PanZoomSegment> frameViewPanZoomSegment()
{
    auto segment = BasicSegment::segmentWithTimeRange<PanZoomSegment>(
        MediaTimeRange(frameViewSec(2), frameViewSec(10)));
    segment->panZoomEffect()->ramp()->setRamp(2, 0.0, 1.0, 3, 1.0, 0.0);
    segment->opacityEffect()->ramp()->setRamp(1, 0.0, 1.0, 1.5, 1.0, 0.0);
    segment->setTranslation(QLXVector3::vectorWithX(3, 4, 5));
    return segment;
}

} // namespace

TEST(SegmentFrameView, ReadsWhatTheAccessorsReadAndIsKeptWhileNothingChanges)
{
    const auto segment = frameViewPanZoomSegment();
    const auto view = segment->frameView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->hasOpacityEffect());
    EXPECT_TRUE(view->hasPanZoomEffect());
    EXPECT_EQ(frameViewReading(*view), frameViewAccessorReading(*segment));
    // Reading through the accessors regenerated nothing: the same view stands.
    EXPECT_EQ(segment->frameView(), view);
    EXPECT_EQ(segment->frameView(), view);

    const auto plain = BasicSegment::segmentWithTimeRange(MediaTimeRange(frameViewSec(0), frameViewSec(4)));
    const auto plainView = plain->frameView();
    EXPECT_FALSE(plainView->hasPanZoomEffect());
    EXPECT_FALSE(plainView->panZoomEffectValue(1).isValid());
    EXPECT_EQ(frameViewReading(*plainView), frameViewAccessorReading(*plain));
}

TEST(SegmentFrameView, EveryKindOfChangeIsSeenByTheNextRead)
{
    struct Change
    {
        const char *name;
        std::function<void(PanZoomSegment &)> apply;
    };
    const Change changes[] = {
        {"fade ramp", [](PanZoomSegment &s) { s.opacityEffect()->ramp()->setInDuration(3); }},
        {"pan/zoom ramp", [](PanZoomSegment &s) { s.panZoomEffect()->ramp()->setOutDuration(0.5); }},
        {"translation replaced", [](PanZoomSegment &s) { s.setTranslation(QLXVector3::vectorWithX(7, 8, 9)); }},
        {"translation changed in place", [](PanZoomSegment &s) { s.translation()->setY(-2); }},
        {"scale", [](PanZoomSegment &s) { s.setScale(QLXVector3::vectorWithX(2, 2, 1)); }},
        {"rotation", [](PanZoomSegment &s) { s.setDraggerRotation(QLXVector3::vectorWithX(0, 0, 45)); }},
        {"opacity", [](PanZoomSegment &s) { s.setOpacity(0.25f); }},
        {"moved", [](PanZoomSegment &s) { s.setTargetTimeRange(MediaTimeRange(frameViewSec(1), frameViewSec(10))); }},
        {"shortened", [](PanZoomSegment &s) { s.setTargetDuration(frameViewSec(6)); }},
        {"dragged shorter", [](PanZoomSegment &s) { s.dragState()->setSnappedDraggingDuration(frameViewSec(5)); }},
        // Without a ramp the keyframes are not made again on reading: an
        // edited list stands.
        {"keyframe value replaced",
         [](PanZoomSegment &s) {
             const auto effect = s.panZoomEffect();
             effect->setRamp(nullptr);
             const KeyframePtr old = effect->sortedKeyframes()[1];
             const MutableKeyframePtr changed = old->copy();
             changed->setValue(QVariant(0.5));
             effect->replaceKeyframe(old, changed);
         }},
        {"keyframe moved",
         [](PanZoomSegment &s) {
             const auto effect = s.panZoomEffect();
             effect->setRamp(nullptr);
             const KeyframePtr old = effect->sortedKeyframes()[1];
             const MutableKeyframePtr moved = old->copy();
             moved->setCmTime(frameViewSec(1));
             effect->replaceKeyframe(old, moved);
         }},
        {"easing", [](PanZoomSegment &s) { s.panZoomEffect()->setMotionType(3); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const auto segment = frameViewPanZoomSegment();
        const std::vector<std::shared_ptr<BasicSegment>> segments {segment};
        SegmentFrameViewSet set;
        const auto before = frameViewReading(*set.viewsOf(segments).at(0));
        change.apply(*segment);
        const auto after = frameViewReading(*segment->frameView());
        EXPECT_NE(after, before) << "the change shows in what a frame reads";
        EXPECT_EQ(after, frameViewAccessorReading(*segment));
        EXPECT_EQ(frameViewReading(*set.viewsOf(segments).at(0)), after) << "a scene's view set shows it too";
    }
}

// A scene keeps its segments' views in a set: read again while nothing
// changed, a changed segment's new view, an unchanged one's old view, and a
// segment new in the list its own view on the next read.
TEST(SegmentFrameView, AViewSetShowsChangesAndNewSegmentsOnItsNextRead)
{
    std::vector<std::shared_ptr<BasicSegment>> segments {frameViewPanZoomSegment(), frameViewPanZoomSegment()};
    SegmentFrameViewSet set;
    const SegmentFrameViewSet::Views first = set.viewsOf(segments);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(set.viewsOf(segments), first) << "nothing changed";

    segments[0]->setOpacity(0.5f);
    const SegmentFrameViewSet::Views second = set.viewsOf(segments);
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(second[0]->opacity(), 0.5f);
    EXPECT_EQ(second[1], first[1]) << "the unchanged segment keeps its view";

    const auto other = BasicSegment::segmentWithTimeRange(MediaTimeRange(frameViewSec(30), frameViewSec(2)));
    segments[1] = other;
    const SegmentFrameViewSet::Views third = set.viewsOf(segments);
    EXPECT_EQ(third[1], other->frameView());
    EXPECT_EQ(third[1]->startSeconds(), 30.0);
}
