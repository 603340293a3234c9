// The layer additions of the base library: pixel placement, corners,
// sublayer search, shadows by distance and angle, constraint shortcuts,
// no-animation transactions, event propagation, 3D transform values, event
// layers and the text badge.
#include "QLXShared/Source/Layers/CALayerWithEvents.h"
#include "QLXShared/Source/Layers/CGCorners.h"
#include "QLXShared/Source/Layers/Layer3DTransformAdditions.h"
#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerColorExtras.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Layers/QLXTextLayer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transaction.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>

#include <cmath>
#include <functional>
#include <limits>

using plat::Layer;
using plat::LayerPtr;

namespace {

LayerPtr named(const QString &name)
{
    LayerPtr layer = Layer::layer();
    layer->setName(name);
    return layer;
}

TEST(LayerFunctionsTest, PixelPlacementByTable)
{
    struct Case
    {
        QPointF in;
        QPointF integral;
        QPointF halfPixel;
    };
    const Case cases[] = {
        {{2.9, -2.9}, {2, -2}, {2.5, -1.5}},
        {{3.0, 3.2}, {3, 3}, {3.5, 3.5}},
        {{3.5, -0.2}, {3, 0}, {3.5, 0.5}},
        {{3.7, 0.0}, {3, 0}, {3.5, 0.5}},
        {{-4.0, 1e12}, {-4, 2147483647}, {-3.5, 999999995904.5}},
    };
    for (const Case &c : cases) {
        QPointF integral = c.in, half = c.in;
        CGIntegralPoint(&integral);
        CGSitPointOnHalfPixelBoundary(&half);
        EXPECT_EQ(integral, c.integral) << c.in.x() << "," << c.in.y();
        EXPECT_NEAR(half.x(), c.halfPixel.x(), 1e-6);
        if (std::fabs(c.in.y()) < 1e6) {
            EXPECT_NEAR(half.y(), c.halfPixel.y(), 1e-6);
        }
    }
    // Null is ignored; NaN truncates to 0 instead of undefined behaviour.
    CGIntegralPoint(nullptr);
    CGSitPointOnHalfPixelBoundary(nullptr);
    QPointF nan(std::numeric_limits<double>::quiet_NaN(), 1.5);
    CGIntegralPoint(&nan);
    EXPECT_EQ(nan, QPointF(0, 1));
    EXPECT_DOUBLE_EQ(radians_from_degrees(180), M_PI);
    EXPECT_DOUBLE_EQ(degrees_from_radians(M_PI / 2), 90.0);
}

TEST(LayerFunctionsTest, ImagesLoadFromFilesOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(7, 5, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(path));
    const QImage loaded = CreateCGImageFromFile(path);
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(7, 5));
    EXPECT_TRUE(CreateCGImageFromFile(QString()).isNull());
    EXPECT_TRUE(CreateCGImageFromFile(dir.filePath(QStringLiteral("missing.png"))).isNull());
    QFile text(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_TRUE(CreateCGImageFromFile(text.fileName()).isNull());
}

TEST(CGCornersTest, PointsInsideAndDescription)
{
    CGCorners corners(QRectF(0, 0, 10, 4));
    EXPECT_EQ(corners.rightMid(), QPointF(10, 2));
    EXPECT_EQ(corners.topMid(), QPointF(5, 4));
    EXPECT_EQ(corners.leftMid(), QPointF(0, 2));
    EXPECT_EQ(corners.bottomMid(), QPointF(5, 0));
    EXPECT_EQ(corners.description(), QStringLiteral("bl:0x0, br: 10x0, tr: 10x4, tl: 0x4"));
    const QPointF *all = corners.allCorners();
    EXPECT_EQ(all[0], QPointF(0, 0));
    EXPECT_EQ(all[2], QPointF(10, 4));
    corners.sitOnInside();
    EXPECT_EQ(corners.topRight(), QPointF(9, 3));
    EXPECT_EQ(corners.bottomLeft(), QPointF(0, 0));
    EXPECT_EQ(corners.rightMid(), QPointF(9, 2));
}

TEST(CGCornersTest, ConvertedBetweenLayers)
{
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    LayerPtr root = Layer::layer();
    root->setFrame(QRectF(0, 0, 100, 100));
    LayerPtr child = Layer::layer();
    child->setFrame(QRectF(20, 30, 10, 4));
    root->addSublayer(child);
    plat::Transaction::commit();
    const auto corners = LayerAdditions::visibleCorners(*child);
    EXPECT_EQ(corners->bottomLeft(), QPointF(20, 30));
    EXPECT_EQ(corners->topRight(), QPointF(30, 34));
    const auto same = LayerAdditions::visibleCornersInCoordSystemOfLayer(*child, child.get());
    EXPECT_EQ(same->topRight(), QPointF(10, 4));
}

TEST(LayerAdditionsTest, SublayerSearchOrder)
{
    LayerPtr root = named(QStringLiteral("root"));
    LayerPtr first = named(QStringLiteral("first"));
    LayerPtr second = named(QStringLiteral("target"));
    LayerPtr grandchild = named(QStringLiteral("target"));
    LayerPtr unnamed = Layer::layer();
    root->addSublayer(unnamed);
    root->addSublayer(first);
    root->addSublayer(second);
    first->addSublayer(grandchild);
    EXPECT_EQ(LayerAdditions::sublayerWithName(*root, QStringLiteral("target")), second);
    // With recursion a match inside an earlier sibling's subtree wins.
    EXPECT_EQ(LayerAdditions::sublayerWithName(*root, QStringLiteral("target"), true), grandchild);
    EXPECT_EQ(LayerAdditions::sublayerWithName(*root, QStringLiteral("nobody"), true), nullptr);
    // A layer without a name never matches, not even an empty name.
    EXPECT_EQ(LayerAdditions::sublayerWithName(*root, QString()), nullptr);
    EXPECT_EQ(LayerNoAnimation::rootLayer(*grandchild), root);
    EXPECT_EQ(LayerNoAnimation::rootLayer(*root), root);
    EXPECT_EQ(LayerAdditions::safeSublayers(*root).size(), 3u);
}

TEST(LayerAdditionsTest, PolarShadowAndAnchorPosition)
{
    LayerPtr layer = Layer::layer();
    LayerNoAnimation::beginNoAnimation();
    layer->setShadowOffset(QSizeF(0, 0));
    LayerNoAnimation::endNoAnimation();
    LayerAdditions::setQlxShadowAbsolute(*layer, 0);
    EXPECT_NEAR(layer->shadowOffset().width(), 0.05, 1e-6);
    EXPECT_NEAR(layer->shadowOffset().height(), 0.0, 1e-6);
    EXPECT_NEAR(LayerAdditions::qlxShadowAngle(*layer), 0.0f, 1e-6);
    // Neither change animates.
    EXPECT_FALSE(layer->hasAnimations());
    LayerAdditions::setQlxShadowAbsolute(*layer, 10);
    LayerAdditions::setQlxShadowAngle(*layer, -90);
    EXPECT_NEAR(layer->shadowOffset().width(), 0.0, 1e-4);
    EXPECT_NEAR(layer->shadowOffset().height(), -10.0, 1e-4);
    EXPECT_NEAR(LayerAdditions::qlxShadowAbsolute(*layer), 10.0f, 1e-4);
    LayerAdditions::setQlxShadowColor(*layer, QColor(Qt::red));
    EXPECT_EQ(LayerAdditions::qlxShadowColor(*layer), QColor(Qt::red));
    EXPECT_FALSE(layer->hasAnimations() && layer->animationForKey(QStringLiteral("shadowOffset")));

    LayerNoAnimation::beginNoAnimation(*layer);
    layer->setBounds(QRectF(10, 0, 30, 20));
    layer->setAnchorPoint(QPointF(0.5, 0.25));
    LayerNoAnimation::endNoAnimation(*layer);
    EXPECT_EQ(LayerAdditions::anchorPosition(*layer), QPointF(20, 5));
}

TEST(LayerAdditionsTest, ConstraintShortcutsCountAndPlace)
{
    LayerNoAnimation::beginNoAnimation();
    LayerPtr super = Layer::layer();
    super->setFrame(QRectF(0, 0, 200, 100));
    super->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    LayerPtr layer = Layer::layer();
    layer->setFrame(QRectF(0, 0, 10, 10));
    super->addSublayer(layer);
    LayerConstraintsHelper::constrainToSuperlayerWithInset(*layer, 5);
    EXPECT_EQ(layer->constraints().size(), 4u);
    LayerConstraintsHelper::constrainToCenter(*layer);
    EXPECT_EQ(layer->constraints().size(), 6u);
    super->layoutIfNeeded();
    EXPECT_EQ(layer->frame(), QRectF(5, 5, 190, 90));
    // Replacing shortcuts start over.
    LayerConstraintsHelper::constrainToSameWidthHeightWithCenterAtVerticalOffset(*layer, 10, -20);
    EXPECT_EQ(layer->constraints().size(), 4u);
    super->layoutIfNeeded();
    EXPECT_EQ(layer->frame(), QRectF(-20, 10, 200, 100));
    // Fractions of the superlayer, and sibling references by name.
    LayerPtr sibling = named(QStringLiteral("sibling"));
    sibling->setFrame(QRectF(0, 0, 50, 50));
    super->addSublayer(sibling);
    layer->setConstraints({});
    LayerConstraintsHelper::setYPosition(*layer, 4, 0.25f, 0.5f);
    LayerConstraintsHelper::constrainAttribute(*layer, 0, 2, *sibling, 3);
    LayerConstraintsHelper::constraintAttributeToSupelayer(*layer, 99, 1); // not an attribute: ignored
    EXPECT_EQ(layer->constraints().size(), 3u);
    super->layoutIfNeeded();
    EXPECT_EQ(layer->frame(), QRectF(53, 25, 200, 50));
    LayerNoAnimation::endNoAnimation();
}

TEST(LayerAdditionsTest, NoAnimationTransactionsNest)
{
    LayerPtr layer = Layer::layer();
    plat::Transaction::flush();
    LayerNoAnimation::beginNoAnimation();
    LayerNoAnimation::beginNoAnimation();
    layer->setOpacity(0.3f);
    LayerNoAnimation::endNoAnimation();
    layer->setPosition(QPointF(4, 4));
    LayerNoAnimation::endNoAnimation();
    EXPECT_FALSE(layer->hasAnimations());
    EXPECT_EQ(plat::Transaction::explicitDepth(), 0);
    // Disabled bounds and position actions stay disabled in animated changes.
    LayerNoAnimation::disableAnimationsForBoundsAndPosition(*layer);
    plat::Transaction::begin();
    layer->setPosition(QPointF(8, 8));
    layer->setOpacity(0.9f);
    plat::Transaction::commit();
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("position")));
    EXPECT_TRUE(layer->animationForKey(QStringLiteral("opacity")));
    layer->removeAllAnimations();
    // Colours through the colour additions.
    LayerNoAnimation::beginNoAnimation();
    LayerColorExtras::setBorderNSColor(*layer, QColor::fromHsv(120, 255, 255), 2.5);
    LayerColorExtras::setBackgroundNSColor(*layer, QColor());
    LayerNoAnimation::endNoAnimation();
    EXPECT_EQ(layer->borderColor(), QColor(0, 255, 0));
    EXPECT_EQ(layer->borderWidth(), 2.5);
    EXPECT_EQ(layer->backgroundColor().alpha(), 0);
}

