#pragma once
// "push": the from picture leaves in the chosen direction while the to
// picture arrives from the opposite side (0 right, 1 left, 2 up, 3 down;
// anything else right). Set up once under the target geode's parent (the
// scene item's target camera) as the group "Push/Pull Bits" holding the
// quads "pushIn" (from) and "pushOut" (to), or "push" for one side, with
// the program Transition_Push.vert/.frag; every traversal sets "time" and
// "pushDistance" (points) on the group and on "pushOut".
//
// Threads: as OSGTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/OSGTransition.h"

#include <osg/PositionAttitudeTransform>
#include <osg/Vec3f>

class QLXSHAREDEDITING_EXPORT OSGPushTransition : public OSGTransition
{
public:
    static QString shaderBaseName() { return QStringLiteral("Transition_Push"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using OSGTransition::OSGTransition;

    void removeFromGraph() override;
    void updateTransitionOSGNodes(osg::Geode *geode) override;
    void updateTransitionUniforms(double time, osg::StateSet *targetNodeStateSet,
                                  const QVariantMap &properties) override;
    osg::Geode *createGeodeWithName(const char *name, osg::Texture *texture) const;

    osg::PositionAttitudeTransform *drawGroup() const { return m_drawGroup.get(); }
    osg::Vec3f pushDistance() const { return m_pushDistance; }

private:
    osg::ref_ptr<osg::PositionAttitudeTransform> m_drawGroup;
    osg::Vec3f m_pushDistance {0, 0, 0};
};
