// Gesture items: one touch per possible touch of the gesture, each stepped
// along its recorded positions (never blended), faded by its opacity
// keyframes, sized and painted from the segment.
#include "MediaItemTestScene.h"

#include "QLXSharedEditing/Source/Gestures/Gesture.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/DiscreteAnimationPath.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/OpacityUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGGestureMediaItem.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "tests/support/VkTest.h"

#include <osg/FrameStamp>
#include <osg/NodeVisitor>

#include <gtest/gtest.h>

using namespace media_item_test;

namespace {

QVariantMap gestureItemSample(double t, QStringList points)
{
    return {{QStringLiteral("t"), t},
            {QStringLiteral("loc"), points},
            {QStringLiteral("viewSize"), QStringLiteral("{{0, 0}, {1024, 768}}")}};
}

// Three touches over 0-4 s; the sample at 2 s holds only two of them.
GesturePtr threeTouchGesture()
{
    const QVariantList samples {
        gestureItemSample(0.0,
                          {QStringLiteral("{100, 100}"), QStringLiteral("{200, 100}"), QStringLiteral("{300, 100}")}),
        gestureItemSample(2.0, {QStringLiteral("{500, 400}"), QStringLiteral("{600, 400}")}),
        gestureItemSample(4.0,
                          {QStringLiteral("{900, 700}"), QStringLiteral("{800, 700}"), QStringLiteral("{700, 700}")}),
        QVariantMap {{QStringLiteral("t"), 4.5},
                     {QStringLiteral("end"), QVariant::fromValue(nullptr)},
                     {QStringLiteral("loc"), QStringList {}}},
    };
    return Gesture::gestureFromRecordedData(samples, QStringLiteral("Three"));
}

struct GestureItemFixture
{
    GestureItemFixture()
        : segment(GestureSegment::gestureSegmentAtStartTime(plat::MediaTime::zero(), threeTouchGesture()))
        , project(segment,
                  [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene,
                     const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                      return BaseOSGMediaItem::mediaItemForSegment<OSGGestureMediaItem>(owner, master, scene, undo);
                  })
        , item(std::dynamic_pointer_cast<OSGGestureMediaItem>(project.anyItem))
    {}
    std::shared_ptr<GestureSegment> segment;
    ItemTestProject project;
    std::shared_ptr<OSGGestureMediaItem> item;
};

osg::Vec3d positionAt(const DiscreteAnimationPath &path, double t)
{
    osg::AnimationPath::ControlPoint point;
    EXPECT_TRUE(path.getInterpolatedControlPoint(t, point));
    return point.getPosition();
}

} // namespace

TEST(DiscreteAnimationPath, StepsToTheLastKeyStrictlyBeforeTheTime)
{
    osg::ref_ptr<DiscreteAnimationPath> path = new DiscreteAnimationPath;
    osg::AnimationPath::ControlPoint unused;
    EXPECT_FALSE(path->getInterpolatedControlPoint(1.0, unused));
    path->insert(1.0, osg::AnimationPath::ControlPoint(osg::Vec3d(1, 0, 0)));
    path->insert(2.0, osg::AnimationPath::ControlPoint(osg::Vec3d(2, 0, 0)));
    path->insert(3.0, osg::AnimationPath::ControlPoint(osg::Vec3d(3, 0, 0)));
    path->setLoopMode(osg::AnimationPath::NO_LOOPING);
    const std::vector<std::pair<double, double>> cases {
        {0.0, 1}, {1.0, 1}, {1.5, 1}, {2.0, 1}, {2.001, 2}, {3.0, 2}, {3.5, 3}, {99.0, 3},
    };
    for (const auto &[t, x] : cases)
        EXPECT_EQ(positionAt(*path, t).x(), x) << "at " << t;
    // Looping wraps the time into the period first (2 s from the first key).
    path->setLoopMode(osg::AnimationPath::LOOP);
    EXPECT_EQ(positionAt(*path, 3.5).x(), 1); // 1.5
    EXPECT_EQ(positionAt(*path, 4.5).x(), 2); // 2.5
    osg::ref_ptr<osg::Object> copy = path->clone(osg::CopyOp::SHALLOW_COPY);
    EXPECT_STREQ(copy->className(), "DiscreteAnimationPath");
    EXPECT_TRUE(path->isSameKindAs(copy.get()));
}

