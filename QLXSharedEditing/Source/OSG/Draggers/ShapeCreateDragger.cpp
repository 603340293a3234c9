#include "QLXSharedEditing/Source/OSG/Draggers/ShapeCreateDragger.h"

#include "QLXSharedEditing/Source/OSG/Draggers/OSGConfig.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"

#include <osg/AutoTransform>
#include <osgManipulator/AntiSquish>
#include <osgManipulator/Command>
#include <osgViewer/View>

ShapeCreateDragger::ShapeCreateDragger(float handleScale)
    : m_projector(new osgManipulator::PlaneProjector(osg::Plane(0, 1, 0, 0)))
    , m_startHandle(new osg::PositionAttitudeTransform)
    , m_endHandle(new osg::PositionAttitudeTransform)
{
    addChild(m_startHandle.get());
    addChild(m_endHandle.get());
    setParentDragger(getParentDragger());
    _selfUpdater = nullptr;
    setupDefaultGeometry(handleScale);
}

ShapeCreateDragger::~ShapeCreateDragger() = default;

osg::Node *ShapeCreateDragger::createHandleScene(const osg::Vec3f &position, osg::Node *node)
{
    osg::AutoTransform *facing = OSGConfig::createScreenFacingScaledSelectionHandle(node);
    facing->setPosition(position);
    // Made with a pivot: the pivot is in use.
    auto *antiSquish = new osgManipulator::AntiSquish(position);
    antiSquish->addChild(facing);
    return antiSquish;
}

void ShapeCreateDragger::setupDefaultGeometry(float handleScale)
{
    osg::ref_ptr<osg::Geode> geode = OSGConfig::createSelectionHandleGeode(handleScale, kHandleTypeStandard);
    for (osg::PositionAttitudeTransform *handle : {m_startHandle.get(), m_endHandle.get()}) {
        handle->removeChildren(0, handle->getNumChildren());
        if (geode)
            handle->addChild(createHandleScene(osg::Vec3f(), geode.get()));
    }
}

void ShapeCreateDragger::setIntersection(const osg::NodePath &path, const osg::Vec3f &point)
{
    if (&path != &m_pickedPath)
        m_pickedPath = path;
    m_pickedPoint = point;
}

void ShapeCreateDragger::setSnappingManager(SnappingManager *manager) { m_snappingManager = manager; }

void ShapeCreateDragger::dispatchExtent(osgManipulator::MotionCommand::Stage stage, const osg::Vec2d &scale,
                                        const osg::Vec2d &centre, osgGA::GUIActionAdapter &action)
{
    osg::ref_ptr<osgManipulator::Scale2DCommand> command = new osgManipulator::Scale2DCommand;
    command->setStage(stage);
    command->setLocalToWorldAndWorldToLocal(m_projector->getLocalToWorld(), m_projector->getWorldToLocal());
    command->setScale(scale);
    command->setScaleCenter(centre);
    dispatch(*command);
    action.requestRedraw();
}

bool ShapeCreateDragger::handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                                osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this))
        return false;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        const osg::NodePathList paths = getParentalNodePaths();
        m_projector->setLocalToWorld(paths.empty() ? osg::Matrixd::identity()
                                                   : osg::computeLocalToWorld(paths.front()));
        if (m_projector->project(pointer, m_startPoint))
            dispatchExtent(osgManipulator::MotionCommand::START, osg::Vec2d(), osg::Vec2d(), action);
        m_startHandle->setPosition(m_startPoint);
        m_endHandle->setPosition(m_startPoint);
        return true;
    }
    case osgGA::GUIEventAdapter::DRAG: {
        osg::Vec3d projected;
        if (!m_projector->project(pointer, projected))
            return true;
        const osg::Vec2d extent(static_cast<float>(projected.x() - m_startPoint.x()),
                                static_cast<float>(projected.z() - m_startPoint.z()));
        const osg::Vec2d centre(static_cast<float>((projected.x() + m_startPoint.x()) / 2),
                                static_cast<float>((projected.z() + m_startPoint.z()) / 2));
        dispatchExtent(osgManipulator::MotionCommand::MOVE, extent, centre, action);
        m_endHandle->setPosition(projected);
        return true;
    }
    case osgGA::GUIEventAdapter::RELEASE:
        dispatchExtent(osgManipulator::MotionCommand::FINISH, osg::Vec2d(), osg::Vec2d(), action);
        return true;
    default: return false;
    }
}

bool ShapeCreateDragger::handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action)
{
    auto *view = dynamic_cast<osgViewer::View *>(&action);
    if (!view)
        return false;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_pointerState.reset();
        m_pointerState.setCamera(view->getCamera());
        m_pointerState.setMousePosition(event.getX(), event.getY());
        m_pointerState.addIntersection(m_pickedPath, osg::Vec3d(m_pickedPoint));
        for (osg::Node *node : m_pickedPath) {
            if (node == this) {
                handle(m_pointerState, event, action);
                m_active = true;
                return true;
            }
        }
        return false;
    case osgGA::GUIEventAdapter::DRAG:
    case osgGA::GUIEventAdapter::RELEASE:
        if (!m_active)
            return false;
        m_pointerState._hitIter = m_pointerState._hitList.begin();
        m_pointerState.setCamera(view->getCamera());
        m_pointerState.setMousePosition(event.getX(), event.getY());
        handle(m_pointerState, event, action);
        if (event.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
            m_active = false;
            m_pointerState.reset();
        }
        return true;
    default: return false;
    }
}
