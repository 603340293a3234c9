#pragma once
// Builds the piece of scene graph that stands for the project canvas: an
// opaque black quad of the canvas size in points, centred on the origin in
// the x-y plane, drawn behind everything else (render bin -10). The view
// controller puts it under its background projection; the scene resizes it
// when the canvas size changes.
//
// Threads: no state; the caller owns the graph it works on.
#include "QLXSharedEditingExport.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <osg/Array>

#include <memory>

namespace osg {
class Geometry;
class Group;
class Node;
} // namespace osg

QLXSHAREDEDITING_EXPORT extern const char *const k_QLX_Movie_Container_Name; // "movieContainer"

class QLXSHAREDEDITING_EXPORT OSGSceneNodeFactory
{
public:
    static const char *const kMovieContainerGeodeName; // "movieContainerGeode"
    static const char *const kMovieContainerGeometryName; // "movieContainerGeom"

    static std::shared_ptr<OSGSceneNodeFactory> nodeFactory();
    // Logs the scene graph's version and the plug-in library it would load
    // for "rgb" files.
    static void init();

    // (-w/2, -h/2, 0), (w/2, -h/2, 0), (w/2, h/2, 0), (-w/2, h/2, 0); unowned.
    osg::Vec3Array *projectVertices(const QSizeF &size) const;
    // The movie container with its geode and geometry, not yet sized; unowned.
    osg::Node *createMovieContainer() const;
    // A group holding a movie container sized for the canvas (points); unowned.
    osg::Group *createProjectContainer(const QSizeF &size) const;
    osg::Geometry *findGeometryNamed(const char *geometryName, const char *geodeName, osg::Node *root) const;
    void setGeometrySize(osg::Geometry *geometry, const QSizeF &size) const;
    // Resizes the movie geometry found below the root; logs and changes
    // nothing when there is none.
    void resizeProjectCanvas(osg::Node *root, const QSizeF &size) const;
    QString description() const;
};