TEST(OSGGestureItem, OneTouchPerPossibleTouchSteppedAlongItsSamples)
{
    GestureItemFixture f;
    ASSERT_TRUE(f.item);
    const std::vector<std::shared_ptr<OSGGestureItemTouch>> touches = f.item->touches();
    ASSERT_EQ(touches.size(), 3u);
    osg::MatrixTransform *group = f.item->parent();
    ASSERT_TRUE(group);
    // Under the rotation (place and turn), not under the scale.
    ASSERT_EQ(group->getNumParents(), 1u);
    EXPECT_EQ(group->getParent(0), f.item->rotateTransform());
    EXPECT_EQ(group->getNumChildren(), 3u);
    const int size = static_cast<int>(f.segment->touchSize());
    for (int i = 0; i < 3; ++i) {
        const OSGGestureItemTouch &touch = *touches[static_cast<size_t>(i)];
        EXPECT_EQ(touch.touchIndex(), i);
        EXPECT_EQ(group->getChild(static_cast<unsigned>(i)), touch.rootNode());
        EXPECT_EQ(touch.touchSize(), size);
        EXPECT_EQ(touch.image()->s(), size);
        EXPECT_EQ(touch.touchGeometry()->getName(), "touchGeometry");
        // The fade runs after the move on each update.
        EXPECT_EQ(touch.rootNode()->getUpdateCallback(), touch.animationPathCallback());
        EXPECT_EQ(touch.animationPathCallback()->getNestedCallback(), touch.opacityUpdateCallback());
    }
    // Touches 0 and 1 have three keys, touch 2 misses the middle sample.
    EXPECT_EQ(touches[0]->animationPath()->getTimeControlPointMap().size(), 3u);
    EXPECT_EQ(touches[1]->animationPath()->getTimeControlPointMap().size(), 3u);
    EXPECT_EQ(touches[2]->animationPath()->getTimeControlPointMap().size(), 2u);

    // Positions: the normalised point (-0.5 … 0.5 over the extents) times the
    // travel of the item's picture less one touch.
    const GesturePtr gesture = f.segment->gesture();
    const QSizeF extent = f.item->visibleTextureSize();
    const QPointF normal = gesture->normalizeToLocationExtentsAndUniform(QPointF(600, 400));
    ASSERT_NE(normal.x(), 0.0);
    const osg::Vec3d middle = positionAt(*touches[1]->animationPath(), 2.5);
    EXPECT_NEAR(middle.x(), normal.x() * (extent.width() - size), 1e-6);
    EXPECT_NEAR(middle.z(), normal.y() * (extent.height() - size), 1e-6);
    EXPECT_EQ(middle.y(), 0.0);
    // Before the first sample every touch sits at its first place, after the
    // last at its last; exactly at a sample the one before still holds.
    EXPECT_EQ(positionAt(*touches[1]->animationPath(), -1.0), positionAt(*touches[1]->animationPath(), 0.0));
    EXPECT_EQ(positionAt(*touches[0]->animationPath(), 2.0), positionAt(*touches[0]->animationPath(), 0.0));
    EXPECT_NE(positionAt(*touches[2]->animationPath(), 9.0), positionAt(*touches[2]->animationPath(), 0.0));

    // A resized item rebuilds the paths for its new extent.
    f.segment->setSize(ZephroSize::sizeWithPoints(QSizeF(extent.width() * 2, extent.height() * 2), 1.0));
    f.item->conformDraggerToObject();
    const osg::Vec3d wider = positionAt(*f.item->touches()[1]->animationPath(), 2.5);
    EXPECT_NEAR(wider.x(), normal.x() * (f.item->visibleTextureSize().width() - size), 1e-6);
    EXPECT_GT(std::abs(wider.x()), std::abs(middle.x()));
}