// Records which layers were asked, and takes the event when named so.
class Recording : public plat::Layer, public EventAwareLayer
{
public:
    Recording(QString tag, std::vector<QString> *log, bool take)
        : m_tag(std::move(tag))
        , m_log(log)
        , m_take(take)
    {}
    bool mouseDown(const QMouseEvent &) override
    {
        m_log->push_back(m_tag);
        return m_take;
    }
    bool mouseUp(const QMouseEvent &) override { return false; }
    bool mouseDragged(const QMouseEvent &) override { return false; }
    bool mouseMoved(const QMouseEvent &) override { return false; }

private:
    QString m_tag;
    std::vector<QString> *m_log;
    bool m_take;
};

TEST(LayerAdditionsTest, PropagationIsDepthFirstAndSkipsTheStart)
{
    std::vector<QString> log;
    auto start = std::make_shared<Recording>(QStringLiteral("start"), &log, true);
    auto a = std::make_shared<Recording>(QStringLiteral("a"), &log, false);
    auto a1 = std::make_shared<Recording>(QStringLiteral("a1"), &log, false);
    LayerPtr plain = Layer::layer();
    auto b = std::make_shared<Recording>(QStringLiteral("b"), &log, true);
    auto c = std::make_shared<Recording>(QStringLiteral("c"), &log, true);
    start->addSublayer(a);
    a->addSublayer(a1);
    start->addSublayer(plain);
    start->addSublayer(b);
    start->addSublayer(c);
    const QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    EXPECT_TRUE(LayerAdditions::propagateToLayer(*start, EventAwareLayer::mouseDownSelector(), event));
    EXPECT_EQ(log, (std::vector<QString> {QStringLiteral("a1"), QStringLiteral("a"), QStringLiteral("b")}));
    log.clear();
    EXPECT_FALSE(LayerAdditions::propagateToLayer(*a, EventAwareLayer::mouseDownSelector(), event));
    EXPECT_EQ(log, std::vector<QString> {QStringLiteral("a1")});
}

