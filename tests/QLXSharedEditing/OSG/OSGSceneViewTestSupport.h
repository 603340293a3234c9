#pragma once
// A 64 x 48 project of four quadrant pictures (top left, top right, bottom
// left, bottom right) drawn by its scene's view controller; every quadrant's
// green channel is the frame number times 20, so a read-back tells which
// frame it holds.
#include "OSGSceneTestItems.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QCoreApplication>

#include <osg/Geode>
#include <osg/Geometry>

#include <array>
#include <functional>
#include <map>

struct SceneViewQuadrant
{
    const char *uid;
    float left, right, bottom, top; // canvas points, x to the right, z up
    int red, blue;
};

inline const std::vector<SceneViewQuadrant> &sceneViewQuadrants()
{
    static const std::vector<SceneViewQuadrant> quadrants = {
        {"topLeft", -32, 0, 0, 24, 255, 0},
        {"topRight", 0, 32, 0, 24, 0, 255},
        {"bottomLeft", -32, 0, -24, 0, 255, 255},
        {"bottomRight", 0, 32, -24, 0, 0, 0},
    };
    return quadrants;
}

// The colour (r, g, b) of a quadrant in frame k.
inline std::array<int, 3> sceneViewColour(const SceneViewQuadrant &quadrant, int frame)
{
    return {quadrant.red, (frame * 20) % 256, quadrant.blue};
}

// The quadrant project drawn by test items in a scene of type Scene, made by
// `makeScene`; segments the test did not add get the scene's built-in items.
template <class Scene> class QuadrantSceneFixture
{
public:
    using SceneMaker = std::function<std::shared_ptr<Scene>(const std::shared_ptr<Project> &, plat::ErrorPtr *)>;

    explicit QuadrantSceneFixture(const SceneMaker &makeScene)
    {
        OSGHostView::registerSceneViewInterface();
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        project->setInitialRecordedRect(QRectF(0, 0, 64, 48));
        project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(0, 0, 64, 48), 1.0, 1.0), false);
        for (const SceneViewQuadrant &quadrant : sceneViewQuadrants()) {
            auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
                plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
            segment->setUid(QString::fromLatin1(quadrant.uid));
            project->addSegment(segment);
            byUid[segment->uid()] = &quadrant;
        }
        scene = makeScene(project, &error);
        if (!scene)
            return;
        scene->template registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [this](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &,
                            const OSGBasicScenePtr &, const std::shared_ptr<OSGOpenGLContextMaster> &) {
                const auto found = byUid.find(segment->uid());
                if (found == byUid.end())
                    return OSGMediaItemPtr();
                auto item = std::make_shared<SceneTestItem>(segment);
                const SceneViewQuadrant *quadrant = found->second;
                osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
                osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
                vertices->push_back(osg::Vec3f(quadrant->left, 0, quadrant->bottom));
                vertices->push_back(osg::Vec3f(quadrant->right, 0, quadrant->bottom));
                vertices->push_back(osg::Vec3f(quadrant->right, 0, quadrant->top));
                vertices->push_back(osg::Vec3f(quadrant->left, 0, quadrant->top));
                quad->setVertexArray(vertices.get());
                quad->setColorArray(new osg::Vec4Array(1), osg::Array::BIND_OVERALL);
                quad->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
                quad->setUseDisplayList(false);
                quad->setUseVertexBufferObjects(true);
                quad->setDataVariance(osg::Object::DYNAMIC);
                osg::ref_ptr<osg::Geode> geode = new osg::Geode;
                geode->addDrawable(quad.get());
                geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
                static_cast<osg::Group *>(item->mediaItemRootNode())->addChild(geode.get());
                quads[quadrant] = quad;
                return OSGMediaItemPtr(item);
            });
        controller = scene->osgViewController();
        host = controller ? controller->hostView() : nullptr;
    }
    ~QuadrantSceneFixture()
    {
        if (scene)
            scene->cleanUp();
        controller.reset();
        scene.reset();
        // The controller is let go on the main loop.
        QCoreApplication::processEvents();
    }

    // Every quadrant takes frame k's colour (under the graph lock).
    void paintFrame(int frame)
    {
        std::lock_guard lock(scene->graphLock());
        for (auto &[quadrant, quad] : quads) {
            auto *colours = static_cast<osg::Vec4Array *>(quad->getColorArray());
            const auto colour = sceneViewColour(*quadrant, frame);
            (*colours)[0] = osg::Vec4f(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
            colours->dirty();
        }
    }

    std::shared_ptr<Project> project;
    std::map<QString, const SceneViewQuadrant *> byUid;
    std::map<const SceneViewQuadrant *, osg::ref_ptr<osg::Geometry>> quads;
    plat::ErrorPtr error;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<OSGViewController> controller;
    OSGHostView *host = nullptr;
};

class SceneViewFixture : public QuadrantSceneFixture<RecordingTestScene>
{
public:
    SceneViewFixture()
        : QuadrantSceneFixture([](const std::shared_ptr<Project> &project, plat::ErrorPtr *error) {
            return OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr, error);
        })
    {}
};
