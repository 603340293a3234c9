// Items painted into bitmaps: the renderer chosen by segment kind, the
// bitmap's size and its reuse within one pixel, painted pixels probed in the
// bitmap (transparent ground, solid and gradient backgrounds, the arrow's
// tip, text), and a repaint when the segment changes.
#include "MediaItemTestScene.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ArrowShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/CGImageRenderer.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/CircleShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/KeypressShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/LineShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/RectangleShape.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QFont>

#include <gtest/gtest.h>

using namespace media_item_test;

namespace {

plat::MediaTime bitmapTestSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

// BGRA bytes of the bitmap at (x, y), y counted from the top of the picture.
Rgba bitmapTestPixel(const osg::Image &image, int x, int yFromTop)
{
    const unsigned char *p = image.data(x, image.t() - 1 - yFromTop);
    return {p[2], p[1], p[0], p[3]};
}

std::shared_ptr<ShapeSegment> bitmapTestShape(int type, QSizeF pixels)
{
    auto shape = ShapeSegment::shapeSegmentOfType(type, bitmapTestSeconds(0), bitmapTestSeconds(10));
    shape->setSize(ZephroSize::sizeWithPixels(pixels, 1.0));
    shape->setScale(QLXVector3::vectorWithX(1, 1, 1));
    shape->setStrokeThickness(0);
    shape->setBorderRadius(0);
    shape->setBackgroundMode(0);
    return shape;
}

OSGCustomItemFactory::Factory bitmapTestShapeFactory()
{
    return [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
              const std::shared_ptr<OSGOpenGLContextMaster> &master) -> OSGMediaItemPtr {
        if (std::dynamic_pointer_cast<TextSegment>(owner))
            return OSGTextMediaItem::osgTextItemWithSegment(owner, master, scene, undo);
        return OSGShapeMediaItem::osgShapeItemWithSegment(owner, master, scene, undo);
    };
}

} // namespace

TEST(OSGBitmapItems, TheRendererFollowsTheSegmentKind)
{
    auto range = plat::MediaTimeRange(bitmapTestSeconds(0), bitmapTestSeconds(4));
    auto isA = [](const std::shared_ptr<BasicRenderer> &renderer, auto *type) {
        using T = std::remove_pointer_t<decltype(type)>;
        return dynamic_cast<T *>(renderer.get()) != nullptr;
    };
    auto rendererOf = [](const std::shared_ptr<BasicSegment> &segment) {
        return OSGBitmapImageMediaItem::rendererForSegment(segment, nullptr);
    };
    const auto keys = rendererOf(BasicSegment::segmentWithTimeRange<KeypressSegment>(range));
    EXPECT_TRUE(isA(keys, static_cast<KeypressShape *>(nullptr)));
    const auto text = rendererOf(BasicSegment::segmentWithTimeRange<TextSegment>(range));
    EXPECT_TRUE(isA(text, static_cast<TextShape *>(nullptr)));
    EXPECT_FALSE(isA(text, static_cast<KeypressShape *>(nullptr)));
    struct Row
    {
        int type;
        std::function<bool(const std::shared_ptr<BasicRenderer> &)> matches;
    };
    const std::vector<Row> rows = {
        {0,
         [&](const auto &r) {
             return isA(r, static_cast<LineShape *>(nullptr)) && !isA(r, static_cast<ArrowShape *>(nullptr));
         }},
        {1, [&](const auto &r) { return isA(r, static_cast<ArrowShape *>(nullptr)); }},
        {2, [&](const auto &r) { return isA(r, static_cast<RectangleShape *>(nullptr)); }},
        {3, [&](const auto &r) { return isA(r, static_cast<CircleShape *>(nullptr)); }},
        {4, [&](const auto &r) { return typeid(*r) == typeid(ShapeRenderer); }},
        {5, [&](const auto &r) { return isA(r, static_cast<RectangleShape *>(nullptr)); }},
        {7, [&](const auto &r) { return isA(r, static_cast<RectangleShape *>(nullptr)); }},
    };
    for (const Row &row : rows) {
        const auto renderer = rendererOf(
            ShapeSegment::shapeSegmentOfType(row.type, bitmapTestSeconds(0), bitmapTestSeconds(4)));
        ASSERT_TRUE(renderer) << row.type;
        EXPECT_TRUE(row.matches(renderer)) << row.type;
    }
    EXPECT_TRUE(isA(rendererOf(BasicSegment::segmentWithTimeRange<PictureSegment>(range)),
                    static_cast<CGImageRenderer *>(nullptr)));
    EXPECT_FALSE(rendererOf(BasicSegment::segmentWithTimeRange(range)));

    // An item for a segment nothing paints is refused.
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
    auto scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
    QString name;
    try {
        OSGBitmapImageMediaItem::osgMediaItemWithSegment<OSGBitmapImageMediaItem>(
            BasicSegment::segmentWithTimeRange(range), scene->openGLMaster(), scene, scene);
    } catch (const plat::Exception &exception) {
        name = exception.name();
    }
    EXPECT_EQ(name, QStringLiteral("CantRender"));
    scene->cleanUp();
}

