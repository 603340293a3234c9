#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {
MediaTime visualSec(double s) { return MediaTime::makeWithSeconds(s, 600); }
MediaTimeRange visualRange(double start, double duration)
{
    return MediaTimeRange(visualSec(start), visualSec(duration));
}

// A transition joining two segments, as the transitions of the editor do.
class Joint : public BasicSegment
{
public:
    std::weak_ptr<BasicSegment> from, to;
    bool inside = false;
    std::shared_ptr<BasicSegment> transitionFromSegment() const override { return from.lock(); }
    std::shared_ptr<BasicSegment> transitionToSegment() const override { return to.lock(); }
    bool isContainedInSegment() const override { return inside; }
};
} // namespace

TEST(BasicSegmentVisual, UniformScaleKeepsTheAspectAndItsMinimum)
{
    struct Case
    {
        double x, z, set, expectX, expectZ;
    };
    const double m = static_cast<double>(0.001f);
    for (const Case &c : {Case {2, 0.5, 2, 4, 1}, Case {1, 1, 0, m, m}, Case {2, 1, 0, 2 * m, m}}) {
        const auto segment = BasicSegment::segment();
        segment->setScale(QLXVector3::vectorWithX(c.x, 1, c.z));
        segment->setUniformScale(c.set);
        EXPECT_NEAR(segment->scale()->x(), c.expectX, 1e-9) << c.x << "," << c.z << " -> " << c.set;
        EXPECT_NEAR(segment->scale()->z(), c.expectZ, 1e-9) << c.x << "," << c.z << " -> " << c.set;
    }
    const auto segment = BasicSegment::segment();
    EXPECT_NEAR(segment->nonLinearUniformScale(), 1 - std::pow(14.0 / 15.0, 3), 1e-9);
    segment->setNonLinearUniformScale(0.5);
    EXPECT_NEAR(segment->uniformScale(), 15 * (1 - std::cbrt(0.5)), 1e-6);
    segment->setNonLinearUniformScale(2);
    EXPECT_NEAR(segment->uniformScale(), 15, 1e-6);
}

TEST(BasicSegmentVisual, NewVectorsAreCopiedIntoTheLiveObject)
{
    const auto segment = BasicSegment::segment();
    const auto live = segment->scale();
    int scaleChanges = 0;
    int uniformChanges = 0;
    auto a = segment->observe(kSegmentScale, plat::ObservingOptions {},
                              [&](const plat::KeyValueChange &) { ++scaleChanges; });
    auto b = segment->observe(QStringLiteral("uniformScale"), plat::ObservingOptions {},
                              [&](const plat::KeyValueChange &) { ++uniformChanges; });
    segment->setScale(QLXVector3::vectorWithX(2, 1, 2));
    EXPECT_EQ(segment->scale(), live);
    EXPECT_EQ(live->x(), 2);
    scaleChanges = uniformChanges = 0;
    live->setX(3);
    EXPECT_EQ(scaleChanges, 1) << "a change inside the vector is the segment's change";
    EXPECT_EQ(uniformChanges, 1);
}

TEST(BasicSegmentVisual, BorderLimitsAndShadowForms)
{
    const auto segment = BasicSegment::segment();
    segment->setSize(ZephroSize::sizeWithPixels(QSizeF(60, 100), 1.0));
    segment->setBorderWidth(40);
    EXPECT_EQ(segment->borderWidthLimited(), 30);
    segment->setBorderWidth(10);
    EXPECT_EQ(segment->borderWidthLimited(), 10);
    segment->setShadowOffsetY(150);
    EXPECT_EQ(segment->shadowOffset(), QSizeF(0, 150));
    segment->setShadowOffsetX(4);
    EXPECT_FLOAT_EQ(segment->shadowOffsetX(), 4);
}

TEST(BasicSegmentVisual, UndoStateHoldsCopies)
{
    const auto segment = BasicSegment::segment();
    segment->setTranslation(QLXVector3::vectorWithX(1, 2, 3));
    const QVariantMap saved = segment->importantValuesForKeys({QStringLiteral("translation.x"), kSegmentScale});
    ASSERT_TRUE(saved.contains(kSegmentTranslation));
    ASSERT_TRUE(saved.contains(kSegmentScale));
    segment->translation()->setX(50);
    EXPECT_EQ(plat::objectFromVariant<QLXVector3>(saved.value(kSegmentTranslation))->x(), 1);
    segment->restoreImportantValues(saved);
    EXPECT_EQ(segment->translation()->x(), 1);
    EXPECT_EQ(segment->valuesForVisualUndoState().size(), 3);
}

TEST(BasicSegmentVisual, KeyLists)
{
    const auto segment = BasicSegment::segment();
    const QStringList all = segment->observablePropertiesAffectingVisualization();
    EXPECT_EQ(all.size(), 28);
    EXPECT_EQ(all.front(), kSegmentShadowColorKey);
    EXPECT_EQ(segment->observablePropertiesIndicatingShadowNeedsRedraw(),
              (QStringList {kSegmentShadowRadiusKey, kSegmentCornerRadiusKey}));
    segment->setVisualChanged(1);
    EXPECT_EQ(segment->visualChange().value(kVisualChangeReason).toUInt(), 1u);
}

