#pragma once
// Several animations run together on one layer. Each member's beginTime is
// relative to the group's start; members are cut off at the group's end.
// The group's timing function warps the time its members see. Members'
// delegates are not called; the group's delegate is.
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Animation.h"

#include <QtCore/QStringList>

#include <vector>

namespace plat {

class PLAT_LAYERS_EXPORT AnimationGroup : public Animation
{
public:
    AnimationGroup() = default;
    static std::shared_ptr<AnimationGroup> animation();

    std::shared_ptr<Animation> copy() const override;

    const std::vector<AnimationPtr> &animations() const { return m_animations; }
    // The members are copied, like animations added to a layer.
    void setAnimations(const std::vector<AnimationPtr> &animations);

    void applyTo(Layer &target, double elapsedSeconds) const override;
    QStringList animatedKeyPaths() const override;
    QString description() const override;

private:
    AnimationGroup(const AnimationGroup &other);

    std::vector<AnimationPtr> m_animations;
};

} // namespace plat
