// Rendering layer trees into images and checking pixels (with a tolerance
// for antialiasing): placement in y-up space, backgrounds, borders, corner
// radius, opacity over sublayers, clipping, masks, shadows, contents
// gravity, delegate drawing with needs-display, and the shape, text and
// gradient layers.
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerDrawing.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/TextLayer.h"
#include "Platform/Layers/Transaction.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <cmath>

using plat::Layer;
using plat::LayerPtr;

namespace {

// Compares a pixel of an image with a colour, each channel within tolerance
// (premultiplied images are turned back first).
::testing::AssertionResult pixelNear(const QImage &image, int x, int yFromTop, const QColor &expected,
                                     int tolerance = 8)
{
    const QColor actual = image.pixelColor(x, yFromTop);
    const int diffs[4] = {std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                          std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())};
    for (int d : diffs)
        if (d > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << yFromTop << ") is " << actual.name(QColor::HexArgb).toStdString()
                   << ", expected " << expected.name(QColor::HexArgb).toStdString();
    return ::testing::AssertionSuccess();
}

const QColor kTransparent(0, 0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);

class LayerRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
    }
    void TearDown() override { plat::Transaction::commit(); }

    static LayerPtr box(const QRectF &frame, const QColor &background = QColor())
    {
        LayerPtr layer = Layer::layer();
        layer->setFrame(frame);
        layer->setBackgroundColor(background);
        return layer;
    }
};

TEST_F(LayerRenderTest, SublayersSitInYUpSpaceAndRenderUpright)
{
    LayerPtr root = box(QRectF(0, 0, 100, 50), kWhite);
    // Bottom-left corner of the tree: the bottom-left of the image.
    root->addSublayer(box(QRectF(0, 0, 10, 10), kRed));
    root->addSublayer(box(QRectF(90, 40, 10, 10), kBlue));
    const QImage image = root->renderToImage(1.0);
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_TRUE(pixelNear(image, 5, 45, kRed));
    EXPECT_TRUE(pixelNear(image, 95, 5, kBlue));
    EXPECT_TRUE(pixelNear(image, 50, 25, kWhite));
    // Scale 2 doubles the pixels.
    const QImage doubled = root->renderToImage(2.0);
    ASSERT_EQ(doubled.size(), QSize(200, 100));
    EXPECT_TRUE(pixelNear(doubled, 10, 90, kRed));
}

TEST_F(LayerRenderTest, EmptyLayersGiveAClearError)
{
    plat::ErrorPtr error;
    EXPECT_TRUE(Layer::layer()->renderToImage(1.0, false, &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
    error.reset();
    EXPECT_TRUE(box(QRectF(0, 0, 1e6, 10))->renderToImage(1.0, false, &error).isNull());
    EXPECT_TRUE(error);
}

TEST_F(LayerRenderTest, BorderCornersOpacityAndHidden)
{
    LayerPtr root = box(QRectF(0, 0, 100, 100), kWhite);
    LayerPtr framed = box(QRectF(10, 10, 80, 80), kGreen);
    framed->setBorderWidth(4);
    framed->setBorderColor(kBlue);
    framed->setCornerRadius(20);
    root->addSublayer(framed);
    LayerPtr hidden = box(QRectF(40, 40, 20, 20), kRed);
    hidden->setHidden(true);
    root->addSublayer(hidden);
    const QImage image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 50, 50, kGreen)); // hidden layer not drawn
    EXPECT_TRUE(pixelNear(image, 50, 11, kBlue)); // border inside the top edge
    EXPECT_TRUE(pixelNear(image, 12, 12, kWhite)); // rounded corner cut away
    EXPECT_TRUE(pixelNear(image, 50, 16, kGreen));

    framed->setOpacity(0.5f);
    const QImage faded = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(faded, 50, 50, QColor(127, 255, 127), 3));
}