TEST(Layer3DTransformTest, ValuesRebuildTheTransform)
{
    using namespace Layer3DTransformAdditions;
    LayerNoAnimation::beginNoAnimation();
    LayerPtr layer = Layer::layer();
    EXPECT_EQ(transformScaleX(*layer), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(transformScaleY(*layer), 1.0f);
    EXPECT_EQ(transformProps(*layer), transformProps(*layer)); // one record per layer
    resetTransform(*layer);
    EXPECT_TRUE(layer->transform().fuzzyEquals(plat::Transform3D::makeScale(std::nextafter(1.0f, 2.0f), 1, 1), 1e-12));

    setTransformDegZRotation(*layer, 90);
    setTransformScaleX(*layer, 2);
    const plat::Transform3D expected = plat::Transform3D::makeScale(2, 1, 1).rotated(M_PI / 2, 0, 0, 1);
    EXPECT_TRUE(layer->transform().fuzzyEquals(expected, 1e-6));
    // The unit x vector is turned first, then scaled: (0, 1) stays length 1.
    EXPECT_NEAR(layer->transform().mapPoint(QPointF(1, 0)).y(), 1.0, 1e-6);

    setTransformDepth(*layer, 0.3f);
    EXPECT_FLOAT_EQ(transformProps(*layer)->depth(), -0.002f);
    EXPECT_NEAR(transformDepth(*layer), 0.3f, 1e-5);
    EXPECT_TRUE(std::isinf(transformDepth(*Layer::layer())));

    setupSublayerTransform(*layer, 0);
    EXPECT_DOUBLE_EQ(layer->sublayerTransform().m34(), -1.0 / 520.0);
    setupSublayerTransform(*layer, 1000);
    EXPECT_DOUBLE_EQ(layer->sublayerTransform().m34(), -0.001);
    plat::Transform3D identityButPerspective = layer->sublayerTransform();
    identityButPerspective.setM34(0);
    EXPECT_TRUE(identityButPerspective.isIdentity());
    removeSublayerTransform(*layer);
    EXPECT_TRUE(layer->sublayerTransform().isIdentity());

    setAnchorPointy(*layer, 0.25f);
    EXPECT_EQ(layer->anchorPoint(), QPointF(0.5, 0.25));
    EXPECT_EQ(anchorPointy(*layer), 0.25f);
    setScalez(*layer, 3);
    setScale(*layer, 2);
    EXPECT_EQ(scalez(*layer), 3.0);
    EXPECT_EQ(scale(*layer), 2.0);
    setContentShadow(*layer, true);
    EXPECT_EQ(layer->shadowOpacity(), 0.7f);
    EXPECT_EQ(layer->shadowRadius(), 10.0);
    setContentShadow(*layer, false);
    EXPECT_EQ(layer->shadowRadius(), 0.0);
    EXPECT_EQ(layer->shadowOpacity(), 0.7f);
    LayerNoAnimation::endNoAnimation();
    // The property-style setters never animate, even in an animated transaction.
    plat::Transaction::begin();
    setRotation(*layer, 45);
    plat::Transaction::commit();
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("transform")));
    EXPECT_EQ(rotation(*layer), 45.0f);
}

