#pragma once
// The model's double-precision vector to and from the scene graph's
// single-precision one.
#include "QLXSharedEditingExport.h"

#include <osg/Vec3f>

#include <memory>

class QLXVector3;

namespace QLXVector3OSG {

// (x, y, z), each rounded to single precision.
QLXSHAREDEDITING_EXPORT osg::Vec3f asOSGVec3(const QLXVector3 &vector);
// setX, setY, setZ in that order, widened to double (a locked vector keeps
// its values).
QLXSHAREDEDITING_EXPORT void setAsOSGVec3(QLXVector3 &vector, const osg::Vec3f &value);
QLXSHAREDEDITING_EXPORT std::shared_ptr<QLXVector3> vector3WithOSGVec3(const osg::Vec3f &value);

} // namespace QLXVector3OSG
