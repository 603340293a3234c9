#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleRotateCallback.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <QtCore/QCoreApplication>

#include <osg/Matrixd>
#include <osg/Matrixf>
#include <osg/Quat>

namespace {

constexpr double kScaleRotatePi = 3.141592653589793;

osg::Vec3f scaleRotateVector(const std::shared_ptr<QLXVector3> &vector)
{
    return vector ? QLXVector3OSG::asOSGVec3(*vector) : osg::Vec3f();
}

} // namespace

DraggerScaleRotateCallback::DraggerScaleRotateCallback(const std::shared_ptr<OSGMediaItem> &item,
                                                       const std::shared_ptr<OSGMediaUndo> &undo)
    : UndoAwareDraggerTransformCallback(undo, QCoreApplication::translate("OSGUtils", "Rotation"))
    , m_item(item)
{}

DraggerScaleRotateCallback::~DraggerScaleRotateCallback() { m_item.reset(); }

bool DraggerScaleRotateCallback::receive(const osgManipulator::Scale2DCommand &command)
{
    const std::shared_ptr<OSGMediaItem> item = m_item.lock();
    const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
    if (!segment)
        return false;
    UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
    const double cx = command.getScaleCenter().x();
    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START: {
        const std::shared_ptr<QLXVector3> rotation = segment->draggerRotation();
        m_startRotation = rotation ? osg::Vec3d(rotation->x(), rotation->y(), rotation->z()) * (kScaleRotatePi / 180.0)
                                   : osg::Vec3d();
        m_startScale = scaleRotateVector(segment->scale());
        m_startTranslation = scaleRotateVector(segment->translation());
        const osg::Matrixf turn = osg::Matrixf::rotate(osg::Quat(m_startRotation.y(), osg::Vec3d(0, 1, 0)));
        m_pivot = osg::Vec3d(osg::Vec3f(static_cast<float>(cx), 0, 0) * turn);
        return true;
    }
    case osgManipulator::MotionCommand::MOVE: {
        const osg::Vec2d ratio = command.getScale();
        const double angle = ratio.x() + m_startRotation.y();
        m_currentAngle = angle;
        const osg::Quat qY(angle, osg::Vec3d(0, 1, 0));
        const osg::Quat qX(m_startRotation.x(), osg::Vec3d(1, 0, 0));
        const osg::Quat qZ(m_startRotation.z(), osg::Vec3d(0, 0, 1));
        const osg::Quat qXZ = qX * qZ;
        const float s = static_cast<float>(ratio.y());
        const osg::Matrixd base = osg::Matrixd::scale(osg::Vec3d(m_startScale))
                                  * osg::Matrixd::translate(-cx, -0.0, -0.0) * osg::Matrixd::scale(s, 1.0, 1.0);
        const osg::Matrixd final = osg::Matrixd::translate(base.getTrans()) * osg::Matrixd(osg::Matrixf::rotate(qY))
                                   * osg::Matrixd::translate(m_pivot) * osg::Matrixd::rotate(qXZ);
        const double scaleX = osg::Vec3d(base(0, 0), base(1, 0), base(2, 0)).length();
        const double scaleZ = osg::Vec3d(base(0, 2), base(1, 2), base(2, 2)).length();
        segment->setScale(QLXVector3::vectorWithX(scaleX, 1.0, scaleZ));
        const osg::Vec3d degrees = osg::Vec3d(m_startRotation.x(), angle, m_startRotation.z())
                                   * (180.0 / kScaleRotatePi);
        segment->setDraggerRotation(QLXVector3::vectorWithX(degrees.x(), degrees.y(), degrees.z()));
        const osg::Vec3d shift = final.getTrans();
        const osg::Vec3f moved = m_startTranslation
                                 + osg::Vec3f(static_cast<float>(shift.x()), static_cast<float>(shift.y()),
                                              static_cast<float>(shift.z()));
        segment->setTranslation(QLXVector3::vectorWithX(moved.x(), moved.y(), moved.z()));
        item->setRepaintRequired();
        return true;
    }
    default: return false;
    }
}

bool DraggerScaleRotateCallback::receive(const osgManipulator::Scale1DCommand &command)
{
    const std::shared_ptr<OSGMediaItem> item = m_item.lock();
    const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
    if (!segment)
        return false;
    UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START: m_startScale = scaleRotateVector(segment->scale()); return true;
    case osgManipulator::MotionCommand::MOVE:
        segment->setScale(
            QLXVector3::vectorWithX(m_startScale.x(), 1.0, m_startScale.z() * static_cast<float>(command.getScale())));
        return true;
    default: return false;
    }
}
