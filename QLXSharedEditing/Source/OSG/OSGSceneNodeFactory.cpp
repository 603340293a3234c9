#include "QLXSharedEditing/Source/OSG/OSGSceneNodeFactory.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Version>
#include <osgDB/Registry>

const char *const k_QLX_Movie_Container_Name = "movieContainer";
const char *const OSGSceneNodeFactory::kMovieContainerGeodeName = "movieContainerGeode";
const char *const OSGSceneNodeFactory::kMovieContainerGeometryName = "movieContainerGeom";

std::shared_ptr<OSGSceneNodeFactory> OSGSceneNodeFactory::nodeFactory()
{
    return std::make_shared<OSGSceneNodeFactory>();
}

void OSGSceneNodeFactory::init()
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Using OSG Version: %s", osgGetVersion());
    const std::string library = osgDB::Registry::instance()->createLibraryNameForExtension("rgb");
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Load path: %s", library.c_str());
}

QString OSGSceneNodeFactory::description() const
{
    return plat::format("<OSGSceneNodeFactory: %p>", static_cast<const void *>(this));
}

osg::Vec3Array *OSGSceneNodeFactory::projectVertices(const QSizeF &size) const
{
    const float halfWidth = static_cast<float>(size.width() / 2.0);
    const float halfHeight = static_cast<float>(size.height() / 2.0);
    auto *vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(-halfWidth, -halfHeight, 0.0f));
    vertices->push_back(osg::Vec3f(halfWidth, -halfHeight, 0.0f));
    vertices->push_back(osg::Vec3f(halfWidth, halfHeight, 0.0f));
    vertices->push_back(osg::Vec3f(-halfWidth, halfHeight, 0.0f));
    return vertices;
}

osg::Node *OSGSceneNodeFactory::createMovieContainer() const
{
    osg::ref_ptr<osg::Group> container = new osg::Group;
    container->setName(k_QLX_Movie_Container_Name);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(kMovieContainerGeodeName);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setName(kMovieContainerGeometryName);
    OSGUtils::setGeometryColor(geometry.get(), osg::Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    geometry->getOrCreateStateSet()->setRenderBinDetails(-10, "RenderBin");
    geode->addDrawable(geometry.get());
    container->addChild(geode.get());
    return container.release();
}

osg::Group *OSGSceneNodeFactory::createProjectContainer(const QSizeF &size) const
{
    osg::ref_ptr<osg::Group> project = new osg::Group;
    project->addChild(createMovieContainer());
    resizeProjectCanvas(project.get(), size);
    return project.release();
}

osg::Geometry *OSGSceneNodeFactory::findGeometryNamed(const char *geometryName, const char *geodeName,
                                                      osg::Node *root) const
{
    osg::Node *node = OSGUtils::findNodeWithName(geodeName, root);
    return OSGUtils::findGeometryNamed(geometryName, node ? node->asGeode() : nullptr);
}

void OSGSceneNodeFactory::setGeometrySize(osg::Geometry *geometry, const QSizeF &size) const
{
    if (!geometry)
        return;
    geometry->setVertexArray(projectVertices(size));
    geometry->removePrimitiveSet(0, geometry->getNumPrimitiveSets());
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->dirtyBound();
}

void OSGSceneNodeFactory::resizeProjectCanvas(osg::Node *root, const QSizeF &size) const
{
    osg::Group *group = root ? root->asGroup() : nullptr;
    osg::Geometry *geometry = group ? findGeometryNamed(kMovieContainerGeometryName, kMovieContainerGeodeName, group)
                                    : nullptr;
    if (!geometry) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "%@ not responding to %s, couldn't find movie geometry in the provided rootNode", description(),
               "resizeProjectCanvas:newGeometrySize:");
        return;
    }
    setGeometrySize(geometry, size);
}
