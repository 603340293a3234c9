#include "QLXSharedEditing/Source/OSG/Media Items/ShapeCreationDraggerCallbacks.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QCoreApplication>

#include <cmath>

namespace {

osg::Vec3f creationStartTranslation(const std::shared_ptr<BasicSegment> &segment)
{
    const std::shared_ptr<QLXVector3> translation = segment ? segment->translation() : nullptr;
    return translation ? QLXVector3OSG::asOSGVec3(*translation) : osg::Vec3f();
}

// The segment's size in points, when it has both a width and a height.
bool creationSizeInPoints(const std::shared_ptr<BasicSegment> &segment, double &w, double &h)
{
    const std::shared_ptr<ZephroSize> size = segment ? segment->size() : nullptr;
    if (!size)
        return false;
    const QSizeF points = size->sizeForGeometryUse();
    w = points.width();
    h = points.height();
    return std::isfinite(w) && std::isfinite(h) && w != 0.0 && h != 0.0;
}

} // namespace

// --- Two axes -----------------------------------------------------------------------

ShapeCreationDraggerCallback::ShapeCreationDraggerCallback(const std::shared_ptr<OSGMediaItem> &item,
                                                           const std::shared_ptr<OSGMediaUndo> &undo)
    : UndoAwareDraggerTransformCallback(undo, QCoreApplication::translate("OSGUtils", "Create Shape"))
    , m_item(item)
{}

ShapeCreationDraggerCallback::~ShapeCreationDraggerCallback() { m_item.reset(); }

bool ShapeCreationDraggerCallback::receive(const osgManipulator::Scale2DCommand &command)
{
    const std::shared_ptr<OSGMediaItem> item = m_item.lock();
    if (!item)
        return false;
    UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
    const std::shared_ptr<BasicSegment> segment = item->segment();
    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START: m_startTranslation = creationStartTranslation(segment); return true;
    case osgManipulator::MotionCommand::MOVE: {
        double w = 0.0;
        double h = 0.0;
        if (std::dynamic_pointer_cast<OSGShapeMediaItem>(item) && creationSizeInPoints(segment, w, h)) {
            const osg::Vec2d scale = command.getScale();
            float a = std::fabs(static_cast<float>(scale.x() / w));
            float b = std::fabs(static_cast<float>(scale.y() / h));
            const double cx = command.getScaleCenter().x();
            const double cz = command.getScaleCenter().y();
            double ox = cx;
            double oz = cz;
            if (DraggerScaleCallback::useUniformScale()) {
                a = b = std::fmax(a, b);
                const double m = std::fmax(std::fabs(cx), std::fabs(cz));
                ox = cx > 0 ? m : -m;
                oz = cz > 0 ? m : -m;
            }
            segment->setScale(QLXVector3::vectorWithX(a, 1.0, b));
            segment->setTranslation(QLXVector3::vectorWithX(m_startTranslation.x() + static_cast<float>(ox),
                                                            m_startTranslation.y(),
                                                            m_startTranslation.z() + static_cast<float>(oz)));
        }
        item->setRepaintRequired();
        return true;
    }
    default: return false;
    }
}

// --- One direction ------------------------------------------------------------------

ArrowCreationDraggerCallback::ArrowCreationDraggerCallback(const std::shared_ptr<OSGMediaItem> &item,
                                                           const std::shared_ptr<OSGMediaUndo> &undo)
    : UndoAwareDraggerTransformCallback(undo, QCoreApplication::translate("OSGUtils", "Create Arrow"))
    , m_item(item)
{}

ArrowCreationDraggerCallback::~ArrowCreationDraggerCallback() { m_item.reset(); }

osg::Vec2f ArrowCreationDraggerCallback::computeRotationAndScale(osg::Vec3d vector)
{
    const double length = vector.length();
    if (length > 0.0)
        vector /= length;
    const osg::Vec3d xAxis(1, 0, 0);
    double angle = std::acos(vector * xAxis);
    const osg::Vec3f v(vector);
    const osg::Vec3f x(xAxis);
    if (v.x() * x.z() - v.z() * x.x() < 0.0f)
        angle = -angle;
    return osg::Vec2f(static_cast<float>(angle), static_cast<float>(length));
}

bool ArrowCreationDraggerCallback::receive(const osgManipulator::Scale2DCommand &command)
{
    const std::shared_ptr<OSGMediaItem> item = m_item.lock();
    if (!item)
        return false;
    const std::shared_ptr<BasicSegment> segment = item->segment();
    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START:
        m_startTranslation = creationStartTranslation(segment);
        UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
        return true;
    case osgManipulator::MotionCommand::MOVE: {
        // The undo step notes the state before the first move's edits, so
        // undoing it returns the line to where the drag began.
        UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
        double w = 0.0;
        double h = 0.0;
        if (std::dynamic_pointer_cast<OSGShapeMediaItem>(item) && creationSizeInPoints(segment, w, h)) {
            const osg::Vec2d scale = command.getScale();
            const osg::Vec2f turn = computeRotationAndScale(osg::Vec3d(scale.x(), 0.0, scale.y()));
            const auto shape = std::dynamic_pointer_cast<ShapeSegment>(segment);
            const double kh = shape ? shape->scaleWhenObjectCreated().height() : 1.0;
            segment->setScale(QLXVector3::vectorWithX(std::fabs(turn.y() / w), 1.0, 1.0 / (w / (h * kh))));
            const float degrees = turn.x() * 180.0f / 3.1415927f;
            segment->setDraggerRotation(QLXVector3::vectorWithX(0.0, degrees, 0.0));
            const osg::Vec2d centre = command.getScaleCenter();
            segment->setTranslation(QLXVector3OSG::vector3WithOSGVec3(
                osg::Vec3f(m_startTranslation.x() + static_cast<float>(centre.x()), m_startTranslation.y(),
                           m_startTranslation.z() + static_cast<float>(centre.y()))));
        }
        item->setRepaintRequired();
        return true;
    }
    default: return false;
    }
}