TEST(BasicSegmentCollections, SelectionSpreadsAndLeavingKeepsOthers)
{
    const auto a = BasicSegment::segment();
    const auto b = BasicSegment::segment();
    const auto c = BasicSegment::segment();
    const auto collection = std::make_shared<SegmentCollection>();
    collection->addSegmentsToCollection({a, b, c});
    collection->addSegmentsToCollection({a});
    EXPECT_EQ(collection->count(), 3);
    a->select();
    EXPECT_TRUE(b->selected() && c->selected());
    b->unselect();
    EXPECT_FALSE(a->selected() || c->selected());
    c->removeSegmentFromCollection();
    EXPECT_EQ(collection->count(), 2);
    EXPECT_EQ(c->collection(), nullptr);

    const auto copy = collection->copy();
    copy->addSegmentsToCollection({BasicSegment::segment()});
    EXPECT_EQ(collection->count(), 2);

    const auto other = std::make_shared<SegmentCollection>();
    other->addSegmentsToCollection({a});
    EXPECT_EQ(collection->count(), 0) << "joining another collection dissolves the old one";
    {
        auto shortLived = BasicSegment::segment();
        other->addSegmentsToCollection({shortLived});
        EXPECT_EQ(other->count(), 2);
    }
    EXPECT_EQ(other->count(), 1) << "a freed member drops out";
}

TEST(BasicSegmentCollections, ConnectedSegmentsThroughCollectionsAndTransitions)
{
    const auto left = BasicSegment::segmentWithTimeRange(visualRange(0, 5));
    const auto right = BasicSegment::segmentWithTimeRange(visualRange(5, 5));
    const auto third = BasicSegment::segmentWithTimeRange(visualRange(20, 5));
    EXPECT_EQ(left->connectedAndCollectedSegments(), (std::set<std::shared_ptr<BasicSegment>> {left}));
    const auto joint = BasicSegment::segmentWithTimeRange<Joint>(visualRange(4, 2));
    joint->from = left;
    joint->to = right;
    left->setOutTransition(joint);
    right->setInTransition(joint);
    const auto collection = std::make_shared<SegmentCollection>();
    collection->addSegmentsToCollection({right, third});
    EXPECT_EQ(left->connectedAndCollectedSegments(), (std::set<std::shared_ptr<BasicSegment>> {left, right, third}));
    EXPECT_EQ(third->connectedAndCollectedSegments(), (std::set<std::shared_ptr<BasicSegment>> {left, right, third}));
    joint->inside = true;
    EXPECT_EQ(left->connectedAndCollectedSegments(), (std::set<std::shared_ptr<BasicSegment>> {left}));
    EXPECT_TRUE(left->connectedAndCollectedSegmentsExcluding({left}).empty());
}

TEST(BasicSegmentProject, ProjectLookupAndRealTime)
{
    const auto loose = BasicSegment::segmentWithTimeRange(visualRange(1, 2));
    EXPECT_EQ(loose->project(), nullptr);
    EXPECT_THROW(loose->convertTargetTimeToRealtime(visualSec(1)), plat::Exception);
    const auto group = GroupSegment::groupWithTimeRange(visualRange(0, 60));
    ASSERT_TRUE(group->addSegment(loose));
    EXPECT_EQ(loose->project(), nullptr) << "a group outside a project";
    EXPECT_EQ(loose->convertTargetTimeToRealtime(visualSec(1)), visualSec(1));
}

TEST(BasicSegmentMarkers, AddReplaceAndTimes)
{
    const auto group = GroupSegment::groupWithTimeRange(visualRange(0, 60));
    const auto segment = BasicSegment::segmentWithTimeRange(visualRange(10, 5));
    ASSERT_TRUE(group->addSegment(segment));
    EXPECT_TRUE(segment->segmentMarkersAsCMTimeValues().empty());
    const auto marker = segment->addSegmentMarkerAtTargetTime(visualSec(12));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->time(), visualSec(2)) << "kept in the segment's source time";
    EXPECT_EQ(segment->segmentMarkersAsCMTimeValues(), (std::vector<MediaTime> {visualSec(12)}));
    ASSERT_TRUE(segment->moveSegmentTargetTo(visualSec(20)));
    EXPECT_EQ(segment->segmentMarkersAsCMTimeValues(), (std::vector<MediaTime> {visualSec(22)}))
        << "it moves with the segment";
    marker->setSelected(true);
    EXPECT_TRUE(segment->hasSelectedSegmentMarker());
    const auto m1 = std::make_shared<SegmentMarker>();
    const auto m2 = std::make_shared<SegmentMarker>();
    segment->replaceSegmentMarkers({m1, m2});
    ASSERT_EQ(segment->markers().size(), 2);
    EXPECT_EQ(plat::objectFromVariant<SegmentMarker>(segment->markers()[0]), m1);
    segment->removeSegmentMarker(m1);
    EXPECT_EQ(segment->markers().size(), 1);
    segment->clearAllSegmentMarkers();
    EXPECT_TRUE(segment->markers().isEmpty());
}
