// The rounded image view's drawing and the shared tool tip's placement on
// the test X server.
#include "QLXShared/Source/Custom Views/QLXImageView.h"
#include "QLXShared/Source/Custom Views/QLXToolTip.h"
#include "QLXShared/Source/Custom Views/ToolTipTextField.h"

#include "tests/support/VkTest.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <cmath>

TEST(QLXImageView, DrawsTheImageOnBlackWithRoundedCornersAndARim)
{
    QLXImageView view;
    view.resize(60, 40);
    EXPECT_FLOAT_EQ(view.radius(), 3.5f);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    view.setImage(picture);
    EXPECT_EQ(view.imageRect(), QRectF(20, 10, 20, 20));

    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::red));
    // Black ground beside the image, inside the rim.
    const QColor ground = image.pixelColor(10, 20);
    EXPECT_LT(ground.lightness(), 20);
    // The rim: light along the top, dark along the bottom.
    EXPECT_GT(image.pixelColor(30, 0).lightness(), 200);
    EXPECT_LT(image.pixelColor(30, 39).lightness(), 30);
}

TEST(QLXImageView, LargeImagesAreScaledDownKeepingTheirShape)
{
    QLXImageView view;
    view.resize(100, 50);
    view.setImage(QImage(400, 100, QImage::Format_RGB32));
    EXPECT_EQ(view.imageRect(), QRectF(0, 12.5, 100, 25));
}

TEST(QLXToolTip, ShowsAboveAndRightOfThePointer)
{
    VK_REQUIRE_DISPLAY();
    QLXToolTip::release();
    const QPointF pointer(400, 300);
    QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), pointer, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QLXToolTip::setString(QStringLiteral("Drag to move"), &event);
    QWidget *window = QLXToolTip::sharedWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(vktest::waitUntil([window] { return window->isVisible(); }));
    EXPECT_EQ(window->pos(), QPoint(410, 272));
    const QSizeF text = QFontMetricsF(QToolTip::font()).size(0, QStringLiteral("Drag to move"));
    EXPECT_EQ(window->size(), QSize(int(std::ceil(text.width() + 20)), int(std::ceil(text.height() + 1))));
    EXPECT_NEAR(window->windowOpacity(), 0.8, 0.01);

    // The same window moves with the next text.
    QMouseEvent next(QEvent::MouseMove, QPointF(5, 5), QPointF(100, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QLXToolTip::setString(QStringLiteral("Other"), &next);
    EXPECT_EQ(QLXToolTip::sharedWindow(), window);
    EXPECT_EQ(window->pos(), QPoint(110, 172));
}

TEST(QLXToolTip, ReleaseClosesTheWindowAndTheNextTextMakesANewOne)
{
    VK_REQUIRE_DISPLAY();
    QLXToolTip::setString(QStringLiteral("One"), nullptr);
    QPointer<QWidget> first = QLXToolTip::sharedWindow();
    ASSERT_FALSE(first.isNull());
    QLXToolTip::release();
    EXPECT_EQ(QLXToolTip::sharedWindow(), nullptr);
    ASSERT_TRUE(vktest::waitUntil([&] { return first.isNull(); }));
    QLXToolTip::setString(QStringLiteral("Two"), nullptr);
    ASSERT_NE(QLXToolTip::sharedWindow(), nullptr);
    EXPECT_NE(QLXToolTip::sharedWindow(), first.data());
    QLXToolTip::release();
}
