#pragma once
// "crossfade", drawn by a GLSL program on scene-graph geometry: on the
// first update traversal at which the target node is a geode (the scene
// item's "CI Transition Renderer") and a texture exists, a textured quad
// "transitionGeometry" is added to it with the program
// Transition_Crossfade.frag (both sides: "fromTex" unit 0, "toTex" unit 1)
// or Transition_Crossfade_Single.frag (one side: "tex" unit 0,
// "atStartOfSegment" true for the to side); every traversal sets "time".
// Its draw does nothing; the scene graph draws the quad. A shader resource
// that cannot be read is an error of the next draw, not an exception.
//
// Threads: the thread that runs the scene's update traversal; no locks.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/Transition.h"

namespace osg {
class Geode;
class Geometry;
class StateSet;
} // namespace osg

class QLXSHAREDEDITING_EXPORT OSGTransition : public Transition
{
public:
    static QString shaderBaseName() { return QStringLiteral("Transition_Crossfade"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using Transition::Transition;

    void updateTraversalWithTime(double time, const QVariantMap &properties) override;
    // True unless the program could not be set up (then false with that error).
    bool renderForTime(double time, const QRectF &renderBounds, osg::RenderInfo *renderInfo,
                       plat::ErrorPtr *error = nullptr) override;

    virtual void updateTransitionUniforms(double time, osg::StateSet *targetNodeStateSet,
                                          const QVariantMap &properties);
    // A quad over the picture in points with rectangle-texture coordinates
    // in pixels (set 1 the same as set 0 when asked).
    osg::Geometry *createStandardGeometryWith2ndTextureCoords(bool secondCoordinates) const;
    virtual void updateTransitionOSGNodes(osg::Geode *geode);
    void setupTransitionShader(osg::Node *node, bool loadVertex, bool loadFragment);

protected:
    plat::ErrorPtr m_setupError; // the last failed program set-up, reported by the draw
};