// A border is the painter's stroke of the outline inset by half the width,
// pixel for pixel, whatever the layer's size: too small to keep a straight
// stretch on each edge, the same size drawn again, wider, taller and
// narrower than the one before, at a fractional position, with fractional
// widths, hairlines and translucent colours.
TEST_F(LayerRenderTest, BordersArePixelForPixelTheStrokeOfTheirOutline)
{
    struct Case
    {
        double x;
        double width;
        double height;
        double radius;
        double borderWidth;
        QColor colour;
    };
    const QColor translucent(0, 0, 255, 100);
    const Case cases[] = {
        {10, 6, 6, 2, 1, kBlue},      {10, 20, 20, 0, 2, kBlue},          {10, 37, 44, 6, 2, kBlue},
        {10, 300, 44, 6, 2, kBlue},   {10, 37, 44, 6, 2, kBlue},          {10.5, 123, 30, 3, 1, kBlue},
        {10.5, 123, 30, 3, 2, kBlue}, {10, 123, 30, 3, 1.5, translucent}, {10, 41, 200, 12, 3, translucent},
        {10, 41, 20, 12, 3, kBlue},   {10, 1000, 25, 4, 1, kBlue},        {3, 999, 25, 4, 1, kBlue},
        {10, 30, 30, 40, 2, kBlue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "at " << c.x << ", " << c.width << " x " << c.height << ", radius " << c.radius << ", border "
                     << c.borderWidth << ", alpha " << c.colour.alpha());
        const QRectF frame(c.x, 7, c.width, c.height);
        LayerPtr root = box(QRectF(0, 0, c.x + c.width + 10, c.height + 14), kWhite);
        LayerPtr layer = box(frame, kGreen);
        layer->setCornerRadius(c.radius);
        root->addSublayer(layer);
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale);
            layer->setBorderWidth(0);
            // The same tree without the border, with the stroke drawn on it.
            QImage expected = root->renderToImage(scale);
            {
                QPainter painter(&expected);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                       | QPainter::SmoothPixmapTransform);
                QTransform toImage;
                toImage.scale(scale, -scale);
                toImage.translate(0, -root->bounds().height());
                painter.setTransform(QTransform::fromTranslate(frame.x(), frame.y()) * toImage);
                const double w = c.borderWidth;
                QPen pen(c.colour, w);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.strokePath(plat::LayerDrawing::roundedRectPath(
                                       QRectF(0, 0, c.width, c.height).adjusted(w / 2, w / 2, -w / 2, -w / 2),
                                       std::max(0.0, c.radius - w / 2)),
                                   pen);
            }
            layer->setBorderWidth(c.borderWidth);
            layer->setBorderColor(c.colour);
            const QImage drawn = root->renderToImage(scale);
            ASSERT_EQ(drawn.size(), expected.size());
            int differing = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.pixel(x, y) != expected.pixel(x, y) && ++differing <= 3)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << drawn.pixel(x, y)
                                      << ", the stroke gives " << expected.pixel(x, y) << std::dec;
            EXPECT_EQ(differing, 0);
        }
    }
}

// Layers of one size with different corners, and of different sizes with
// the same corner, drawn in one pass (twice, as the next frame would): each
// shows its own outline.
TEST_F(LayerRenderTest, EachLayerOfOnePassShowsItsOwnCorners)
{
    struct Case
    {
        double width;
        double height;
        double radius;
    };
    const Case cases[] = {{30, 30, 0}, {30, 30, 12}, {30, 30, 4}, {30, 30, 40}, {30, 30, 0},
                          {20, 20, 8}, {40, 40, 8},  {20, 20, 8}, {20, 30, 8},  {40, 30, 8}};
    LayerPtr root = box(QRectF(0, 0, 10 + 50 * double(std::size(cases)), 60), kWhite);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        LayerPtr layer = box(QRectF(10 + 50.0 * double(i), 10, cases[i].width, cases[i].height), kGreen);
        layer->setCornerRadius(cases[i].radius);
        layer->setBorderWidth(2);
        layer->setBorderColor(kBlue);
        root->addSublayer(layer);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const QImage image = root->renderToImage(1.0);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(::testing::Message()
                         << cases[i].width << " x " << cases[i].height << ", radius " << cases[i].radius);
            const int left = 10 + 50 * int(i);
            const int right = left + int(cases[i].width) - 1;
            const int top = 50 - int(cases[i].height); // y up: the layer's top edge from the image's top
            const int bottom = 49;
            const int middle = (top + bottom) / 2;
            // The corners are cut away from a radius of a few pixels on.
            const QColor corner = cases[i].radius >= 4 ? kWhite : kBlue;
            for (const QPoint at : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)})
                EXPECT_TRUE(pixelNear(image, at.x(), at.y(), corner));
            // Straight edges are bordered where the layer ends, inside green.
            // (A round end touches the edge pixel a shade short of it.)
            EXPECT_TRUE(pixelNear(image, left, middle, kBlue, 24));
            EXPECT_TRUE(pixelNear(image, right, middle, kBlue, 24));
            EXPECT_TRUE(pixelNear(image, right + 1, middle, kWhite));
            EXPECT_TRUE(pixelNear(image, (left + right) / 2, middle, kGreen));
        }
    }
}

