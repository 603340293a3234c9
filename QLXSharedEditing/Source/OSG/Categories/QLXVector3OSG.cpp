#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

namespace QLXVector3OSG {

osg::Vec3f asOSGVec3(const QLXVector3 &vector)
{
    return osg::Vec3f(static_cast<float>(vector.x()), static_cast<float>(vector.y()), static_cast<float>(vector.z()));
}

void setAsOSGVec3(QLXVector3 &vector, const osg::Vec3f &value)
{
    vector.setX(static_cast<double>(value.x()));
    vector.setY(static_cast<double>(value.y()));
    vector.setZ(static_cast<double>(value.z()));
}

std::shared_ptr<QLXVector3> vector3WithOSGVec3(const osg::Vec3f &value)
{
    return QLXVector3::vectorWithX(static_cast<double>(value.x()), static_cast<double>(value.y()),
                                   static_cast<double>(value.z()));
}

} // namespace QLXVector3OSG
