// Geometry of the layer tree: frames, transforms, constraint layout, hit
// testing and point conversion, all in the tree's y-up coordinates.
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayoutManager.h"
#include "Platform/Layers/LayoutConstraint.h"
#include "Platform/Layers/Transaction.h"
#include "Platform/Layers/Transform3D.h"
#include "Platform/Layers/TransformComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

using plat::ConstraintLayoutManager;
using plat::Layer;
using plat::LayerPtr;
using plat::LayoutConstraint;
using plat::Transform3D;

namespace {

constexpr double kPi = std::numbers::pi;

void expectPoint(const QPointF &actual, const QPointF &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
}

void expectRect(const QRectF &actual, const QRectF &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << "height";
}

// Changes made in these tests never animate.
class LayerGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
    }
    void TearDown() override { plat::Transaction::commit(); }

    static LayerPtr layerWithFrame(const QRectF &frame, const QString &name = {})
    {
        LayerPtr layer = Layer::layer();
        layer->setFrame(frame);
        layer->setName(name);
        return layer;
    }
};

TEST_F(LayerGeometryTest, FrameFollowsBoundsPositionAnchorAndTransform)
{
    struct Case
    {
        const char *what;
        QRectF bounds;
        QPointF position;
        QPointF anchor;
        Transform3D transform;
        QRectF frame;
    };
    const Case cases[] = {
        {"centre anchor", {0, 0, 100, 50}, {60, 40}, {0.5, 0.5}, {}, {10, 15, 100, 50}},
        {"origin anchor", {0, 0, 100, 50}, {60, 40}, {0, 0}, {}, {60, 40, 100, 50}},
        {"top-right anchor", {0, 0, 100, 50}, {60, 40}, {1, 1}, {}, {-40, -10, 100, 50}},
        {"bounds origin ignored", {30, 30, 100, 50}, {60, 40}, {0.5, 0.5}, {}, {10, 15, 100, 50}},
        {"scaled about the anchor",
         {0, 0, 100, 50},
         {60, 40},
         {0.5, 0.5},
         Transform3D::makeScale(2, 2, 1),
         {-40, -10, 200, 100}},
        {"quarter turn",
         {0, 0, 100, 50},
         {60, 40},
         {0.5, 0.5},
         Transform3D::makeRotation(kPi / 2, 0, 0, 1),
         {35, -10, 50, 100}},
        {"translated", {0, 0, 10, 10}, {5, 5}, {0.5, 0.5}, Transform3D::makeTranslation(7, -3, 0), {7, -3, 10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayerPtr layer = Layer::layer();
        layer->setBounds(c.bounds);
        layer->setAnchorPoint(c.anchor);
        layer->setPosition(c.position);
        layer->setTransform(c.transform);
        expectRect(layer->frame(), c.frame);
    }
}

TEST_F(LayerGeometryTest, SetFrameKeepsAnchorAndBoundsOrigin)
{
    LayerPtr layer = Layer::layer();
    layer->setBounds(QRectF(5, 6, 1, 1));
    layer->setAnchorPoint(QPointF(0, 1));
    layer->setFrame(QRectF(10, 20, 30, 40));
    expectPoint(layer->position(), QPointF(10, 60));
    expectRect(layer->bounds(), QRectF(5, 6, 30, 40));
    expectRect(layer->frame(), QRectF(10, 20, 30, 40));
}

TEST_F(LayerGeometryTest, TreeOperationsKeepOneSuperlayer)
{
    LayerPtr a = Layer::layer(), b = Layer::layer(), c = Layer::layer(), d = Layer::layer();
    a->addSublayer(b);
    a->addSublayer(c);
    a->insertSublayerBelow(d, c.get());
    ASSERT_EQ(a->sublayers(), (std::vector<LayerPtr> {b, d, c}));
    // Moving a layer into another superlayer takes it out of the first.
    c->addSublayer(b);
    EXPECT_EQ(a->sublayers(), (std::vector<LayerPtr> {d, c}));
    EXPECT_EQ(b->superlayer(), c);
    EXPECT_TRUE(b->isDescendantOf(*a));
    EXPECT_EQ(b->rootLayer(), a);
    // A layer never becomes its own ancestor.
    b->addSublayer(a);
    EXPECT_EQ(a->superlayer(), nullptr);
    EXPECT_TRUE(a->replaceSublayer(d.get(), b));
    EXPECT_EQ(a->sublayers(), (std::vector<LayerPtr> {b, c}));
    EXPECT_FALSE(a->replaceSublayer(d.get(), b));
    b->removeFromSuperlayer();
    EXPECT_EQ(b->superlayer(), nullptr);
    EXPECT_EQ(a->sublayers(), (std::vector<LayerPtr> {c}));
}

TEST_F(LayerGeometryTest, ConstraintLayoutPlacesSublayersByTable)
{
    using A = LayoutConstraint::Attribute;
    struct Case
    {
        const char *what;
        std::vector<LayoutConstraint> constraints;
        QRectF frame;
    };
    const QString super = LayoutConstraint::kSuperlayerName;
    // Superlayer bounds (0, 0, 200, 100); the sublayer starts at (0, 0, 20, 10).
    const Case cases[] = {
        {"fill with inset 5",
         {LayoutConstraint::constraint(A::MinY, super, A::MinY, 5),
          LayoutConstraint::constraint(A::MinX, super, A::MinX, 5),
          LayoutConstraint::constraint(A::Width, super, A::Width, -10),
          LayoutConstraint::constraint(A::Height, super, A::Height, -10)},
         {5, 5, 190, 90}},
        {"centred",
         {LayoutConstraint::constraint(A::MidX, super, A::MidX), LayoutConstraint::constraint(A::MidY, super, A::MidY)},
         {90, 45, 20, 10}},
        {"min and max",
         {LayoutConstraint::constraint(A::MinX, super, A::MinX, 10),
          LayoutConstraint::constraint(A::MaxX, super, A::MaxX, -30)},
         {10, 0, 160, 10}},
        {"max y 20 below the top", {LayoutConstraint::constraint(A::MaxY, super, A::MaxY, -20)}, {0, 70, 20, 10}},
        {"half the height", {LayoutConstraint(A::Height, super, A::Height, 0.5, 0)}, {0, -20, 20, 50}},
        {"min and mid",
         {LayoutConstraint::constraint(A::MinX, super, A::MinX, 10),
          LayoutConstraint::constraint(A::MidX, super, A::MidX)},
         {10, 0, 180, 10}},
        {"unknown source ignored",
         {LayoutConstraint::constraint(A::MinX, QStringLiteral("nobody"), A::MinX, 10)},
         {0, 0, 20, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayerPtr superlayer = layerWithFrame(QRectF(0, 0, 200, 100));
        superlayer->setLayoutManager(ConstraintLayoutManager::layoutManager());
        LayerPtr sublayer = layerWithFrame(QRectF(0, 0, 20, 10));
        superlayer->addSublayer(sublayer);
        sublayer->setConstraints(c.constraints);
        superlayer->layoutIfNeeded();
        expectRect(sublayer->frame(), c.frame);
    }
}

TEST_F(LayerGeometryTest, ConstraintsFollowSiblingsAndSuperlayerResizes)
{
    using A = LayoutConstraint::Attribute;
    const QString super = LayoutConstraint::kSuperlayerName;
    LayerPtr root = layerWithFrame(QRectF(0, 0, 300, 200));
    root->setLayoutManager(ConstraintLayoutManager::layoutManager());
    // Added first but placed after the sibling it refers to.
    LayerPtr label = layerWithFrame(QRectF(0, 0, 50, 20), QStringLiteral("label"));
    LayerPtr box = layerWithFrame(QRectF(0, 0, 100, 40), QStringLiteral("box"));
    root->addSublayer(label);
    root->addSublayer(box);
    box->setConstraints({LayoutConstraint::constraint(A::MaxX, super, A::MaxX, -10),
                         LayoutConstraint::constraint(A::MinY, super, A::MinY, 10)});
    label->setConstraints({LayoutConstraint::constraint(A::MaxX, QStringLiteral("box"), A::MinX, -5),
                           LayoutConstraint::constraint(A::MidY, QStringLiteral("box"), A::MidY)});
    root->layoutIfNeeded();
    expectRect(box->frame(), QRectF(190, 10, 100, 40));
    expectRect(label->frame(), QRectF(135, 20, 50, 20));

    root->setBounds(QRectF(0, 0, 400, 200));
    EXPECT_TRUE(root->needsLayout());
    root->layoutIfNeeded();
    expectRect(box->frame(), QRectF(290, 10, 100, 40));
    expectRect(label->frame(), QRectF(235, 20, 50, 20));
}

// A layout pass reads each layer's sublayer list as it stands; a sublayer
// whose own layout changes its superlayer's list (one sibling taken out,
// another put in) leaves every sublayer still there laid out, and none twice.
TEST_F(LayerGeometryTest, ALayoutThatChangesItsSiblingsLeavesNoSublayerUnlaidOut)
{
    struct Recorder final : plat::LayoutManager
    {
        std::function<void(Layer &)> during;
        std::map<QString, int> laidOut;
        void layoutSublayersOfLayer(Layer &layer) override
        {
            ++laidOut[layer.name()];
            if (during)
                during(layer);
        }
    };
    struct Case
    {
        const char *name;
        int changingAt; // which of a, b, c, d changes the list
    };
    const Case cases[] = {{"the first changes it", 0}, {"a middle one", 1}, {"the last", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder>();
        LayerPtr root = layerWithFrame(QRectF(0, 0, 100, 100), QStringLiteral("root"));
        std::vector<LayerPtr> layers;
        for (const char *name : {"a", "b", "c", "d"}) {
            LayerPtr layer = layerWithFrame(QRectF(0, 0, 10, 10), QString::fromLatin1(name));
            layer->setLayoutManager(recorder);
            root->addSublayer(layer);
            layers.push_back(layer);
        }
        // Taken out: the sibling after the changing one (or before the last).
        const std::size_t removed = c.changingAt == 3 ? 2 : std::size_t(c.changingAt) + 1;
        const QString changing = layers[std::size_t(c.changingAt)]->name();
        recorder->during = [&, removed](Layer &layer) {
            if (layer.name() != changing)
                return;
            std::weak_ptr<Layer> gone = layers[removed];
            layers[removed]->removeFromSuperlayer();
            layers[removed].reset();
            EXPECT_TRUE(gone.expired());
            LayerPtr added = layerWithFrame(QRectF(0, 0, 10, 10), QStringLiteral("e"));
            added->setLayoutManager(recorder);
            root->insertSublayer(added, 0);
        };
        root->layoutIfNeeded();
        recorder->during = nullptr;
        std::map<QString, int> expected;
        for (const LayerPtr &sublayer : root->sublayers()) {
            EXPECT_FALSE(sublayer->needsLayout()) << sublayer->name().toStdString();
            expected[sublayer->name()] = 1;
        }
        // The one taken out was laid out only if its turn came first.
        if (removed < std::size_t(c.changingAt))
            expected[QString::fromLatin1("abcd").mid(qsizetype(removed), 1)] = 1;
        EXPECT_EQ(recorder->laidOut, expected);
    }
}

TEST_F(LayerGeometryTest, HitTestFindsTheFrontmostDeepestLayer)
{
    LayerPtr root = layerWithFrame(QRectF(0, 0, 100, 100), QStringLiteral("root"));
    LayerPtr back = layerWithFrame(QRectF(10, 10, 50, 50), QStringLiteral("back"));
    LayerPtr front = layerWithFrame(QRectF(40, 40, 50, 50), QStringLiteral("front"));
    LayerPtr child = layerWithFrame(QRectF(0, 0, 10, 10), QStringLiteral("child"));
    // Covers 40..100 of the root, but back shows it only up to 60.
    LayerPtr clipped = layerWithFrame(QRectF(30, 30, 60, 60), QStringLiteral("clipped"));
    root->addSublayer(back);
    root->addSublayer(front);
    front->addSublayer(child);
    back->addSublayer(clipped);
    back->setMasksToBounds(true);
    struct Case
    {
        QPointF point;
        const char *name;
    };
    const Case cases[] = {
        {{5, 5}, "root"},       {{20, 20}, "back"},   {{45, 45}, "child"}, // frontmost and deepest
        {{55, 55}, "front"}, // the later sibling wins the overlap
        {{95, 95}, "root"}, // only the clipped-away part of "clipped" is here
        {{99.5, 99.5}, "root"}, {{100, 50}, nullptr}, // maximum edges are outside
        {{-1, 50}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        LayerPtr hit = root->hitTest(c.point);
        if (!c.name) {
            EXPECT_EQ(hit, nullptr);
            continue;
        }
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->name(), QString::fromLatin1(c.name));
    }
    // Raising back above front by zPosition makes it win the overlap.
    back->setZPosition(1);
    EXPECT_EQ(root->hitTest(QPointF(55, 55))->name(), QStringLiteral("clipped"));
    back->setHidden(true);
    EXPECT_EQ(root->hitTest(QPointF(55, 55))->name(), QStringLiteral("front"));
}

TEST_F(LayerGeometryTest, PointConversionBetweenLayers)
{
    LayerPtr root = layerWithFrame(QRectF(0, 0, 200, 200));
    LayerPtr a = layerWithFrame(QRectF(50, 50, 100, 100));
    LayerPtr b = layerWithFrame(QRectF(10, 20, 40, 40));
    LayerPtr rotated = layerWithFrame(QRectF(0, 0, 20, 10));
    root->addSublayer(a);
    a->addSublayer(b);
    a->addSublayer(rotated);
    rotated->setTransform(Transform3D::makeRotation(kPi / 2, 0, 0, 1));
    struct Case
    {
        const char *what;
        Layer *to;
        Layer *from;
        QPointF point;
        QPointF expected;
    };
    const Case cases[] = {
        {"root to a", a.get(), root.get(), {60, 70}, {10, 20}},
        {"a to root", root.get(), a.get(), {10, 20}, {60, 70}},
        {"b to root", root.get(), b.get(), {0, 0}, {60, 70}},
        {"root to b", b.get(), root.get(), {100, 110}, {40, 40}},
        {"b to a", a.get(), b.get(), {5, 5}, {15, 25}},
        {"null means the root's space", b.get(), nullptr, {60, 70}, {0, 0}},
        // rotated: bounds 20x10, anchor centre at (10, 5) in a; a quarter turn
        // takes its bounds point (20, 5) (right middle) to (10, 15).
        {"rotated to a", a.get(), rotated.get(), {20, 5}, {10, 15}},
        {"a to rotated", rotated.get(), a.get(), {10, 15}, {20, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectPoint(c.to->convertPointFromLayer(c.point, c.from), c.expected);
    }
    expectPoint(b->convertPointToLayer(QPointF(0, 0), root.get()), QPointF(60, 70));
    expectRect(b->convertRectToLayer(QRectF(0, 0, 40, 40), root.get()), QRectF(60, 70, 40, 40));
    expectRect(a->convertRectFromLayer(QRectF(0, 0, 20, 10), rotated.get()), QRectF(5, -5, 10, 20));
}

TEST_F(LayerGeometryTest, GeometryFlippedTurnsTheSublayerSpace)
{
    LayerPtr root = layerWithFrame(QRectF(0, 0, 100, 100));
    LayerPtr flipped = layerWithFrame(QRectF(0, 0, 100, 100));
    LayerPtr child = layerWithFrame(QRectF(0, 0, 10, 10), QStringLiteral("child"));
    root->addSublayer(flipped);
    flipped->addSublayer(child);
    flipped->setGeometryFlipped(true);
    // The child's origin is at the top of its flipped superlayer.
    expectPoint(root->convertPointFromLayer(QPointF(0, 0), child.get()), QPointF(0, 100));
    EXPECT_EQ(root->hitTest(QPointF(5, 95))->name(), QStringLiteral("child"));
    EXPECT_NE(root->hitTest(QPointF(5, 5))->name(), QStringLiteral("child"));
}

TEST_F(LayerGeometryTest, SublayerPerspectiveEnlargesNearerParts)
{
    LayerPtr root = layerWithFrame(QRectF(0, 0, 200, 200));
    LayerPtr card = layerWithFrame(QRectF(50, 50, 100, 100));
    root->addSublayer(card);
    Transform3D perspective;
    perspective.setM34(-1.0 / 500);
    root->setSublayerTransform(perspective);
    // A positive turn about y takes +x away from the eye (towards -z) and
    // brings the left edge nearer.
    card->setTransform(Transform3D::makeRotation(kPi / 4, 0, 1, 0));
    const QPointF rightTop = root->convertPointFromLayer(QPointF(100, 100), card.get());
    const QPointF leftTop = root->convertPointFromLayer(QPointF(0, 100), card.get());
    const QPointF rightBottom = root->convertPointFromLayer(QPointF(100, 0), card.get());
    const QPointF leftBottom = root->convertPointFromLayer(QPointF(0, 0), card.get());
    const double rightEdge = rightTop.y() - rightBottom.y();
    const double leftEdge = leftTop.y() - leftBottom.y();
    EXPECT_LT(rightEdge, 100.0);
    EXPECT_GT(leftEdge, 100.0);
    // And points convert back through the projection.
    expectPoint(card->convertPointFromLayer(rightTop, root.get()), QPointF(100, 100), 1e-6);
}

TEST(Transform3DTest, BuildersApplyTheNewStepFirst)
{
    struct Case
    {
        const char *what;
        Transform3D transform;
        QPointF in;
        QPointF out;
    };
    const Case cases[] = {
        {"scale then translate", Transform3D::makeTranslation(10, 0, 0).scaled(2, 2, 1), {1, 1}, {12, 2}},
        {"translate then scale", Transform3D::makeScale(2, 2, 1).translated(10, 0, 0), {1, 1}, {22, 2}},
        {"quarter turn counterclockwise", Transform3D::makeRotation(kPi / 2, 0, 0, 1), {1, 0}, {0, 1}},
        {"rotation about x folds y", Transform3D::makeRotation(kPi / 3, 1, 0, 0), {0, 1}, {0, 0.5}},
        {"zero axis is the identity", Transform3D::makeRotation(1.0, 0, 0, 0), {3, 4}, {3, 4}},
        {"concat applies left first",
         Transform3D::makeScale(3, 3, 1).concat(Transform3D::makeTranslation(1, 1, 0)),
         {1, 1},
         {4, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectPoint(c.transform.mapPoint(c.in), c.out, 1e-9);
    }
}

TEST(Transform3DTest, InverseAndPerspective)
{
    const Transform3D t = Transform3D::makeRotation(0.7, 1, 2, 3).scaled(2, 3, 4).translated(5, 6, 7);
    bool invertible = false;
    const Transform3D inverse = t.inverted(&invertible);
    ASSERT_TRUE(invertible);
    EXPECT_TRUE((t * inverse).fuzzyEquals(Transform3D(), 1e-9));
    Transform3D singular = Transform3D::makeScale(0, 1, 1);
    singular.inverted(&invertible);
    EXPECT_FALSE(invertible);

    Transform3D p;
    p.setM34(-0.002);
    // A point 100 towards the eye grows by 1 / (1 - 100 * 0.002).
    const Transform3D nearer = Transform3D::makeTranslation(0, 0, 100) * p;
    expectPoint(nearer.mapPoint(QPointF(10, 0)), QPointF(12.5, 0), 1e-9);
    // Behind the eye.
    bool inFront = true;
    (Transform3D::makeTranslation(0, 0, 600) * p).mapPoint(QPointF(1, 1), &inFront);
    EXPECT_FALSE(inFront);
}

TEST(Transform3DTest, ComponentsSplitAndRebuildTransforms)
{
    struct Case
    {
        double sx, sy, sz, rx, ry, rz, tx, ty, tz;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 0, 0},
        {2, 3, 1, 0, 0, 0.5, 10, -4, 0},
        {1.1, 1.1, 1.1, 0.3, -0.2, 1.0, 1, 2, 3},
        {0.5, 2, 1, 0, 0.4, 0, 0, 25, 0},
    };
    for (const Case &c : cases) {
        plat::TransformComponents parts;
        parts.scaleX = c.sx;
        parts.scaleY = c.sy;
        parts.scaleZ = c.sz;
        parts.rotationX = c.rx;
        parts.rotationY = c.ry;
        parts.rotationZ = c.rz;
        parts.translationX = c.tx;
        parts.translationY = c.ty;
        parts.translationZ = c.tz;
        const plat::TransformComponents again = plat::TransformComponents::decompose(parts.compose());
        EXPECT_NEAR(again.scaleX, c.sx, 1e-9);
        EXPECT_NEAR(again.scaleY, c.sy, 1e-9);
        EXPECT_NEAR(again.rotationX, c.rx, 1e-9);
        EXPECT_NEAR(again.rotationY, c.ry, 1e-9);
        EXPECT_NEAR(again.rotationZ, c.rz, 1e-9);
        EXPECT_NEAR(again.translationY, c.ty, 1e-9);
    }
}

TEST_F(LayerGeometryTest, KeyPathsReachPartsOfValues)
{
    LayerPtr layer = Layer::layer();
    layer->setTransform(Transform3D::makeTranslation(0, 25, 0));
    EXPECT_TRUE(layer->setValueForKeyPath(QStringLiteral("transform.scale"), 2.0));
    expectPoint(layer->transform().mapPoint(QPointF(1, 1)), QPointF(2, 27));
    EXPECT_DOUBLE_EQ(layer->valueForKeyPath(QStringLiteral("transform.translation.y")).toDouble(), 25.0);
    EXPECT_TRUE(layer->setValueForKeyPath(QStringLiteral("position.x"), 7.0));
    EXPECT_TRUE(layer->setValueForKeyPath(QStringLiteral("bounds.size.width"), 30.0));
    EXPECT_EQ(layer->position(), QPointF(7, 0));
    EXPECT_EQ(layer->bounds().width(), 30.0);
    EXPECT_DOUBLE_EQ(layer->valueForKeyPath(QStringLiteral("bounds.size.width")).toDouble(), 30.0);
    // Wrong kinds and unknown names are refused and change nothing.
    EXPECT_FALSE(layer->setValueForKeyPath(QStringLiteral("position.z"), 1.0));
    EXPECT_FALSE(layer->setValueForKey(QStringLiteral("opacity"), QStringLiteral("half")));
    EXPECT_FALSE(layer->setValueForKey(QStringLiteral("noSuchKey"), 1));
    EXPECT_FALSE(layer->valueForKeyPath(QStringLiteral("transform.shear")).isValid());
    EXPECT_EQ(layer->opacity(), 1.0f);
}

} // namespace