TEST_F(LayerRenderTest, OpacityAppliesToTheGroupNotEachSublayer)
{
    LayerPtr root = box(QRectF(0, 0, 40, 20), kWhite);
    LayerPtr group = box(QRectF(0, 0, 40, 20));
    group->addSublayer(box(QRectF(0, 0, 40, 20), kRed));
    group->addSublayer(box(QRectF(0, 0, 40, 20), kBlue));
    group->setOpacity(0.5f);
    root->addSublayer(group);
    // Blue covers red inside the group; the group is then half transparent,
    // so no red shows through.
    EXPECT_TRUE(pixelNear(root->renderToImage(1.0), 20, 10, QColor(127, 127, 255), 3));
}

TEST_F(LayerRenderTest, MasksToBoundsAndMaskLayers)
{
    LayerPtr root = box(QRectF(0, 0, 100, 100), kWhite);
    LayerPtr clip = box(QRectF(0, 0, 50, 100));
    clip->setMasksToBounds(true);
    clip->addSublayer(box(QRectF(0, 0, 100, 100), kRed));
    root->addSublayer(clip);
    QImage image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 25, 50, kRed));
    EXPECT_TRUE(pixelNear(image, 75, 50, kWhite));

    // A mask shows the masked layer only where the mask is opaque: here its
    // lower half (in y-up space), i.e. the bottom of the image.
    LayerPtr masked = box(QRectF(50, 0, 50, 100), kBlue);
    masked->setMask(box(QRectF(0, 0, 50, 50), QColor(0, 0, 0)));
    root->addSublayer(masked);
    image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 75, 75, kBlue));
    EXPECT_TRUE(pixelNear(image, 75, 25, kWhite));
    // A half-transparent mask gives half the coverage.
    masked->mask()->setBackgroundColor(QColor(0, 0, 0, 128));
    image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 75, 75, QColor(127, 127, 255), 4));
}

TEST_F(LayerRenderTest, ShadowFallsBelowAndSoftensAtPixelRatiosOneAndTwo)
{
    LayerPtr root = box(QRectF(0, 0, 100, 100), kWhite);
    LayerPtr card = box(QRectF(30, 40, 40, 40), kWhite);
    card->setShadowOpacity(1.0f);
    card->setShadowRadius(2);
    card->setShadowOffset(QSizeF(0, -10)); // downwards in y-up space
    root->addSublayer(card);
    // Painted on a screen of pixel ratio 2 as a host paints: the device is
    // addressed in points and holds two pixels a point each way.
    const auto atRatioTwo = [&] {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QTransform layerToDevice;
        layerToDevice.translate(0, 100);
        layerToDevice.scale(1, -1);
        plat::LayerRenderer::renderTree(painter, *root, layerToDevice, false, 0.0);
        return image;
    };
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        const QImage image = ratio == 1 ? root->renderToImage(1.0) : atRatioTwo();
        // Points to pixels.
        const auto at = [&](int x, int y) { return image.pixelColor(ratio * x, ratio * y); };
        // Below the card (y < 40 in tree space, rows > 60 in the image),
        // across its whole width.
        for (const int x : {34, 50, 66})
            EXPECT_LT(at(x, 65).lightness(), 80) << x;
        // Above it, and beside it, no shadow.
        for (const QPoint &clear : {QPoint(50, 15), QPoint(50, 40), QPoint(20, 65), QPoint(80, 65)})
            EXPECT_GT(at(clear.x(), clear.y()).lightness(), 245) << clear.x() << "," << clear.y();
    }
}

