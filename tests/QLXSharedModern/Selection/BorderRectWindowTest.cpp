// The outline window: its frame around the area on its screen, the outline
// it draws (exactly the outer border width of the view), flashing; and the
// scale pushed down a layer tree.
#include "QLXSharedModern/Selection/BorderRectView.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Layers/Layer.h"

#include "tests/support/VkTest.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

plat::ScreenPtr selectionBorderScreen(QPointF origin)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = QRectF(origin, QSizeF(1440, 900));
    screen->backingScaleFactor = 1.0;
    return screen;
}

// The view drawn into a transparent image.
QImage selectionBorderRender(BorderRectView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(SelectionBorderWindow, FrameSurroundsTheAreaOnItsScreen)
{
    VK_REQUIRE_DISPLAY();
    BorderRectWindow window(selectionBorderScreen(QPointF(1440, 0)), QRectF(100, 100, 200, 150), Qt::red, 10);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.frameInDesktop(), QRectF(1530, 90, 220, 170));
    EXPECT_EQ(window.origin(), QPointF(1440, 0));
    const QPointF topLeft = plat::ScreenList::shared().current()->logicalPointFromDesktop(QPointF(1530, 90 + 170));
    EXPECT_EQ(window.geometry(), QRect(topLeft.toPoint(), QSize(220, 170)));

    // A new width resizes at once around the same area.
    window.setBorderWidth(4);
    EXPECT_EQ(window.frameInDesktop(), QRectF(1536, 96, 208, 158));
    EXPECT_EQ(window.size(), QSize(208, 158));
    EXPECT_EQ(window.borderView()->size(), QSize(208, 158));

    // Another screen (or none) moves it.
    window.updateForScreen(nullptr, QRectF(10, 20, 30, 40));
    EXPECT_EQ(window.frameInDesktop(), QRectF(6, 16, 38, 48));
    // Only the outline belongs to the window.
    EXPECT_TRUE(window.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(window.mask().contains(QPoint(19, 24)));
}

TEST(SelectionBorderWindow, OutlineCoversExactlyTheOuterBorderWidth)
{
    VK_REQUIRE_DISPLAY();
    EXPECT_EQ(BorderRectView::outlinePathRect(QSizeF(100, 50), 1), QRectF(0.5, 0.5, 99, 49));
    EXPECT_EQ(BorderRectView::outlinePathRect(QSizeF(100, 50), 10), QRectF(5, 5, 90, 40));
    EXPECT_EQ(BorderRectView::outlinePathRect(QSizeF(100, 50), 3), QRectF(1.5, 1.5, 97, 47));

    for (unsigned width : {1u, 3u, 10u}) {
        SCOPED_TRACE(width);
        BorderRectView view(QRect(0, 0, 60, 40), QColor(0, 0, 255), width);
        const QImage image = selectionBorderRender(view);
        const int w = int(width);
        // Every pixel of the outer band is the colour; everything inside is clear.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool inBand = x < w || y < w || x >= image.width() - w || y >= image.height() - w;
                const QRgb pixel = image.pixel(x, y);
                if (inBand)
                    ASSERT_EQ(qAlpha(pixel), 255) << x << "," << y;
                else
                    ASSERT_EQ(qAlpha(pixel), 0) << x << "," << y;
            }
        }
    }
}

TEST(SelectionBorderWindow, FlashShowsItForOneSecond)
{
    VK_REQUIRE_DISPLAY();
    BorderRectWindow window(selectionBorderScreen(QPointF()), QRectF(50, 50, 100, 100), Qt::green, 2);
    window.flashBorder();
    EXPECT_TRUE(window.isVisible());
    vktest::spinEventLoop(500);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(vktest::waitUntil([&] { return !window.isVisible(); }, 3000));
}

TEST(SelectionScaleAwareLayer, ScaleGoesDownTheTreeAndIntoMasks)
{
    const auto root = ScaleAwareLayer::create();
    EXPECT_GE(root->contentsScale(), 1.0);
    EXPECT_EQ(root->delegate().get(), static_cast<plat::LayerDelegate *>(root.get()));
    const auto child = plat::Layer::layer();
    const auto grandchild = plat::Layer::layer();
    const auto mask = plat::Layer::layer();
    child->setMask(mask);
    child->addSublayer(grandchild);
    root->addSublayer(child);

    ScaleAwareLayer::setScaleOnLayer(*root, 2.0, true);
    for (const auto &layer : {std::static_pointer_cast<plat::Layer>(root), child, grandchild}) {
        EXPECT_DOUBLE_EQ(layer->contentsScale(), 2.0);
        EXPECT_TRUE(layer->needsLayout());
        EXPECT_TRUE(layer->needsDisplay());
    }
    EXPECT_DOUBLE_EQ(mask->contentsScale(), 2.0);
    EXPECT_TRUE(mask->needsDisplay());

    // Without sublayers only the layer itself (and its mask) changes.
    ScaleAwareLayer::setScaleOnLayer(*child, 3.0, false, false);
    EXPECT_DOUBLE_EQ(child->contentsScale(), 3.0);
    EXPECT_DOUBLE_EQ(grandchild->contentsScale(), 2.0);
    EXPECT_TRUE(root->layerShouldInheritContentsScale(*root, 1.0, nullptr));
    EXPECT_DOUBLE_EQ(grandchild->contentsScale(), 1.0);
}
