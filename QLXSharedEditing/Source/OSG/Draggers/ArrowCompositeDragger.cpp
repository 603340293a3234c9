#include "QLXSharedEditing/Source/OSG/Draggers/ArrowCompositeDragger.h"

#include "QLXShared/Source/Logging/QLXLog.h"

ArrowCompositeDragger::ArrowCompositeDragger()
    : m_ends(new ScaleRotatePlaneDragger)
    , m_edge(new osgManipulator::Scale1DDragger(osgManipulator::Scale1DDragger::SCALE_WITH_ORIGIN_AS_PIVOT))
{
    addChild(m_ends.get());
    addDragger(m_ends.get());
    addChild(m_edge.get());
    addDragger(m_edge.get());
    setParentDragger(getParentDragger());
    _selfUpdater = nullptr;
}

ArrowCompositeDragger::~ArrowCompositeDragger() = default;

osg::AutoTransform *ArrowCompositeDragger::createHandleScene(const osg::Vec3f &position, osg::Node *node)
{
    return ScalePlaneDragger::createHandleScene(position, node);
}

void ArrowCompositeDragger::createEdgeScaleDraggerGeometry(osgManipulator::Scale1DDragger &edgeDragger, osg::Node *node)
{
    edgeDragger.removeChildren(0, edgeDragger.getNumChildren());
    m_edgeHandles[0] = createHandleScene(osg::Vec3f(static_cast<float>(edgeDragger.getLeftHandlePosition()), 0, 0),
                                         node);
    m_edgeHandles[1] = createHandleScene(osg::Vec3f(static_cast<float>(edgeDragger.getRightHandlePosition()), 0, 0),
                                         node);
    edgeDragger.addChild(m_edgeHandles[0].get());
    edgeDragger.addChild(m_edgeHandles[1].get());
    edgeDragger.setLeftHandleNode(*m_edgeHandles[0]);
    edgeDragger.setRightHandleNode(*m_edgeHandles[1]);
    // Turns +Z into +X: the edge line (its X) lies along the shape's Z.
    edgeDragger.setMatrix(osg::Matrixd::rotate(osg::Vec3d(0, 0, 1), osg::Vec3d(1, 0, 0)));
}

void ArrowCompositeDragger::setupDefaultGeometry(const osg::Vec2f &size, float scale)
{
    m_edge->setLeftHandlePosition(size.y() / 2);
    m_edge->setRightHandlePosition(-size.y() / 2);
    m_edgeHandleGroup = OSGConfig::createSelectionHandleGroup(scale, kHandleTypeStandard);
    createEdgeScaleDraggerGeometry(*m_edge, m_edgeHandleGroup.get());
    m_ends->setupDefaultGeometry(size, scale);
}

void ArrowCompositeDragger::updateGeometry(const osg::Vec2f &size)
{
    m_ends->updateGeometry(size);
    m_edge->setLeftHandlePosition(size.y() / 2);
    m_edge->setRightHandlePosition(-size.y() / 2);
    if (m_edgeHandles[0])
        m_edgeHandles[0]->setPosition(osg::Vec3d(size.y() / 2, 0, 0));
    if (m_edgeHandles[1])
        m_edgeHandles[1]->setPosition(osg::Vec3d(-size.y() / 2, 0, 0));
}

bool ArrowCompositeDragger::getUseVerticalEdgeDragger() const
{
    return containsNode(m_edge.get()) && getChildIndex(m_edge.get()) < getNumChildren();
}

void ArrowCompositeDragger::setUseVerticalEdgeDragger(bool use)
{
    const bool used = getUseVerticalEdgeDragger();
    if (use && !used)
        addChild(m_edge.get());
    else if (!use && used)
        removeChild(m_edge.get());
}

void ArrowCompositeDragger::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_ends->setEnabled(enabled);
}

bool ArrowCompositeDragger::updateGeometryForCurrentScreen(float backingScale, _handleType type)
{
    if (!OSGConfig::updateGeometryOfHandleNode(m_edgeHandleGroup.get(), backingScale, type))
        return false;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Reset geometry of _handleNode draggers");
    if (!OSGConfig::updateGeometryOfHandleNode(m_ends.get(), backingScale, type))
        return false;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Reset geometry of _scaleRotateDragger draggers");
    return true;
}

bool ArrowCompositeDragger::handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                                   osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this) || !m_enabled)
        return false;
    if (m_ends->handle(pointer, event, action))
        return true;
    return getUseVerticalEdgeDragger() && m_edge->handle(pointer, event, action);
}