TEST_F(LayerRenderTest, ContentsFollowGravityAndStayUpright)
{
    // Top half red, bottom half blue, 10 x 10 pixels.
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(kBlue);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, y, kRed);
    struct Case
    {
        const char *gravity;
        QPoint redPixel;
        QPoint bluePixel;
        QPoint clearPixel;
    };
    const Case cases[] = {
        {"resize", {50, 10}, {50, 30}, {-1, -1}},
        {"resizeAspect", {50, 3}, {50, 37}, {5, 20}}, // a 40 x 40 square centred in 100 x 40
        {"center", {50, 17}, {50, 22}, {5, 5}},
        {"topLeft", {2, 2}, {2, 7}, {50, 20}},
        {"bottomRight", {97, 32}, {97, 38}, {5, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gravity);
        LayerPtr layer = box(QRectF(0, 0, 100, 40));
        layer->setContents(picture);
        layer->setContentsGravity(QString::fromLatin1(c.gravity));
        const QImage image = layer->renderToImage(1.0);
        EXPECT_TRUE(pixelNear(image, c.redPixel.x(), c.redPixel.y(), kRed, 12));
        EXPECT_TRUE(pixelNear(image, c.bluePixel.x(), c.bluePixel.y(), kBlue, 12));
        if (c.clearPixel.x() >= 0) {
            EXPECT_TRUE(pixelNear(image, c.clearPixel.x(), c.clearPixel.y(), kTransparent));
        }
    }
}

// Draws a filled rectangle over the lower left quarter of the layer and
// counts how often it was asked.
class QuarterPainter : public plat::LayerDelegate
{
public:
    bool drawsLayer(const Layer &) const override { return true; }
    void drawLayer(Layer &layer, QPainter &painter) override
    {
        ++draws;
        const QRectF b = layer.bounds();
        painter.fillRect(QRectF(b.x(), b.y(), b.width() / 2, b.height() / 2), colour);
        painter.setPen(Qt::black);
        plat::LayerDrawing::drawTextUpright(painter, b, Qt::AlignCenter, QStringLiteral("A"));
    }
    int draws = 0;
    QColor colour = kGreen;
};

TEST_F(LayerRenderTest, DelegateDrawsOnceUntilMarkedForDisplay)
{
    auto painter = std::make_shared<QuarterPainter>();
    LayerPtr layer = box(QRectF(0, 0, 40, 40), kWhite);
    layer->setDelegate(painter);
    layer->setNeedsDisplay();
    QImage image = layer->renderToImage(1.0);
    EXPECT_EQ(painter->draws, 1);
    EXPECT_TRUE(pixelNear(image, 5, 35, kGreen)); // lower left in y-up space
    EXPECT_TRUE(pixelNear(image, 35, 5, kWhite));
    // Nothing marked: the drawing is reused.
    image = layer->renderToImage(1.0);
    EXPECT_EQ(painter->draws, 1);
    painter->colour = kRed;
    layer->setNeedsDisplayInRect(QRectF(0, 0, 10, 10));
    image = layer->renderToImage(1.0);
    EXPECT_EQ(painter->draws, 2);
    EXPECT_TRUE(pixelNear(image, 5, 35, kRed)); // inside the redrawn part
    EXPECT_TRUE(pixelNear(image, 15, 25, kGreen)); // outside it: kept
    // A bounds change redraws when asked to.
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds(QRectF(0, 0, 60, 60));
    EXPECT_TRUE(layer->needsDisplay());
    layer->renderToImage(1.0);
    EXPECT_EQ(painter->draws, 3);
}

