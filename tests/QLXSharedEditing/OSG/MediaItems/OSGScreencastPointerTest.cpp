// The recorded pointer of the screencast item, driven by update traversals
// over a stand-in data source and cursor manager: the quad's size follows
// the cursor's size and the recording scale, the picture is converted only
// when the cursor, the pointer's visibility or its opacity changes, an
// animated cursor hides the pointer, the hot spot lands on the recorded
// location, and callbacks outliving their item do nothing.
#include "QLXSharedEditing/Source/OSG/Media Items/OSGScreencastItem.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "Platform/Input/CursorImage.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/UpdateVisitor>

#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

class PointerTestManager : public MouseCursorManager
{
public:
    PointerTestManager()
        : MouseCursorManager(nullptr)
    {}
    bool hasMouseEvents() const override { return true; }
    MetadataRecorderCursorEventPtr cursorForTime(double) const override { return current; }
    MetadataRecorderCursorEventPtr current;
};

struct PointerTestSource : MouseCursorDataSource
{
    QPointF convertPointFromGlobalToScreencastCoords(QPointF point, double time) const override
    {
        lastTime = time;
        return point * 0.5;
    }
    double currentCursorTimeInSeconds() const override { return 3.25; }
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override { return plat::MediaTime::invalid(); }
    std::shared_ptr<MouseCursorManager> cursorManager() const override { return manager; }
    bool cursorVisible() const override { return visible; }
    float cursorOpacity() const override { return opacity; }
    double recordingScaleFactor() const override { return 2.0; }

    std::shared_ptr<PointerTestManager> manager = std::make_shared<PointerTestManager>();
    bool visible = true;
    float opacity = 0.8f;
    mutable double lastTime = -1;
};

// A cursor picture of w x h pixels: red top-left pixel, the rest half-transparent blue.
MetadataRecorderCursorEventPtr pointerTestCursor(int w, int h, double scale, QPoint hotSpot = {})
{
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 0, 255, 128));
    picture.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    auto cursor = std::make_shared<plat::CursorImage>(picture, hotSpot, scale);
    auto event = std::make_shared<MetadataRecorderCursorEvent>();
    event->setCursor(cursor, MetadataRecorderCursorEvent::identityOfCursor(cursor));
    event->setLocationOnScreen(QPointF(100, 200));
    return event;
}

struct PointerTestGraph
{
    explicit PointerTestGraph(const std::shared_ptr<PointerTestSource> &source)
    {
        transform = OSGScreencastItem::makeCursorNode(source, texture);
        geometry = transform->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
        callback = dynamic_cast<MouseCursorImageUpdateCallback *>(geometry->getUpdateCallback());
    }
    void update()
    {
        osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
        transform->accept(*visitor);
    }
    float alpha() const { return (*dynamic_cast<osg::Vec4Array *>(geometry->getColorArray()))[0].a(); }
    osg::Vec3f vertex(int i) const { return (*dynamic_cast<osg::Vec3Array *>(geometry->getVertexArray()))[i]; }

    osg::ref_ptr<osg::Texture2D> texture;
    osg::ref_ptr<osg::MatrixTransform> transform;
    osg::Geometry *geometry = nullptr;
    MouseCursorImageUpdateCallback *callback = nullptr;
};

} // namespace

