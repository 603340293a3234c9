// Hit testing passes over subtrees whose areas miss the point: whatever
// changes (moves, sizes, transforms, hiding, sublayers added and removed,
// layers reaching outside their superlayer, classes that hit outside their
// bounds), the layer found must be the one under the point.
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/Transaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using plat::Layer;
using plat::LayerPtr;

namespace {

// Hits a disc around its bounds' centre of twice the bounds' size.
class WideHitLayer : public Layer
{
public:
    bool containsPoint(const QPointF &p) const override
    {
        const QRectF b = bounds();
        const QPointF d = p - b.center();
        return std::hypot(d.x(), d.y()) <= b.width();
    }
};

LayerPtr namedHitLayer(const QString &name, const QRectF &frame)
{
    LayerPtr layer = Layer::layer();
    layer->setName(name);
    layer->setFrame(frame);
    return layer;
}

QString hitName(const LayerPtr &root, const QPointF &point)
{
    const LayerPtr hit = root->hitTest(point);
    return hit ? hit->name() : QStringLiteral("(none)");
}

} // namespace

TEST(LayerHitIndexTest, HitsFollowEveryChange)
{
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    const LayerPtr root = namedHitLayer(QStringLiteral("root"), QRectF(0, 0, 400, 200));
    const LayerPtr row = namedHitLayer(QStringLiteral("row"), QRectF(0, 0, 400, 50));
    root->addSublayer(row);
    std::vector<LayerPtr> tiles;
    for (int i = 0; i < 10; ++i) {
        tiles.push_back(namedHitLayer(QStringLiteral("tile%1").arg(i), QRectF(i * 40 + 2, 2, 30, 30)));
        row->addSublayer(tiles.back());
    }
    plat::Transaction::commit();

    struct Step
    {
        const char *name;
        std::function<void()> change;
        QPointF point;
        QString expected;
    };
    const Step steps[] = {
        {"a tile", [] {}, QPointF(45, 10), QStringLiteral("tile1")},
        {"a gap", [] {}, QPointF(38, 10), QStringLiteral("row")},
        {"moved into the gap", [&] { tiles[0]->setPosition(QPointF(38, 17)); }, QPointF(38, 10),
         QStringLiteral("tile0")},
        {"not where it was", [] {}, QPointF(5, 10), QStringLiteral("row")},
        {"outside its superlayer", [&] { tiles[2]->setPosition(QPointF(95, 150)); }, QPointF(95, 150),
         QStringLiteral("tile2")},
        {"grown", [&] { tiles[3]->setBounds(QRectF(0, 0, 30, 120)); }, QPointF(137, 70), QStringLiteral("tile3")},
        {"hidden", [&] { tiles[4]->setHidden(true); }, QPointF(175, 10), QStringLiteral("row")},
        {"shown", [&] { tiles[4]->setHidden(false); }, QPointF(175, 10), QStringLiteral("tile4")},
        {"superlayer shifted", [&] { row->setSublayerTransform(plat::Transform3D::makeTranslation(0, 100, 0)); },
         QPointF(45, 110), QStringLiteral("tile1")},
        {"sublayer transform undone", [&] { row->setSublayerTransform(plat::Transform3D()); }, QPointF(45, 110),
         QStringLiteral("root")},
        {"scaled", [&] { tiles[5]->setTransform(plat::Transform3D::makeScale(2, 2, 1)); }, QPointF(230, 40),
         QStringLiteral("tile5")},
        {"added", [&] { row->addSublayer(namedHitLayer(QStringLiteral("late"), QRectF(300, 160, 20, 20))); },
         QPointF(310, 170), QStringLiteral("late")},
        {"removed", [&] { tiles[6]->removeFromSuperlayer(); }, QPointF(255, 10), QStringLiteral("row")},
        {"clipped", [&] { row->setMasksToBounds(true); }, QPointF(95, 150), QStringLiteral("root")},
        {"in front",
         [&] {
             tiles[7]->setZPosition(-1);
             tiles[8]->setFrame(QRectF(270, 2, 60, 30));
         },
         QPointF(290, 10), QStringLiteral("tile8")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        step.change();
        plat::Transaction::commit();
        EXPECT_EQ(hitName(root, step.point), step.expected);
    }
}

TEST(LayerHitIndexTest, LayersThatHitOutsideTheirBoundsAreStillFound)
{
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    const LayerPtr root = namedHitLayer(QStringLiteral("root"), QRectF(0, 0, 400, 200));
    const LayerPtr group = namedHitLayer(QStringLiteral("group"), QRectF(0, 0, 100, 100));
    auto wide = std::make_shared<WideHitLayer>();
    wide->setName(QStringLiteral("wide"));
    wide->setFrame(QRectF(40, 40, 20, 20));
    group->addSublayer(wide);
    root->addSublayer(group);
    plat::Transaction::commit();
    // Outside the wide layer's bounds, inside its disc.
    EXPECT_EQ(hitName(root, QPointF(50, 68)), QStringLiteral("wide"));
    EXPECT_EQ(hitName(root, QPointF(50, 110)), QStringLiteral("root"));
}