TEST(OSGBitmapItems, TheBitmapIsKeptWithinOnePixelOfItsSize)
{
    // Sizes are whole pixels; the scale makes the texture size fractional.
    auto shape = bitmapTestShape(2, QSizeF(100, 50));
    shape->setScale(QLXVector3::vectorWithX(1.009, 1, 1.018)); // 100.9 x 50.9
    ItemTestProject fixture(shape, bitmapTestShapeFactory());
    auto item = std::dynamic_pointer_cast<OSGShapeMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->imageWidth(), 100);
    EXPECT_EQ(item->imageHeight(), 50);
    const osg::ref_ptr<osg::Image> first = item->getImagePtr();
    EXPECT_EQ(item->getTexture()->getNumImages(), 1u);

    shape->setScale(QLXVector3::vectorWithX(1.01, 1, 1.02)); // 101.0 x 51.0
    item->repaintOntoOpenGLTexture();
    EXPECT_EQ(item->getImagePtr(), first.get());
    shape->setScale(QLXVector3::vectorWithX(1.012, 1, 1)); // 101.2 x 50
    item->repaintOntoOpenGLTexture();
    EXPECT_NE(item->getImagePtr(), first.get());
    EXPECT_EQ(item->imageWidth(), 101);
    EXPECT_EQ(item->imageHeight(), 50);
    EXPECT_EQ(static_cast<const osg::Texture2D *>(item->getTexture())->getImage(), item->getImagePtr());
    EXPECT_TRUE(item->sourceIsPremultipliedAlpha());
}

TEST(OSGBitmapItems, ShapesPaintTheirBackgroundsAndLines)
{
    // A solid red rectangle, then a change of colour repaints it.
    auto rectangle = bitmapTestShape(2, QSizeF(80, 40));
    rectangle->setBackgroundMode(1);
    rectangle->setBackgroundTop(QColor(255, 0, 0));
    rectangle->setForeground(QColor(0, 255, 0));
    rectangle->setLineThickness(2);
    ItemTestProject fixture(rectangle, bitmapTestShapeFactory());
    auto item = std::dynamic_pointer_cast<OSGShapeMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    item->updateTraversalCallback(nullptr);
    ASSERT_TRUE(item->imageValid());
    EXPECT_EQ(bitmapTestPixel(*item->getImagePtr(), 40, 20), (Rgba {255, 0, 0, 255}));
    EXPECT_EQ(bitmapTestPixel(*item->getImagePtr(), 2, 20), (Rgba {0, 255, 0, 255})); // the outline
    EXPECT_EQ(bitmapTestPixel(*item->getImagePtr(), 0, 0), (Rgba {0, 0, 0, 0})); // outside the inset
    rectangle->setBackgroundTop(QColor(0, 0, 255));
    EXPECT_TRUE(item->requiresRepaint());
    item->updateTraversalCallback(nullptr);
    EXPECT_EQ(bitmapTestPixel(*item->getImagePtr(), 40, 20), (Rgba {0, 0, 255, 255}));

    // A gradient: red at the top, blue at the bottom, the blend at the stop.
    rectangle->setBackgroundMode(2);
    rectangle->setBackgroundTop(QColor(255, 0, 0));
    rectangle->setBackgroundBottom(QColor(0, 0, 255));
    rectangle->setBackgroundColourStop(0.5);
    item->updateTraversalCallback(nullptr);
    const Rgba top = bitmapTestPixel(*item->getImagePtr(), 40, 4);
    const Rgba middle = bitmapTestPixel(*item->getImagePtr(), 40, 20);
    const Rgba bottom = bitmapTestPixel(*item->getImagePtr(), 40, 36);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_NEAR(middle[0], 128, 12);
    EXPECT_NEAR(middle[2], 128, 12);
    EXPECT_GT(bottom[2], 200);
    EXPECT_LT(bottom[0], 60);
}

