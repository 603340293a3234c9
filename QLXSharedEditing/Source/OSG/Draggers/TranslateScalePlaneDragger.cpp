#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"

#include <osgViewer/View>

TranslateScalePlaneDragger::TranslateScalePlaneDragger(const std::shared_ptr<BaseOSGMediaItem> &item,
                                                       const std::shared_ptr<OSGMediaUndo> &undo)
    : m_move(new CameraPlaneTranslate2DDragger)
    , m_rotate(new RotatePlaneDragger)
    , m_scale(new ScalePlaneDragger)
    , m_arrow(new ArrowCompositeDragger)
    , m_item(item)
    , m_undo(undo)
{
    m_currentScale = m_scale;
    _selfUpdater = nullptr;
    const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
    if (segment) {
        m_allowsRescaling = segment->allowsRescalling();
        m_showsTranslation = segment->showsTranslation();
        m_allowsRotation = segment->allowsRotation();
    }
    setLocked(segment && segment->locked());
}

TranslateScalePlaneDragger::~TranslateScalePlaneDragger() = default;

void TranslateScalePlaneDragger::setupDefaultGeometry(const osg::Vec2f &size, float scale)
{
    m_move->setupDefaultGeometry(size);
    m_scale->setupDefaultGeometry(size, scale);
    m_arrow->setupDefaultGeometry(size, scale);
    m_rotate->setupDefaultGeometry(scale);
}

void TranslateScalePlaneDragger::showOrHideChild(osg::Node *node, bool show)
{
    if (!node)
        return;
    if (show) {
        if (node->getNumParents() == 0)
            addChild(node);
    } else if (node->getNumParents() > 0) {
        const unsigned index = getChildIndex(node);
        if (index < getNumChildren())
            removeChild(index);
    }
}

void TranslateScalePlaneDragger::setLocked(bool locked)
{
    m_locked = locked;
    showOrHideChild(m_currentScale.get(), m_allowsRescaling && !locked);
    if (!m_usesLineAndArrowHandles)
        showOrHideChild(m_rotate.get(), m_allowsRotation && !locked);
    showOrHideChild(m_move.get(), m_showsTranslation);
    m_move->setDraggingEnabled(!locked);
    m_rotate->setEnabled(!locked);
    if (m_usesLineAndArrowHandles)
        m_arrow->setEnabled(!locked);
}

void TranslateScalePlaneDragger::changeToUseScaleRotatePlaneDragger(bool useVerticalEdgeHandles)
{
    if (isChild(m_rotate.get()))
        removeChild(m_rotate.get());
    if (isChild(m_currentScale.get()))
        removeChild(m_currentScale.get());
    addChild(m_arrow.get());
    m_currentScale = m_arrow;
    m_arrow->setUseVerticalEdgeDragger(useVerticalEdgeHandles);
    m_usesLineAndArrowHandles = true;
    setLocked(m_locked);
}

void TranslateScalePlaneDragger::showOrHideDraggers(const osg::Vec2f &size)
{
    if (m_currentScale != m_scale || m_locked)
        return;
    if (size.x() < kSmallestSizeWithRotateHandle || size.y() < kSmallestSizeWithRotateHandle) {
        if (isChild(m_rotate.get()))
            removeChild(m_rotate.get());
    } else if (!isChild(m_rotate.get()) && m_allowsRotation) {
        showOrHideChild(m_rotate.get(), true);
    }
}

void TranslateScalePlaneDragger::updateTransform(const osg::Matrixd &translation, const osg::Matrixd &rotation,
                                                 const osg::Vec2f &size)
{
    const osg::Matrixd placed = rotation * translation;
    m_currentScale->setMatrix(placed);
    m_scale->updateGeometry(size);
    m_arrow->updateGeometry(size);
    m_move->setMatrix(placed);
    m_move->updateGeometry(size);
    m_rotate->setMatrix(placed);
}

void TranslateScalePlaneDragger::setIntersection(const osg::NodePath &path, const osg::Vec3f &point)
{
    m_pickedPath = path;
    m_pickedPoint = point;
}

void TranslateScalePlaneDragger::setSnappingManager(SnappingManager *manager)
{
    m_move->setSnappingManager(manager);
    m_scale->setSnappingManager(manager);
}

bool TranslateScalePlaneDragger::handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                                        osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this) || m_locked)
        return false;
    for (osgManipulator::Dragger *sub : {m_currentScale.get(), static_cast<osgManipulator::Dragger *>(m_rotate.get()),
                                         static_cast<osgManipulator::Dragger *>(m_move.get())})
        if (sub && sub->handle(pointer, event, action))
            return true;
    return false;
}

bool TranslateScalePlaneDragger::handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action)
{
    auto *view = dynamic_cast<osgViewer::View *>(&action);
    if (event.getHandled() || !view)
        return false;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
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
    }
    case osgGA::GUIEventAdapter::DRAG:
    case osgGA::GUIEventAdapter::RELEASE: {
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
    }
    default: return false;
    }
}

bool TranslateScalePlaneDragger::updateGeometryForCurrentScreen(float backingScale, _handleType type)
{
    bool changed = false;
    if (m_scale)
        changed = m_scale->updateGeometryForCurrentScreen(backingScale, type) || changed;
    if (m_arrow)
        changed = m_arrow->updateGeometryForCurrentScreen(backingScale, type) || changed;
    if (m_rotate)
        changed = m_rotate->updateGeometryForCurrentScreen(backingScale, type) || changed;
    return changed;
}

bool TranslateScalePlaneDragger::containsDragger(const osg::NodePath &path)
{
    for (osg::Node *node : path)
        if (dynamic_cast<osgManipulator::Dragger *>(node))
            return true;
    return false;
}