TEST(OSGGestureItem, TouchSizeAndGestureChangesRemakeTheTouches)
{
    GestureItemFixture f;
    ASSERT_TRUE(f.item);
    const std::shared_ptr<OSGGestureItemTouch> first = f.item->touches().at(0);
    f.segment->setTouchSize(40);
    for (const std::shared_ptr<OSGGestureItemTouch> &touch : f.item->touches()) {
        EXPECT_EQ(touch->touchSize(), 40);
        EXPECT_EQ(touch->image()->s(), 40);
        EXPECT_EQ(touch->texture()->getImage(), touch->image());
        const osg::Vec3Array *corners = dynamic_cast<const osg::Vec3Array *>(touch->touchGeometry()->getVertexArray());
        ASSERT_TRUE(corners);
        EXPECT_FLOAT_EQ((*corners)[2].x() - (*corners)[0].x(), 40.0f);
    }
    EXPECT_TRUE(f.item->requiresRepaint());
    EXPECT_EQ(f.item->touches().at(0), first); // resized, not replaced

    // Painting: the gesture's colour, denser at the centre than at the rim.
    f.segment->setGestureColour(QColor(0, 0, 255, 128));
    f.item->repaintOntoOpenGLTexture();
    const QImage &picture = first->cgContext();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0);
    const QRgb centre = picture.pixel(20, 20);
    const QRgb rim = picture.pixel(7, 20);
    EXPECT_GT(qAlpha(centre), qAlpha(rim));
    EXPECT_GT(qAlpha(rim), 0);
    EXPECT_GT(qBlue(centre), 0);
    EXPECT_EQ(qRed(centre), 0);

    // A new gesture of one touch replaces them all.
    const QVariantList one {gestureItemSample(0.0, {QStringLiteral("{10, 10}")}),
                            gestureItemSample(1.0, {QStringLiteral("{20, 20}")})};
    f.segment->setGesture(Gesture::gestureFromRecordedData(one, QStringLiteral("One")));
    ASSERT_EQ(f.item->touches().size(), 1u);
    EXPECT_NE(f.item->touches().at(0), first);
    EXPECT_EQ(f.item->parent()->getNumChildren(), 1u);
}

TEST(OSGGestureItem, TheFadeFollowsTheKeyframesClampedAndTimesTheEffectOpacity)
{
    GestureItemFixture f;
    ASSERT_TRUE(f.item);
    // Keys over 0-10: the segment's range (0 to its duration) maps onto them.
    auto keys = std::make_shared<KeyframeContainerImpl>();
    keys->addDoubleKeyframe(0.0, 1.7);
    keys->addDoubleKeyframe(10.0, -0.2);
    osg::ref_ptr<osg::Material> material = new osg::Material;
    osg::ref_ptr<OpacityUpdateCallback> fade = new OpacityUpdateCallback(f.item, keys, material.get());
    osg::ref_ptr<osg::Group> node = new osg::Group;
    osg::NodeVisitor visitor(osg::NodeVisitor::UPDATE_VISITOR, osg::NodeVisitor::TRAVERSE_NONE);
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    visitor.setFrameStamp(stamp.get());
    const double end = f.segment->targetTimeRange().end().seconds();
    const std::vector<std::tuple<double, double, double>> cases {
        // frame time, effect opacity, alpha
        {0.0, 1.0, 1.0}, // 1.7 clamped
        {0.0, 0.5, 0.5}, // times the effect opacity
        {end, 1.0, 0.0}, // -0.2 clamped
    };
    for (const auto &[time, effect, alpha] : cases) {
        f.item->setEffectOpacity(effect);
        stamp->setSimulationTime(time);
        (*fade)(node.get(), &visitor);
        EXPECT_NEAR(material->getDiffuse(osg::Material::FRONT).a(), alpha, 1e-6) << "at " << time;
    }
    // Without a frame stamp nothing changes.
    material->setAlpha(osg::Material::FRONT_AND_BACK, 0.3f);
    osg::NodeVisitor unstamped(osg::NodeVisitor::UPDATE_VISITOR, osg::NodeVisitor::TRAVERSE_NONE);
    (*fade)(node.get(), &unstamped);
    EXPECT_FLOAT_EQ(material->getDiffuse(osg::Material::FRONT).a(), 0.3f);
    // A copy has keyframes of its own and shares the material.
    osg::ref_ptr<OpacityUpdateCallback> copy = dynamic_cast<OpacityUpdateCallback *>(
        fade->clone(osg::CopyOp::SHALLOW_COPY));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->keyframes(), fade->keyframes());
    EXPECT_EQ(copy->material(), material.get());
    EXPECT_STREQ(copy->className(), "OpacityUpdateCallback");
}
