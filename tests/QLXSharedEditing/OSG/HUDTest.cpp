// The scene's overlay camera and its alignment grid, traversed without
// drawing: the spacing's floor, the lines' arithmetic against the main
// camera, the centre marker, and the fade that ends a hide.
#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <osg/Geometry>
#include <osg/Viewport>
#include <osgUtil/UpdateVisitor>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A 400 x 300 main camera that shows the world origin at (100.3, 50) from
// the top left, 250 world units being `pixelsPer250` pixels along x.
osg::ref_ptr<osg::Camera> hudTestCamera(double pixelsPer250)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewport(0, 0, 400, 300);
    const double width = 250.0 * 400.0 / pixelsPer250;
    const double left = -100.3 / 400.0 * width;
    camera->setProjectionMatrixAsOrtho(left, left + width, -250, 50, -1, 1);
    camera->setViewMatrix(osg::Matrix::identity());
    return camera;
}

void hudTestUpdate(HUD &hud)
{
    osgUtil::UpdateVisitor visitor;
    visitor.setTraversalMode(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    hud.getHUDRoot()->accept(visitor);
}

// The x of every vertical line and the y of every horizontal one.
void hudTestLines(const HUD &hud, std::vector<float> &xs, std::vector<float> &ys)
{
    for (unsigned i = 0; i < hud.staticGrid()->getNumChildren(); ++i) {
        auto *geode = hud.staticGrid()->getChild(i)->asGeode();
        auto *line = geode->getDrawable(0)->asGeometry();
        const auto *points = static_cast<const osg::Vec3Array *>(line->getVertexArray());
        if ((*points)[0].x() == (*points)[1].x())
            xs.push_back((*points)[0].x());
        else
            ys.push_back((*points)[0].y());
    }
}

} // namespace

TEST(HUDTest, TheGridFollowsTheMainCameraAtItsSpacing)
{
    EXPECT_THROW(HUD::hudWithCamera(nullptr), plat::Exception);
    struct Case
    {
        double pixelsPer250;
        int step;
    };
    for (const Case &c : std::vector<Case> {{37.9, 37}, {1.5, 2}}) {
        SCOPED_TRACE(c.pixelsPer250);
        const auto hud = HUD::hudWithCamera(hudTestCamera(c.pixelsPer250).get());
        EXPECT_FALSE(hud->staticGridIsVisible());
        hud->hideStaticGrid(); // before any show: nothing
        EXPECT_FALSE(hud->staticGrid());
        hud->resize();
        EXPECT_EQ(hud->getHUDRoot()->getName(), "HUD Camera 400x300");
        hud->setShowStaticGrid(4);
        EXPECT_EQ(hud->pixelSpacing(), 10);
        hud->setShowStaticGrid(250);
        EXPECT_EQ(hud->pixelSpacing(), 250);
        EXPECT_TRUE(hud->staticGridIsVisible());
        hudTestUpdate(*hud);

        std::vector<float> xs, ys;
        hudTestLines(*hud, xs, ys);
        ASSERT_GT(xs.size(), 2u);
        ASSERT_GT(ys.size(), 2u);
        EXPECT_NE(std::find(xs.begin(), xs.end(), 100.5f), xs.end()) << "a line through the origin";
        EXPECT_NE(std::find(ys.begin(), ys.end(), 250.5f), ys.end());
        for (std::size_t i = 1; i < xs.size(); ++i)
            EXPECT_FLOAT_EQ(xs[i] - xs[i - 1], float(c.step));
        // The lines start at the first one at or left of the window's edge.
        EXPECT_LE(xs.front(), 0.0f);
        EXPECT_GT(xs.front(), -float(c.step));
        EXPECT_LE(xs.back(), 400.0f);
        const osg::Vec3d marker = hud->drawableOverlay()->getMatrix().getTrans();
        EXPECT_NEAR(marker.x(), 100.3, 1e-4);
        EXPECT_NEAR(marker.y(), 250.0, 1e-9);
    }
}

TEST(HUDTest, HidingFadesOutFirstAndShowingAgainKeepsTheGrid)
{
    const auto hud = HUD::hudWithCamera(hudTestCamera(37.9).get());
    hud->setShowStaticGrid(250);
    hudTestUpdate(*hud);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    hudTestUpdate(*hud);
    EXPECT_FALSE(hud->fader()->animating());

    hud->hideStaticGrid();
    hudTestUpdate(*hud);
    EXPECT_TRUE(hud->staticGridIsVisible()) << "visible while it fades";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    hudTestUpdate(*hud);
    EXPECT_TRUE(hud->staticGridIsVisible()) << "hidden only by the main queue";
    QCoreApplication::processEvents();
    EXPECT_FALSE(hud->staticGridIsVisible());

    // A show during a fade-out drops the pending hide.
    hud->setShowStaticGrid(250);
    hud->hideStaticGrid();
    hud->setShowStaticGrid(250);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    hudTestUpdate(*hud);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hud->staticGridIsVisible());
}