TEST(CALayerWithEventsTest, ToolTipsFromEventSublayers)
{
    LayerNoAnimation::beginNoAnimation();
    auto parent = CALayerWithEvents::layer();
    parent->setFrame(QRectF(0, 0, 100, 100));
    parent->setTooltip(QStringLiteral("parent"));
    auto silent = CALayerWithEvents::layer();
    silent->setFrame(QRectF(0, 0, 50, 50));
    auto talking = CALayerWithEvents::layer();
    talking->setFrame(QRectF(50, 50, 50, 50));
    talking->setTooltip(QStringLiteral("talking"));
    LayerPtr plain = Layer::layer();
    plain->setFrame(QRectF(0, 50, 50, 50));
    parent->addSublayer(silent);
    parent->addSublayer(talking);
    parent->addSublayer(plain);
    LayerNoAnimation::endNoAnimation();
    EXPECT_TRUE(parent->toolTipForPoint(QPointF(10, 10)).isNull()); // matching, without a tool tip
    EXPECT_EQ(parent->toolTipForPoint(QPointF(60, 60)), QStringLiteral("talking"));
    EXPECT_EQ(parent->toolTipForPoint(QPointF(10, 60)), QStringLiteral("parent")); // plain layers do not count
    EXPECT_EQ(parent->toolTipForPoint(QPointF(100, 100)), QStringLiteral("parent"));
}

