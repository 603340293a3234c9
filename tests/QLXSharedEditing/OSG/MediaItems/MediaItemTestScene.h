#pragma once
// A project of one canvas (64 x 48 points), a scene that hands out an OpenGL
// master, and a scene item whose picture is a small texture of four
// coloured quadrants (bottom left red, bottom right green, top left blue,
// top right white), for the scene-item tests.
#include "tests/QLXSharedEditing/OSG/OSGSceneTestItems.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"

#include <osg/Camera>
#include <osg/Image>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <array>

namespace media_item_test {

using Rgba = std::array<unsigned char, 4>;

// The picture: 2 x 2 texels, bottom row first.
inline osg::Image *quadrantImage(const Rgba &bottomLeft, const Rgba &bottomRight, const Rgba &topLeft,
                                 const Rgba &topRight)
{
    auto *image = new osg::Image;
    image->allocateImage(2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    const Rgba texels[4] = {bottomLeft, bottomRight, topLeft, topRight};
    for (int i = 0; i < 4; ++i)
        std::copy(texels[i].begin(), texels[i].end(), image->data() + 4 * i);
    return image;
}

inline osg::Image *standardQuadrants()
{
    return quadrantImage({255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255});
}

// A scene item showing a texture of its own on unit 0.
class TexturedTestItem : public BaseOSGMediaItem
{
public:
    explicit TexturedTestItem(ConstructionKey key)
        : BaseOSGMediaItem(key)
    {}

    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &display, plat::ErrorPtr *error) override
    {
        const bool built = BaseOSGMediaItem::initializeOSGNodeGraph(scene, display, error);
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(picture.get() ? picture.get() : standardQuadrants());
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
        texture->setResizeNonPowerOfTwoHint(false);
        for (osg::Geode *geode : {visibleObject(), reflectionObject()})
            geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        return built;
    }
    bool sourceIsPremultipliedAlpha() const override { return premultiplied; }
    bool objectTypeRequiresColourCorrection() const override { return colourCorrected; }
    void repaintOntoOpenGLTexture() override { ++repaints; }

    static inline osg::ref_ptr<osg::Image> picture;
    static inline bool premultiplied = false;
    static inline bool colourCorrected = true;
    int repaints = 0;
};

// A project with one segment (by default a plain segment of 32 x 24 points
// over 0-10 s shown by a TexturedTestItem), its scene and the segment's item.
struct ItemTestProject
{
    explicit ItemTestProject(std::function<void(BasicSegment &)> prepare = {})
    {
        auto plain = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
        plain->setName(QStringLiteral("item"));
        plain->setSize(ZephroSize::sizeWithPoints(QSizeF(32, 24), 1.0));
        if (prepare)
            prepare(*plain);
        build(plain, [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &owningScene,
                        const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
            return BaseOSGMediaItem::mediaItemForSegment<TexturedTestItem>(owner, master, owningScene, undo);
        });
        item = std::dynamic_pointer_cast<TexturedTestItem>(anyItem);
    }
    // The segment (its range covering 2 s) shown by the factory's item.
    ItemTestProject(const std::shared_ptr<BasicSegment> &shown, OSGCustomItemFactory::Factory factory)
    {
        build(shown, std::move(factory));
    }
    ~ItemTestProject()
    {
        if (scene)
            scene->cleanUp();
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<BasicSegment> segment;
    std::shared_ptr<RecordingTestScene> scene;
    OSGMediaItemPtr anyItem;
    std::shared_ptr<TexturedTestItem> item;

private:
    void build(const std::shared_ptr<BasicSegment> &shown, OSGCustomItemFactory::Factory factory)
    {
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        segment = shown;
        project->addSegment(segment);
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        scene->registerOSGItemFactoryFor<BasicSegment>(nullptr, std::move(factory));
        scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600));
        anyItem = scene->findOSGMediaItemForSegment(segment);
    }
};

// A viewer drawing off screen into a 64 x 48 picture through the embedded
// renderer, looking along +y at the quad plane with a black background.
inline bool attachOffscreenTestViewer(osgViewer::Viewer &viewer, OSGEmbeddedRenderer &renderer)
{
    viewer.setCameraManipulator(nullptr);
    if (!renderer.attachToViewer(&viewer))
        return false;
    osg::Camera *camera = viewer.getCamera();
    camera->setProjectionMatrixAsOrtho(-32, 32, -24, 24, 1, 2000);
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    camera->setClearColor(osg::Vec4f(0, 0, 0, 1));
    renderer.setOffline(true);
    renderer.resize(QSizeF(64, 48));
    return true;
}

} // namespace media_item_test