TEST(OSGScreencastPointer, PictureSizeAndOpacityFollowTheCursorAndAreRebuiltOnlyOnChange)
{
    auto source = std::make_shared<PointerTestSource>();
    source->manager->current = pointerTestCursor(16, 24, 1.0);
    PointerTestGraph graph(source);
    ASSERT_TRUE(graph.callback);
    graph.update();
    EXPECT_EQ(graph.callback->imagesMade(), 1) << "the first update builds the pointer";
    // Hanging from its top-left corner, 16 x 24 points times the recording scale 2.
    EXPECT_EQ(graph.vertex(0), osg::Vec3f(0, 0.98f, -48));
    EXPECT_EQ(graph.vertex(2), osg::Vec3f(32, 0.98f, 0));
    EXPECT_FLOAT_EQ(graph.alpha(), 0.8f);
    const osg::Image *image = graph.texture->getImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->s(), 16);
    EXPECT_EQ(image->t(), 24);
    EXPECT_EQ(image->getPixelFormat(), GLenum(GL_BGRA));
    // The picture's top row is the image's last row (rows bottom first): B, G, R, A.
    const unsigned char *topLeft = image->data(0, 23);
    EXPECT_EQ((std::array<int, 4> {topLeft[0], topLeft[1], topLeft[2], topLeft[3]}),
              (std::array<int, 4> {0, 0, 255, 255}));
    const unsigned char *other = image->data(5, 5);
    EXPECT_NEAR(other[0], 128, 1) << "premultiplied blue";
    EXPECT_EQ(other[3], 128);

    graph.update();
    EXPECT_EQ(graph.callback->imagesMade(), 1) << "nothing changed";
    // An opacity fade reaches the pointer.
    source->opacity = 0.4f;
    graph.update();
    EXPECT_FLOAT_EQ(graph.alpha(), 0.4f);
    // Hidden at once, shown again with picture and opacity.
    source->visible = false;
    graph.update();
    EXPECT_FLOAT_EQ(graph.alpha(), 0.0f);
    source->visible = true;
    graph.update();
    EXPECT_FLOAT_EQ(graph.alpha(), 0.4f);
    const int made = graph.callback->imagesMade();
    // Another cursor picture.
    source->manager->current = pointerTestCursor(8, 8, 1.0);
    graph.update();
    EXPECT_EQ(graph.callback->imagesMade(), made + 1);
    EXPECT_EQ(graph.texture->getImage()->s(), 8);
}

TEST(OSGScreencastPointer, AnAnimatedCursorHidesThePointerAndTheNextIsAlwaysRebuilt)
{
    auto source = std::make_shared<PointerTestSource>();
    const MetadataRecorderCursorEventPtr plain = pointerTestCursor(16, 16, 1.0);
    source->manager->current = plain;
    PointerTestGraph graph(source);
    graph.update();
    ASSERT_EQ(graph.callback->imagesMade(), 1);
    // A strip of frames far taller than the cursor's point size.
    const MetadataRecorderCursorEventPtr animated = pointerTestCursor(16, 320, 20.0);
    ASSERT_TRUE(animated->isAnimated());
    source->manager->current = animated;
    graph.update();
    EXPECT_FLOAT_EQ(graph.alpha(), 0.0f);
    source->manager->current = plain;
    graph.update();
    EXPECT_EQ(graph.callback->imagesMade(), 2) << "the same cursor as before the animated one is built again";
    EXPECT_FLOAT_EQ(graph.alpha(), 0.8f);
    // No cursor at all: invisible.
    source->manager->current = nullptr;
    graph.update();
    EXPECT_FLOAT_EQ(graph.alpha(), 0.0f);
}

TEST(OSGScreencastPointer, TheHotSpotSitsOnTheRecordedLocation)
{
    auto source = std::make_shared<PointerTestSource>();
    // Hot spot (4, 6) pixels at 2 pixels a point: (2, 3) points.
    source->manager->current = pointerTestCursor(32, 32, 2.0, QPoint(4, 6));
    PointerTestGraph graph(source);
    graph.update();
    // (100 - 2, 200 + 3) converted (halved here) at the shown recording time.
    const osg::Vec3d moved = graph.transform->getMatrix().getTrans();
    EXPECT_DOUBLE_EQ(moved.x(), 49.0);
    EXPECT_DOUBLE_EQ(moved.y(), 0.0);
    EXPECT_DOUBLE_EQ(moved.z(), 101.5);
    EXPECT_DOUBLE_EQ(source->lastTime, 3.25);
}

TEST(OSGScreencastPointer, CallbacksOutlivingTheirItemDoNothing)
{
    auto source = std::make_shared<PointerTestSource>();
    source->manager->current = pointerTestCursor(16, 16, 1.0);
    PointerTestGraph graph(source);
    source.reset();
    graph.update();
    EXPECT_EQ(graph.callback->imagesMade(), 0);
    EXPECT_EQ(graph.transform->getMatrix(), osg::Matrixd::identity());
    EXPECT_FALSE(OSGScreencastItem::osgImageFromCursorImage(QImage()));
}