TEST(CALayerWithEventsTest, MouseLocationNeedsAHostingWidget)
{
    VK_REQUIRE_DISPLAY();
    LayerNoAnimation::beginNoAnimation();
    auto root = CALayerWithEvents::layer();
    auto child = CALayerWithEvents::layer();
    child->setFrame(QRectF(10, 10, 30, 30));
    child->setMasksToBounds(true);
    auto inner = CALayerWithEvents::layer();
    inner->setFrame(QRectF(20, 20, 30, 30)); // half outside child
    root->addSublayer(child);
    child->addSublayer(inner);
    LayerNoAnimation::endNoAnimation();
    const QMouseEvent event(QEvent::MouseButtonPress, QPointF(15, 85), QPointF(15, 85), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    try {
        child->mouseLocationInLayerCoords(event);
        ADD_FAILURE() << "no exception without a host";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NoView"));
        EXPECT_EQ(e.reason(),
                  QStringLiteral("Can't find the location of the mouse - the layer is not hosted in a view"));
    }
    plat::LayerHostWidget host;
    host.resize(100, 100);
    host.setRootLayer(root);
    // Widget (15, 85) is tree point (15, 15), child point (5, 5).
    EXPECT_EQ(child->mouseLocationInLayerCoords(event), QPointF(5, 5));
    EXPECT_TRUE(child->eventWithinLayerFrame(event));
    // (45, 55) in the widget: inside inner's bounds but clipped away by child.
    const QMouseEvent outside(QEvent::MouseMove, QPointF(45, 55), QPointF(45, 55), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
    EXPECT_FALSE(inner->eventWithinLayerFrame(outside));
}

TEST(QLXTextLayerTest, BadgeFadesAndFitsItsText)
{
    auto badge = QLXTextLayer::layer();
    EXPECT_EQ(badge->opacity(), 0.0f);
    ASSERT_TRUE(badge->animationForKey(QStringLiteral("opacity")));
    EXPECT_NEAR(badge->animationForKey(QStringLiteral("opacity"))->duration(), 2.0, 1e-9);
    EXPECT_NEAR(badge->backgroundColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(badge->cornerRadius(), 5.0);
    EXPECT_EQ(badge->fontSize(), 18.0);
    EXPECT_EQ(badge->textLayer()->foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(badge->textLayer()->constraints().size(), 4u);
    EXPECT_EQ(badge->constraints().size(), 2u);

    QFont font;
    font.setPointSizeF(30);
    badge->setTextAndWidth(QStringLiteral("Recording"), font);
    EXPECT_NEAR(badge->bounds().width(), QFontMetricsF(font).horizontalAdvance(QStringLiteral("Recording")), 1e-6);
    EXPECT_EQ(badge->string(), QStringLiteral("Recording"));
    EXPECT_EQ(badge->opacity(), 1.0f);
    EXPECT_NEAR(badge->animationForKey(QStringLiteral("opacity"))->duration(), 0.25, 1e-9);
    badge->setContentsScale(2.0);
    EXPECT_EQ(badge->textLayer()->contentsScale(), 2.0);
    EXPECT_TRUE(badge->layerShouldInheritContentsScale(*badge, 3.0, nullptr));
}

TEST(QLXTextLayerTest, ZeroTimesShowAndHideAtOnce)
{
    auto badge = QLXTextLayer::layer();
    const struct
    {
        const char *what;
        std::function<void()> change;
        float expected;
    } cases[] = {
        {"showInTime 0", [&] { badge->showInTime(0); }, 1.0f},
        {"hideInTime 0", [&] { badge->hideInTime(0); }, 0.0f},
        {"noAnimationPlease",
         [&] {
             LayerNoAnimation::noAnimationPlease(*badge);
             badge->setOpacity(0.7f);
             LayerNoAnimation::endNoAnimation(*badge);
         },
         0.7f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(badge->opacity(), c.expected);
        EXPECT_FALSE(badge->animationForKey(QStringLiteral("opacity")));
        EXPECT_NEAR(badge->presentationLayer()->opacity(), c.expected, 1e-6);
    }
    EXPECT_EQ(plat::Transaction::explicitDepth(), 0);
}

TEST(LayerAdditionsTest, LayerImagesAndFittedFonts)
{
    LayerNoAnimation::beginNoAnimation();
    LayerPtr layer = Layer::layer();
    layer->setFrame(QRectF(0, 0, 40, 20));
    layer->setBackgroundColor(Qt::blue);
    layer->setContentsScale(2.0);
    LayerNoAnimation::endNoAnimation();
    const QImage image = LayerAdditions::cgImageRef(*layer);
    EXPECT_EQ(image.size(), QSize(80, 40));
    EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::blue));
    EXPECT_TRUE(LayerAdditions::cgImageRef(*Layer::layer()).isNull());

    LayerNoAnimation::beginNoAnimation();
    layer->setBounds(QRectF(0, 0, 300, 60));
    LayerNoAnimation::endNoAnimation();
    const FontSizingInfo sizing = LayerAdditions::fontSizingInfoFor(*layer, QStringLiteral("3"));
    EXPECT_GT(sizing.fontHeight(), 5.0f);
    EXPECT_LE(sizing.textSize().height(), 60.0);
    const QVariantMap attributes = LayerAdditions::fontAttributesToFit(*layer, QStringLiteral("3"), true);
    EXPECT_EQ(attributes.value(LayerAdditions::kFontAttributeName).value<QFont>().pointSizeF(), sizing.fontHeight());
    EXPECT_EQ(attributes.value(LayerAdditions::kForegroundColorAttributeName).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(attributes.value(LayerAdditions::kShadowAttributeName).toMap().value(LayerAdditions::kShadowOffsetKey),
              QVariant(QSizeF(0, -10)));
    EXPECT_FALSE(LayerAdditions::fontAttributesToFit(*layer, QStringLiteral("3"))
                     .contains(LayerAdditions::kShadowAttributeName));
    LayerAdditions::setOpacityAsNSNumber(*layer, QVariant(0.25));
    LayerAdditions::setOpacityAsNSNumber(*layer, QVariant(QStringLiteral("x")));
    EXPECT_EQ(layer->opacity(), 0.25f);
}

} // namespace
