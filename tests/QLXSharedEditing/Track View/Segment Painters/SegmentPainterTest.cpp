// Painting a segment's block: the rim and face gradients read back from the
// painted pixels, for each kind of segment and at two pixel densities.
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/SegmentBackground.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

using plat::MediaTime;

// A transparent image of size x scale device pixels painted through a
// painter in the layers' space: points, y upwards.
QImage paintedUpwards(QSizeF size, double scale, const std::function<void(QPainter &)> &paint)
{
    QImage image(int(size.width() * scale), int(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(scale, -scale);
    paint(painter);
    painter.end();
    return image;
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, 1.0);
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 6)
{
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance && std::abs(a.alpha() - e.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << a.name(QColor::HexArgb).toStdString() << ", expected "
                                         << e.name(QColor::HexArgb).toStdString();
}

std::shared_ptr<BasicSegment> shape(int type)
{
    return ShapeSegment::shapeSegmentOfType(type, MediaTime::zero(), MediaTime::make(4, 1));
}

} // namespace

TEST(SegmentPainterTest, EachKindPaintsItsRimAndFaceGradients)
{
    struct Case
    {
        const char *what;
        std::function<std::shared_ptr<BasicSegment>()> make;
    };
    const Case cases[] = {
        {"line", [] { return shape(0); }},
        {"rectangle", [] { return shape(2); }},
        {"oval", [] { return shape(3); }},
        {"text", [] { return BasicSegment::segment<TextSegment>(); }},
        {"key presses", [] { return BasicSegment::segment<KeypressSegment>(); }},
        {"pan/zoom", [] { return BasicSegment::segment<PanZoomSegment>(); }},
        {"locked rectangle",
         [] {
             auto segment = shape(2);
             segment->setLocked(true);
             return segment;
         }},
    };
    BasicSegmentPainter painter;
    for (const Case &c : cases) {
        const auto segment = c.make();
        const SegmentColorPtr colours = segment->color();
        ASSERT_TRUE(colours) << c.what;
        // 40 x 20 points at one pixel per point: the rim is the outermost
        // pixel; its gradient runs from the highlight at the top to the dark
        // colour at 45 % of the height and below.
        const QImage image = paintedUpwards(QSizeF(40, 20), 1.0, [&](QPainter &p) {
            painter.drawSegment(*segment, p, QRectF(0, 0, 40, 20), true, BasicSegmentPainter::ClippingBlock());
        });
        const QColor top = mix(colours->outerHighlightColour(), colours->outerDarknessColour(), 0.025 / 0.45);
        EXPECT_TRUE(near(image.pixelColor(20, 0), top)) << c.what << " rim top";
        EXPECT_TRUE(near(image.pixelColor(20, 19), colours->outerDarknessColour())) << c.what << " rim bottom";
        // The face: 18 points high from the top colour to the face colour.
        EXPECT_TRUE(near(image.pixelColor(20, 1), mix(colours->innerTop(), colours->innerColour(), 0.5 / 18)))
            << c.what << " face top";
        EXPECT_TRUE(near(image.pixelColor(20, 18), mix(colours->innerTop(), colours->innerColour(), 17.5 / 18)))
            << c.what << " face bottom";
        EXPECT_TRUE(near(image.pixelColor(20, 10), mix(colours->innerTop(), colours->innerColour(), 9.5 / 18)))
            << c.what << " face middle";
        // Rounded corners leave the corner pixel clear; the rim takes the
        // leftmost column.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << c.what;
        EXPECT_TRUE(near(image.pixelColor(0, 10), mix(colours->outerHighlightColour(), colours->outerDarknessColour(),
                                                      std::min(1.0, 9.5 / 20 / 0.45))))
            << c.what << " rim left";
    }
}

TEST(SegmentPainterTest, SquareCornersThinBlocksAndDoubleDensity)
{
    const auto segment = shape(2);
    const SegmentColorPtr colours = segment->color();
    BasicSegmentPainter painter;

    // Without rounded corners the face spans the full width.
    const QImage square = paintedUpwards(QSizeF(40, 20), 1.0, [&](QPainter &p) {
        painter.drawSegment(*segment, p, QRectF(0, 0, 40, 20), false, plat::MediaTimeRange());
    });
    EXPECT_TRUE(near(square.pixelColor(0, 10), mix(colours->innerTop(), colours->innerColour(), 9.5 / 18)));
    EXPECT_GT(square.pixelColor(0, 0).alpha(), 0);

    // Two pixels high: only the rim's gradient.
    const QImage thin = paintedUpwards(QSizeF(40, 2), 1.0, [&](QPainter &p) {
        painter.drawSegment(*segment, p, QRectF(0, 0, 40, 2), true, BasicSegmentPainter::ClippingBlock());
    });
    EXPECT_TRUE(near(thin.pixelColor(20, 0),
                     mix(colours->outerHighlightColour(), colours->outerDarknessColour(), 0.25 / 0.45)));
    EXPECT_TRUE(near(thin.pixelColor(20, 1), colours->outerDarknessColour()));

    // At two pixels per point the rim is one device pixel: half a point.
    const QImage dense = paintedUpwards(QSizeF(40, 20), 2.0, [&](QPainter &p) {
        painter.drawColour(colours.get(), p, QRectF(0, 0, 40, 20), true, 2.0, {});
    });
    EXPECT_TRUE(near(dense.pixelColor(40, 0),
                     mix(colours->outerHighlightColour(), colours->outerDarknessColour(), 0.0125 / 0.45)));
    EXPECT_TRUE(near(dense.pixelColor(40, 1), mix(colours->innerTop(), colours->innerColour(), 0.25 / 19)));
}

TEST(SegmentPainterTest, ClippingEmptyBlocksNoColourAndCopies)
{
    const auto segment = shape(1);
    BasicSegmentPainter painter;
    int clipped = 0;
    const QImage empty = paintedUpwards(QSizeF(10, 10), 1.0, [&](QPainter &p) {
        painter.drawSegment(*segment, p, QRectF(0, 0, 0, 10), true, [&](QPainter &) { ++clipped; });
    });
    EXPECT_EQ(clipped, 0);
    EXPECT_EQ(empty.pixelColor(5, 5).alpha(), 0);

    // The clipping block runs first and limits the painting.
    const QImage half = paintedUpwards(QSizeF(40, 20), 1.0, [&](QPainter &p) {
        painter.drawSegment(*segment, p, QRectF(0, 0, 40, 20), true, [&](QPainter &inner) {
            ++clipped;
            inner.setClipRect(QRectF(0, 0, 20, 20));
        });
    });
    EXPECT_EQ(clipped, 1);
    EXPECT_GT(half.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(half.pixelColor(30, 10).alpha(), 0);

    // The visible range does not change the painting.
    const auto paintWithRange = [&](const plat::MediaTimeRange &range) {
        return paintedUpwards(QSizeF(40, 20), 1.0, [&](QPainter &p) {
            painter.drawSegment(*segment, p, QRectF(0, 0, 40, 20), true, range);
        });
    };
    EXPECT_EQ(paintWithRange(plat::MediaTimeRange()),
              paintWithRange(plat::MediaTimeRange(MediaTime::make(3, 1), MediaTime::make(9, 1))));

    // No colour set paints nothing.
    const QImage none = paintedUpwards(
        QSizeF(40, 20), 1.0, [&](QPainter &p) { painter.drawColour(nullptr, p, QRectF(0, 0, 40, 20), true, 1.0, {}); });
    EXPECT_EQ(none.pixelColor(20, 10).alpha(), 0);

    painter.setSegmentCornerRadius(7.0f);
    const auto copy = painter.copy();
    EXPECT_FLOAT_EQ(copy->segmentCornerRadius(), 7.0f);
    EXPECT_FLOAT_EQ(BasicSegmentPainter::painterWithController({}, {})->segmentCornerRadius(), 4.0f);
}

TEST(SegmentPainterTest, BackgroundInsetsTheFaceByOneAndAHalfPoints)
{
    const auto segment = shape(2);
    const SegmentColorPtr colours = segment->color();
    const auto background = SegmentBackground::segmentBackground();
    EXPECT_FLOAT_EQ(background->segmentRadius(), 3.0f);
    const QImage image = paintedUpwards(QSizeF(40, 20), 1.0, [&](QPainter &p) {
        background->drawInContext(p, *segment, nullptr, QRectF(0, 0, 40, 20), false, {});
    });
    // Rows 0 and 1 (the top 1.5 points, with the half pixel blended) are rim.
    EXPECT_TRUE(near(image.pixelColor(20, 0),
                     mix(colours->outerHighlightColour(), colours->outerDarknessColour(), 0.025 / 0.45)));
    EXPECT_TRUE(near(image.pixelColor(20, 10), mix(colours->innerTop(), colours->innerColour(), 8.0 / 17)));
    // Square: the face reaches the left edge.
    EXPECT_TRUE(near(image.pixelColor(0, 10), mix(colours->innerTop(), colours->innerColour(), 8.0 / 17)));
}
