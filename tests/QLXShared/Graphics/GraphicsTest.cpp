// Gradient presets, rounded paths and colour helpers, checked by their
// stops, path elements and by drawing them.
#include "QLXShared/Source/Graphics/BezierPathAdditions.h"
#include "QLXShared/Source/Graphics/CGUtils.h"
#include "QLXShared/Source/Graphics/ColorAdditions.h"
#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

double white(const QColor &c) { return c.redF(); }

TEST(QLXGradientTest, PresetsByTable)
{
    struct Case
    {
        const char *name;
        QGradientStops stops;
        std::vector<std::pair<double, double>> expected; // position, white level
    };
    const Case cases[] = {
        {"HUD heading", QLXGradient::coloriseForHUDHeadingGradient(), {{0, 0.2}, {1, 0.4}}},
        {"dark", QLXGradient::coloriseForDarkGradientGradient(), {{0, 0.4}, {1, 0.2}}},
        {"panel", QLXGradient::coloriseForPanelGradient(), {{0, 0.85}, {1, 0.78}}},
        {"unified", QLXGradient::coloriseUnifiedGradient(), {{0, 0.875}, {0.05, 0.772}, {0.99, 0.576}, {1, 0.231}}},
        {"white bar",
         QLXGradient::coloriseAsWhiteButtonBarGradient(),
         {{0, 253 / 255.0}, {0.49, 244 / 255.0}, {0.5, 236 / 255.0}, {1, 247 / 255.0}}},
        {"toolbar", QLXGradient::coloriseAsToolbarGradient(), {{0, 0.825}, {1, 0.68}}},
        {"preferences shadow",
         QLXGradient::coloriseAsPreferencesShadowGradient(),
         {{0, 0.755}, {0.5, 0.59}, {1, 0.752}}},
        {"black bar",
         QLXGradient::coloriseAsBlackButtonBarGradient(),
         {{0, 0.4}, {0.49, 111 / 255.0}, {0.5, 119 / 255.0}, {1, 108 / 255.0}}},
        {"table view", QLXGradient::coloriseForTableViewGradient(), {{0, 0.9}, {1, 0.85}}},
        {"uploader",
         QLXGradient::coloriseForUploaderGradient(),
         {{0, 0.9}, {0.75, 0.9}, {0.752, 1.0}, {0.766, 1.0}, {0.766, 0.75}, {1, 0.7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.stops.size(), qsizetype(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(c.stops[qsizetype(i)].first, c.expected[i].first, 1e-6);
            EXPECT_NEAR(white(c.stops[qsizetype(i)].second), c.expected[i].second, 1e-3);
        }
    }
    // The half-transparent highlight of the uploader bar.
    EXPECT_NEAR(QLXGradient::coloriseForUploaderGradient()[2].second.alphaF(), 0.5, 1e-3);
    QLXGradient gradient;
    gradient.coloriseForPanel();
    gradient.addColor(Qt::red, 0.5f);
    EXPECT_EQ(gradient.gradient().size(), 3);
    gradient.resetColorsAndStops();
    EXPECT_TRUE(gradient.gradient().isEmpty());
}

TEST(QLXGradientTest, AnglesPlaceTheStops)
{
    QImage image(10, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    // 270 degrees in widget space (y down): from top to bottom.
    painter.fillRect(image.rect(), QLXGradient::linearGradient({{0.0, QColor(Qt::red)}, {1.0, QColor(Qt::blue)}},
                                                               image.rect(), 270, false));
    painter.end();
    EXPECT_GT(image.pixelColor(5, 1).red(), 240);
    EXPECT_GT(image.pixelColor(5, 98).blue(), 240);
}

TEST(BezierPathTest, NiceRoundRectClampsAndStartsAtTheTop)
{
    const QPainterPath circle = BezierPathAdditions::bezierPathWithNiceRoundRectInRect(QRectF(0, 0, 100, 100), 80);
    // The radius is clamped to 50: a circle round (50, 50) that starts at its top.
    const QPointF start(circle.elementAt(0).x, circle.elementAt(0).y);
    EXPECT_NEAR(start.x(), 50, 1e-6);
    EXPECT_NEAR(start.y(), 100, 1e-6);
    for (double t : {0.1, 0.3, 0.6, 0.9}) {
        const QPointF p = circle.pointAtPercent(t);
        EXPECT_NEAR(std::hypot(p.x() - 50, p.y() - 50), 50, 0.5);
    }
    // Counterclockwise in y-up space: a quarter of the way round it is at the left.
    EXPECT_LT(circle.pointAtPercent(0.25).x(), 5.0);
    const QPainterPath rounded = BezierPathAdditions::bezierPathWithNiceRoundRectInRect(QRectF(0, 0, 100, 40), 10);
    EXPECT_TRUE(rounded.contains(QPointF(50, 20)));
    EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
    EXPECT_TRUE(rounded.contains(QPointF(12, 1)));
}

TEST(BezierPathTest, TopRoundedCornersStayOpen)
{
    const QPainterPath path = BezierPathAdditions::pathWithTopRoundedCorners(QRectF(0, 0, 100, 50), 10);
    const QPainterPath::Element first = path.elementAt(0);
    const QPainterPath::Element last = path.elementAt(path.elementCount() - 1);
    EXPECT_EQ(QPointF(first.x, first.y), QPointF(0, 0));
    EXPECT_EQ(QPointF(last.x, last.y), QPointF(100, 0));
    // The top corners are cut round, the top edge is straight between them.
    EXPECT_TRUE(path.contains(QPointF(50, 49)));
    EXPECT_FALSE(path.contains(QPointF(1, 49)));
    EXPECT_FALSE(path.contains(QPointF(99, 49)));
}

TEST(BezierPathTest, CopiesKeepEveryElement)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    path.closeSubpath();
    const std::optional<QPainterPath> copy = BezierPathAdditions::CopyGPathFromNSBezierPath(path);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->elementCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->elementAt(i).type, path.elementAt(i).type);
        EXPECT_EQ(QPointF(copy->elementAt(i).x, copy->elementAt(i).y),
                  QPointF(path.elementAt(i).x, path.elementAt(i).y));
    }
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(BezierPathAdditions::CopyGPathFromNSBezierPath(curve)->elementCount(), curve.elementCount());
    EXPECT_FALSE(BezierPathAdditions::CopyGPathFromNSBezierPath(QPainterPath()));
}

TEST(CGUtilsTest, RoundedPathInScaledSpace)
{
    QImage image(100, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterPath path;
    ASSERT_TRUE(CGUtils::createRoundedPath(painter, path, QRectF(10, 10, 80, 40), 20, 20));
    painter.fillPath(path, Qt::black);
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::white)); // a rounded corner
    EXPECT_EQ(image.pixelColor(5, 30), QColor(Qt::white));
    QPainter other(&image);
    QPainterPath untouched;
    EXPECT_FALSE(CGUtils::createRoundedPath(other, untouched, QRectF(0, 0, 10, 10), 0, 5));
    EXPECT_TRUE(untouched.isEmpty());
    EXPECT_TRUE(other.transform().isIdentity());
}

TEST(ColorAdditionsTest, RgbAndPainterColours)
{
    EXPECT_EQ(ColorAdditions::allocColorRef(QColor::fromHsvF(0, 1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(ColorAdditions::allocColorRef(QColor()), QColor(0, 0, 0, 0));
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    ColorAdditions::setStrokeColorForContext(Qt::green, painter);
    ColorAdditions::setFillColorForContext(Qt::blue, painter);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_EQ(painter.pen().widthF(), 3.0);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
}

} // namespace