TEST(OSGBitmapItems, AnArrowEndsInItsTipOnATransparentGround)
{
    auto arrow = bitmapTestShape(1, QSizeF(200, 60));
    arrow->setForeground(QColor(255, 255, 0));
    arrow->setLineThickness(4);
    arrow->setLineJoinStyle(1); // round: the tip reaches the inset edge
    ItemTestProject fixture(arrow, bitmapTestShapeFactory());
    auto item = std::dynamic_pointer_cast<OSGShapeMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    item->updateTraversalCallback(nullptr);
    const osg::Image &bitmap = *item->getImagePtr();
    // Inset (4 + 0) / 2 + 1 = 3: the shaft runs along y = 30 to the tip at x = 197.
    EXPECT_EQ(bitmapTestPixel(bitmap, 100, 30), (Rgba {255, 255, 0, 255}));
    EXPECT_GT(bitmapTestPixel(bitmap, 195, 30)[3], 200);
    EXPECT_EQ(bitmapTestPixel(bitmap, 100, 5)[3], 0);
    EXPECT_EQ(bitmapTestPixel(bitmap, 199, 2)[3], 0);
    // The head's arms reach up and down from the tip.
    int armPixels = 0;
    for (int y = 0; y < 60; ++y)
        armPixels += bitmapTestPixel(bitmap, 170, y)[3] > 128 ? 1 : 0;
    EXPECT_GT(armPixels, 8);
}

TEST(OSGBitmapItems, TextIsPaintedOnATransparentGround)
{
    auto text = TextSegment::textSegmentWithString(QStringLiteral("HH"), QFont(QStringLiteral("DejaVu Sans"), 40),
                                                   bitmapTestSeconds(0), bitmapTestSeconds(10));
    text->setSize(ZephroSize::sizeWithPixels(QSizeF(160, 60), 1.0));
    text->setScale(QLXVector3::vectorWithX(1, 1, 1));
    text->setBackgroundMode(0);
    text->setForeground(QColor(255, 255, 255));
    ItemTestProject fixture(text, bitmapTestShapeFactory());
    auto item = std::dynamic_pointer_cast<OSGTextMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->textForCurrentTime(), std::optional<QString>(QStringLiteral("HH")));
    item->updateTraversalCallback(nullptr);
    const osg::Image &bitmap = *item->getImagePtr();
    int painted = 0;
    for (int y = 0; y < bitmap.t(); ++y)
        for (int x = 0; x < bitmap.s(); ++x)
            painted += bitmapTestPixel(bitmap, x, y)[3] > 200 ? 1 : 0;
    EXPECT_GT(painted, 100);
    EXPECT_EQ(bitmapTestPixel(bitmap, 0, 0)[3], 0);
    EXPECT_EQ(bitmapTestPixel(bitmap, 159, 59)[3], 0);
}