// Only chooses how changes animate; draws nothing.
class ActionChooser : public plat::LayerDelegate
{
public:
    std::optional<plat::AnimationPtr> actionForLayer(Layer &, const QString &) override { return plat::AnimationPtr(); }
};

TEST_F(LayerRenderTest, DelegateThatDoesNotDrawKeepsContentsSetByHand)
{
    auto chooser = std::make_shared<ActionChooser>();
    LayerPtr layer = box(QRectF(0, 0, 40, 40), kWhite);
    layer->setDelegate(chooser);
    QImage picture(40, 40, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(kRed);
    layer->setContents(picture);
    EXPECT_FALSE(layer->drawsContent());
    // Neither a request to redisplay nor a new scale replaces the picture.
    layer->setNeedsDisplay();
    layer->setContentsScale(2.0);
    QImage image = layer->renderToImage(1.0);
    EXPECT_EQ(layer->contents().cacheKey(), picture.cacheKey());
    EXPECT_TRUE(pixelNear(image, 20, 20, kRed));
    EXPECT_EQ(layer->delegate(), chooser);
}

TEST_F(LayerRenderTest, ShapeLayerFillsAndStrokesPartOfItsPath)
{
    LayerPtr root = box(QRectF(0, 0, 100, 100), kWhite);
    auto shape = plat::ShapeLayer::layer();
    // No bounds: the path is drawn wherever it lies.
    QPainterPath line;
    line.moveTo(0, 50);
    line.lineTo(100, 50);
    shape->setPath(line);
    shape->setFillColor(QColor());
    shape->setStrokeColor(kRed);
    shape->setLineWidth(6);
    shape->setStrokeEnd(0.5);
    root->addSublayer(shape);
    QImage image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 25, 50, kRed));
    EXPECT_TRUE(pixelNear(image, 75, 50, kWhite));
    shape->setStrokeStart(0.5);
    shape->setStrokeEnd(1.0);
    image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 25, 50, kWhite));
    EXPECT_TRUE(pixelNear(image, 75, 50, kRed));

    auto filled = plat::ShapeLayer::layer();
    QPainterPath square;
    square.addRect(10, 10, 20, 20);
    filled->setPath(square);
    filled->setFillColor(kBlue);
    root->addSublayer(filled);
    image = root->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 20, 80, kBlue));
}

TEST_F(LayerRenderTest, GradientRunsFromBottomToTopByDefault)
{
    auto gradient = plat::GradientLayer::layer();
    gradient->setFrame(QRectF(0, 0, 10, 100));
    gradient->setColors({kRed, kBlue});
    QImage image = gradient->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 5, 99, kRed, 12));
    EXPECT_TRUE(pixelNear(image, 5, 0, kBlue, 12));
    // A hard edge from two stops at one place.
    gradient->setColors({kRed, kRed, kGreen, kGreen});
    gradient->setLocations({0.0, 0.5, 0.5, 1.0});
    image = gradient->renderToImage(1.0);
    EXPECT_TRUE(pixelNear(image, 5, 53, kRed, 12));
    EXPECT_TRUE(pixelNear(image, 5, 47, kGreen, 12));
}

TEST_F(LayerRenderTest, TextLayerDrawsUprightFromTheTop)
{
    auto text = plat::TextLayer::layer();
    text->setFrame(QRectF(0, 0, 200, 60));
    text->setString(QStringLiteral("Hello"));
    text->setFontSize(24);
    text->setForegroundColor(QColor(0, 0, 0));
    const QImage image = text->renderToImage(1.0);
    // Ink lies in the top part of the image and not in the bottom third.
    auto inkRows = [&image](int from, int to) {
        int ink = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkRows(0, 35), 50);
    EXPECT_EQ(inkRows(45, 60), 0);
    EXPECT_GT(text->preferredTextSize().width(), 30.0);
}

} // namespace
