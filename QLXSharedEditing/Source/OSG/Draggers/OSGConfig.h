#pragma once
// The pieces of scene graph every selection handle is made of, in one place:
// the handle picture (a 16 x 16 point textured square), the invisible pick
// disc inside it, and the stencil blob that keeps the item outline away from
// the handle; and their rescaling when the window moves to a screen of
// another backing scale. Sizes are in the handle's local units at handle
// scale s (the backing scale); handles hang under screen-scaled
// AutoTransforms, so one unit is one point on screen.
//
//   handle group
//   +- "handleGeode"  (no lighting; blend ONE, ONE_MINUS_SRC_ALPHA)
//   |  +- "handleGeometry"   16s square about the origin, picture on unit 0
//   |  +- "handleInvisible"  9-sided disc of radius 8s, always culled, picked
//   +- "stencil"      (stencil ALWAYS 4/4, REPLACE on pass, colour and depth off)
//      +- "stencilBlob"      the same disc at 1.2 s
//
// Node and drawable names are looked up later by name.
//
// Threads: the main thread (building and rescaling handles); the colours
// are constants.
#include "QLXSharedEditingExport.h"

// The stencil values (k_QLX_Stencil_2, 4, for the blobs and the outline).
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"

#include <osg/AutoTransform>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Vec4>

#include <QtCore/QString>

enum _handleType {
    kHandleTypeStandard = 0,
    kHandleTypeFlat = 1,
};

class QLXSHAREDEDITING_EXPORT OSGConfig
{
public:
    OSGConfig() = delete;

    // "handle_flat" for the flat kind, else "handle"; "@2x" appended when
    // s is greater than 1.
    static QString getHandleName(_handleType type, float s);
    // The picture square "handleGeometry" (untextured when its picture is
    // missing).
    static osg::Geometry *createSelectionHandleTexturedQuadGeometry(float s, _handleType type);
    // The 9 vertices of the pick disc of radius 8s.
    static osg::Vec3Array *createSelectionHandleVertices(float s);
    static osg::Geode *createSelectionHandleGeode(float s, _handleType type);
    // "stencil" with "stencilBlob" of radius 8s (callers pass 1.2 s).
    static osg::Geode *createStencilBlob(float s);
    // The whole handle; empty when its geode cannot be made.
    static osg::Group *createSelectionHandleGroup(float s, _handleType type);
    static osg::AutoTransform *createScreenFacingScaledSelectionHandle(osg::Node *node);

    static osg::Geode *getHandleGeodeInGraph(osg::Node *node, const QString &name);
    static osg::Geometry *getGeometryFromNamedNode(osg::Node *node, const QString &geodeName,
                                                   const QString &geometryName);
    static void setColourOfSelectionHandleGeode(osg::Group *group, const osg::Vec4 &colour);
    static void copyGeometryArraysFrom(osg::Geometry *source, osg::Geometry *target);
    // Rebuilds the arrays and picture of the handle under `node` for scale s,
    // keeping every node and drawable object. False only for a null node.
    static bool updateGeometryOfHandleNode(osg::Node *node, float s, _handleType type);
};

QLXSHAREDEDITING_EXPORT const osg::Vec4 &getPickColor();
QLXSHAREDEDITING_EXPORT const osg::Vec4 &getDraggerColor();
