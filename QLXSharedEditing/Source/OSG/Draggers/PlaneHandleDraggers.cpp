#include "QLXSharedEditing/Source/OSG/Draggers/PlaneHandleDraggers.h"

#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/LineWidth>
#include <osg/Texture2D>
#include <osgManipulator/Command>
#include <osgViewer/View>

#include <QtCore/QFileInfo>

#include <cmath>

RetinaAwareObject::~RetinaAwareObject() = default;

namespace {

// Never drawn; still hit by intersections.
class HandleAlwaysCulled : public osg::Drawable::CullCallback
{
public:
    bool cull(osg::NodeVisitor *, osg::Drawable *, osg::RenderInfo *) const override { return true; }
};

constexpr unsigned kPickBit = 4; // picking uses traversal mask 4

osg::Matrixd draggerLocalToWorld(const osg::Node &node)
{
    const osg::NodePathList paths = node.getParentalNodePaths();
    return paths.empty() ? osg::Matrixd::identity() : osg::computeLocalToWorld(paths.front());
}

double signedAngle(osg::Vec3d from, osg::Vec3d to)
{
    if (from.length() > 0)
        from.normalize();
    if (to.length() > 0)
        to.normalize();
    double angle = std::acos(std::clamp(from * to, -1.0, 1.0));
    if (from.z() * to.x() - from.x() * to.z() < 0)
        angle = -angle;
    return angle;
}

osg::Texture2D *bundleTexture(const QString &name)
{
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Images/%1.png").arg(name));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    osg::Image *image = OSGUtils::imageWithFileAtPath(path);
    if (!image)
        return nullptr;
    auto *texture = new osg::Texture2D(image);
    texture->setResizeNonPowerOfTwoHint(false);
    return texture;
}

// A square of `side` centred on the origin in the X-Z plane.
osg::Geometry *xzSquare(float side)
{
    return osg::createTexturedQuadGeometry(osg::Vec3(-side / 2, 0, -side / 2), osg::Vec3(side, 0, 0),
                                           osg::Vec3(0, 0, side), 0, 0, 1, 1);
}

osg::Geometry *armLine(osg::Vec3Array *vertices, const osg::Vec4 &colour, float width)
{
    auto *line = new osg::Geometry;
    line->setVertexArray(vertices);
    auto *colours = new osg::Vec4Array;
    colours->push_back(colour);
    line->setColorArray(colours, osg::Array::BIND_OVERALL);
    line->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
    line->setUseDisplayList(false);
    osg::StateSet *state = line->getOrCreateStateSet();
    state->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::LineWidth(width), osg::StateAttribute::ON);
    return line;
}

float sanitisedScale(float scale) { return std::isnan(scale) || scale < 1.0f ? 1.0f : scale; }

} // namespace

// --- ScalePlaneDragger ---------------------------------------------------------------

ScalePlaneDragger::ScalePlaneDragger()
    : m_corners(new osgManipulator::Scale2DDragger(osgManipulator::Scale2DDragger::SCALE_WITH_OPPOSITE_HANDLE_AS_PIVOT))
    , m_horizontal(
          new osgManipulator::Scale1DDragger(osgManipulator::Scale1DDragger::SCALE_WITH_OPPOSITE_HANDLE_AS_PIVOT))
    , m_vertical(
          new osgManipulator::Scale1DDragger(osgManipulator::Scale1DDragger::SCALE_WITH_OPPOSITE_HANDLE_AS_PIVOT))
{
    for (osgManipulator::Dragger *sub : {static_cast<osgManipulator::Dragger *>(m_corners.get()),
                                         static_cast<osgManipulator::Dragger *>(m_horizontal.get()),
                                         static_cast<osgManipulator::Dragger *>(m_vertical.get())}) {
        addChild(sub);
        addDragger(sub);
    }
    setParentDragger(getParentDragger());
    m_corners->setColor(getDraggerColor());
    m_corners->setPickColor(getPickColor());
    m_horizontal->setColor(getDraggerColor());
    m_horizontal->setPickColor(getPickColor());
    m_vertical->setColor(getDraggerColor());
    m_vertical->setPickColor(getPickColor());
    _selfUpdater = nullptr;
}

ScalePlaneDragger::~ScalePlaneDragger() = default;

osg::AutoTransform *ScalePlaneDragger::createHandleScene(const osg::Vec3f &position, osg::Node *node)
{
    osg::AutoTransform *transform = OSGConfig::createScreenFacingScaledSelectionHandle(node);
    transform->setPosition(position);
    return transform;
}

void ScalePlaneDragger::placeHandles(const osg::Vec2f &size)
{
    const float hw = size.x() / 2;
    const float hh = size.y() / 2;
    m_corners->setTopLeftHandlePosition(osg::Vec2d(-hw, hh));
    m_corners->setBottomLeftHandlePosition(osg::Vec2d(-hw, -hh));
    m_corners->setTopRightHandlePosition(osg::Vec2d(hw, hh));
    m_corners->setBottomRightHandlePosition(osg::Vec2d(hw, -hh));
    m_horizontal->setLeftHandlePosition(-hw);
    m_horizontal->setRightHandlePosition(hw);
    // The vertical dragger's frame turns +Z into +X: its x is the item's -z.
    m_vertical->setLeftHandlePosition(hh);
    m_vertical->setRightHandlePosition(-hh);
    const osg::Vec3f positions[8] = {{-hw, 0, hh}, {-hw, 0, -hh}, {hw, 0, hh}, {hw, 0, -hh},
                                     {-hw, 0, 0},  {hw, 0, 0},    {hh, 0, 0},  {-hh, 0, 0}};
    for (int i = 0; i < 8; ++i)
        if (m_handles[i])
            m_handles[i]->setPosition(positions[i]);
}

void ScalePlaneDragger::setupDefaultGeometry(const osg::Vec2f &size, float scale)
{
    m_handleGroup = OSGConfig::createSelectionHandleGroup(scale, kHandleTypeStandard);
    m_handleGroup->setName("Dragger Handle");
    for (auto &handle : m_handles)
        handle = createHandleScene(osg::Vec3f(), m_handleGroup.get());
    placeHandles(size);
    m_corners->setTopLeftHandleNode(*m_handles[0]);
    m_corners->setBottomLeftHandleNode(*m_handles[1]);
    m_corners->setTopRightHandleNode(*m_handles[2]);
    m_corners->setBottomRightHandleNode(*m_handles[3]);
    m_horizontal->setLeftHandleNode(*m_handles[4]);
    m_horizontal->setRightHandleNode(*m_handles[5]);
    m_vertical->setLeftHandleNode(*m_handles[6]);
    m_vertical->setRightHandleNode(*m_handles[7]);
    for (int i = 0; i < 8; ++i) {
        osgManipulator::Dragger *owner = i < 4   ? static_cast<osgManipulator::Dragger *>(m_corners.get())
                                         : i < 6 ? static_cast<osgManipulator::Dragger *>(m_horizontal.get())
                                                 : static_cast<osgManipulator::Dragger *>(m_vertical.get());
        owner->addChild(m_handles[i].get());
    }
    // Turns +Z into +X: the vertical dragger's line (its X) lies along the item's Z.
    m_vertical->setMatrix(osg::Matrixd::rotate(osg::Vec3d(0, 0, 1), osg::Vec3d(1, 0, 0)));
}

void ScalePlaneDragger::updateGeometry(const osg::Vec2f &size) { placeHandles(size); }

bool ScalePlaneDragger::updateGeometryForCurrentScreen(float backingScale, _handleType)
{
    if (!OSGConfig::updateGeometryOfHandleNode(m_handleGroup.get(), backingScale, kHandleTypeStandard))
        return false;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Reset geometry of draggers");
    return true;
}

void ScalePlaneDragger::setSnappingManager(SnappingManager *manager) { m_snappingManager = manager; }

bool ScalePlaneDragger::handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                               osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this))
        return false;
    if (m_snappingManager) {
        if (event.getEventType() == osgGA::GUIEventAdapter::PUSH) {
            m_snappingManager->refresh();
            m_snappingManager->setShowSnappingLines(true);
        } else if (event.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
            m_snappingManager->setShowSnappingLines(false);
        }
    }
    osg::ref_ptr<osgGA::GUIEventAdapter> copied = new osgGA::GUIEventAdapter(event);
    osgManipulator::PointerInfo moved(pointer);
    auto *view = dynamic_cast<osgViewer::View *>(&action);
    if (!view)
        return false;
    moved.setCamera(view->getCamera());
    if (m_snappingManager) {
        osg::Vec2f snapped;
        if (m_snappingManager->snapPoint(osg::Vec2f(event.getX(), event.getY()), snapped)) {
            copied->setX(snapped.x());
            copied->setY(snapped.y());
            moved.setMousePosition(snapped.x(), snapped.y());
        }
    }
    for (osgManipulator::Dragger *sub : {static_cast<osgManipulator::Dragger *>(m_corners.get()),
                                         static_cast<osgManipulator::Dragger *>(m_horizontal.get()),
                                         static_cast<osgManipulator::Dragger *>(m_vertical.get())}) {
        m_askedSubDragger = sub;
        if (sub->handle(moved, *copied, action)) {
            m_askedSubDragger = nullptr;
            return true;
        }
    }
    m_askedSubDragger = nullptr;
    return false;
}

// --- RotatePlaneDragger ------------------------------------------------------------

RotatePlaneDragger::RotatePlaneDragger()
    : m_projector(new osgManipulator::PlaneProjector(osg::Plane(0, 1, 0, 0)))
{
    _selfUpdater = nullptr;
}

RotatePlaneDragger::~RotatePlaneDragger() = default;

osg::Vec3Array *RotatePlaneDragger::createHandleVertices(float radius, const osg::Vec3f &centre)
{
    auto *vertices = new osg::Vec3Array;
    for (int k = 0; k < 9; ++k) {
        const double a = k * 2.0 * M_PI / 9.0;
        vertices->push_back(osg::Vec3f(centre.x() + static_cast<float>(radius * std::cos(a)), centre.y(),
                                       centre.z() + static_cast<float>(radius * std::sin(a))));
    }
    return vertices;
}

osg::Vec3Array *RotatePlaneDragger::connectingLineVertices() const
{
    const int whole = static_cast<int>(m_handleScale);
    const float t = whole == 2 ? 8.0f : whole == 3 ? 16.0f : 4.0f;
    auto *vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(kRingSize / 2, 0, 0));
    vertices->push_back(osg::Vec3f(kHandleDistance * m_handleScale - 8 - t, 0, 0));
    return vertices;
}

osg::Geometry *RotatePlaneDragger::createDraggableRotationHandleGeometry() const
{
    osg::Geometry *quad = xzSquare(m_handleScale * kHandleSize);
    if (osg::Texture2D *texture = bundleTexture(OSGConfig::getHandleName(kHandleTypeStandard, m_handleScale)))
        quad->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    quad->getOrCreateStateSet()->setMode(GL_BLEND, osg::StateAttribute::ON);
    quad->setName("rotationHandle");
    return quad;
}

osg::Node *RotatePlaneDragger::createHandleScene(float scale)
{
    m_handleScale = sanitisedScale(scale);
    const float s = m_handleScale;
    auto *group = new osg::Group;
    group->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

    const QString ring = plat::Bundle::main().pathForResource(QStringLiteral("Images/rotation_handle.png"));
    if (!ring.isEmpty() && QFileInfo::exists(ring)) {
        osg::Geometry *quad = xzSquare(kRingSize);
        if (osg::Texture2D *texture = bundleTexture(QStringLiteral("rotation_handle")))
            quad->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
        auto *ringGeode = new osg::Geode;
        ringGeode->setName("rotationRing");
        ringGeode->addDrawable(quad);
        ringGeode->getOrCreateStateSet()->setMode(GL_BLEND, osg::StateAttribute::ON);
        ringGeode->setNodeMask(ringGeode->getNodeMask() & ~kPickBit);
        group->addChild(ringGeode);
    }

    m_pickDisc = new osg::Geometry;
    m_pickDisc->setName("rotationPick");
    m_pickDisc->setVertexArray(createHandleVertices(8 * s, osg::Vec3f(kHandleDistance * s, 0, 0)));
    m_pickDisc->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::POLYGON, 0, 9));
    m_pickDisc->setCullCallback(new HandleAlwaysCulled);
    auto *pickGeode = new osg::Geode;
    pickGeode->addDrawable(m_pickDisc.get());
    group->addChild(pickGeode);

    m_handleGeometry = createDraggableRotationHandleGeometry();
    auto *handleGeode = new osg::Geode;
    handleGeode->addDrawable(m_handleGeometry.get());
    auto *screenScaled = new osg::AutoTransform;
    screenScaled->setAutoScaleToScreen(true);
    screenScaled->addChild(handleGeode);
    m_handleTransform = new osg::PositionAttitudeTransform;
    m_handleTransform->setPosition(osg::Vec3d(kHandleDistance * s, 0, 0));
    m_handleTransform->setNodeMask(m_handleTransform->getNodeMask() & ~kPickBit);
    m_handleTransform->addChild(screenScaled);
    group->addChild(m_handleTransform.get());

    osg::ref_ptr<osg::Vec3Array> arm = connectingLineVertices();
    m_darkArm = armLine(arm.get(), osg::Vec4(0, 0, 0, 1), 3.0f);
    m_lightArm = armLine(arm.get(), osg::Vec4(1, 1, 1, 1), 1.0f);
    for (osg::Geometry *line : {m_darkArm.get(), m_lightArm.get()}) {
        auto *geode = new osg::Geode;
        geode->addDrawable(line);
        group->addChild(geode);
    }
    return group;
}

void RotatePlaneDragger::setupDefaultGeometry(float scale)
{
    removeChildren(0, getNumChildren());
    addChild(createHandleScene(scale));
}

bool RotatePlaneDragger::updateGeometryForCurrentScreen(float backingScale, _handleType)
{
    if (!m_handleGeometry || !m_handleTransform)
        return false;
    m_handleScale = sanitisedScale(backingScale);
    const float s = m_handleScale;
    osg::ref_ptr<osg::Geometry> fresh = createDraggableRotationHandleGeometry();
    OSGConfig::copyGeometryArraysFrom(fresh.get(), m_handleGeometry.get());
    m_handleTransform->setPosition(osg::Vec3d(kHandleDistance * s, 0, 0));
    m_pickDisc->setVertexArray(createHandleVertices(8 * s, osg::Vec3f(kHandleDistance * s, 0, 0)));
    m_pickDisc->dirtyBound();
    osg::ref_ptr<osg::Vec3Array> arm = connectingLineVertices();
    for (osg::Geometry *line : {m_darkArm.get(), m_lightArm.get()}) {
        line->setVertexArray(arm.get());
        line->dirtyBound();
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Reset geometry of draggers");
    return true;
}

double RotatePlaneDragger::computeRotation(const osg::Vec3d &v) const { return signedAngle(m_startPoint, v); }

void RotatePlaneDragger::slideHandleTo(double distance)
{
    if (m_handleTransform)
        m_handleTransform->setPosition(osg::Vec3d(distance, 0, 0));
    auto *arm = m_darkArm ? dynamic_cast<osg::Vec3Array *>(m_darkArm->getVertexArray()) : nullptr;
    if (arm && arm->size() >= 2) {
        (*arm)[1].set(static_cast<float>(distance - 8 * m_handleScale), 0, 0);
        arm->dirty();
        m_darkArm->dirtyBound();
        if (m_lightArm)
            m_lightArm->dirtyBound();
    }
}

void RotatePlaneDragger::dispatchRotation(osgManipulator::MotionCommand::Stage stage, double angle,
                                          osgGA::GUIActionAdapter &action)
{
    osg::ref_ptr<osgManipulator::Scale1DCommand> command = new osgManipulator::Scale1DCommand;
    command->setStage(stage);
    command->setLocalToWorldAndWorldToLocal(m_projector->getLocalToWorld(), m_projector->getWorldToLocal());
    command->setScale(angle);
    command->setScaleCenter(0);
    dispatch(*command);
    action.requestRedraw();
}

bool RotatePlaneDragger::handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                                osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this) || !m_enabled)
        return false;
    const double rest = kHandleDistance * m_handleScale;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_projector->setLocalToWorld(draggerLocalToWorld(*this));
        if (m_projector->project(pointer, m_startPoint)) {
            dispatchRotation(osgManipulator::MotionCommand::START, 0, action);
            m_startAngle = computeRotation(osg::Vec3d(rest, 0, 0));
        }
        return true;
    case osgGA::GUIEventAdapter::DRAG: {
        osg::Vec3d projected;
        if (!m_projector->project(pointer, projected))
            return true;
        dispatchRotation(osgManipulator::MotionCommand::MOVE, computeRotation(projected) - m_startAngle, action);
        slideHandleTo(projected.length());
        return true;
    }
    case osgGA::GUIEventAdapter::RELEASE:
        dispatchRotation(osgManipulator::MotionCommand::FINISH, 0, action);
        slideHandleTo(rest);
        return true;
    default: return false;
    }
}

// --- ScaleRotatePlaneDragger ---------------------------------------------------------

ScaleRotatePlaneDragger::ScaleRotatePlaneDragger()
    : m_projector(new osgManipulator::PlaneProjector(osg::Plane(0, 1, 0, 0)))
{
    _selfUpdater = nullptr;
}

ScaleRotatePlaneDragger::~ScaleRotatePlaneDragger() = default;

osg::AutoTransform *ScaleRotatePlaneDragger::createHandleScene(const osg::Vec3f &position, osg::Node *node)
{
    return ScalePlaneDragger::createHandleScene(position, node);
}

void ScaleRotatePlaneDragger::setupDefaultGeometry(const osg::Vec2f &size, float scale)
{
    m_leftX = -size.x() / 2;
    m_rightX = size.x() / 2;
    osg::ref_ptr<osg::Group> handle = OSGConfig::createSelectionHandleGroup(scale, kHandleTypeStandard);
    removeChildren(0, getNumChildren());
    m_left = createHandleScene(osg::Vec3f(m_leftX, 0, 0), handle.get());
    m_right = createHandleScene(osg::Vec3f(m_rightX, 0, 0), handle.get());
    addChild(m_left.get());
    addChild(m_right.get());
}

void ScaleRotatePlaneDragger::updateGeometry(const osg::Vec2f &size)
{
    m_leftX = -size.x() / 2;
    m_rightX = size.x() / 2;
    if (m_left)
        m_left->setPosition(osg::Vec3d(m_leftX, 0, 0));
    if (m_right)
        m_right->setPosition(osg::Vec3d(m_rightX, 0, 0));
}

void ScaleRotatePlaneDragger::setSnappingManager(SnappingManager *manager) { m_snappingManager = manager; }

osg::Vec2f ScaleRotatePlaneDragger::computeRotationAndScale(const osg::Vec3d &point) const
{
    const osg::Matrixd &m = m_projector->getLocalToWorld();
    const osg::Vec3f centre = osg::Vec3d(m_pivotX, 0, 0) * m;
    const osg::Vec3d a = point * m - osg::Vec3d(centre);
    const osg::Vec3d b = m_startPoint * m - osg::Vec3d(centre);
    const double ratio = b.length() > 0 ? a.length() / b.length() : 1.0;
    // The angle from the grabbed end's start to where it is now.
    const float angle = static_cast<float>(signedAngle(b, a));
    return osg::Vec2f(angle, static_cast<float>(ratio));
}

void ScaleRotatePlaneDragger::dispatchScale(osgManipulator::MotionCommand::Stage stage, const osg::Vec2d &scale,
                                            osgGA::GUIActionAdapter &action)
{
    osg::ref_ptr<osgManipulator::Scale2DCommand> command = new osgManipulator::Scale2DCommand;
    command->setStage(stage);
    command->setLocalToWorldAndWorldToLocal(m_projector->getLocalToWorld(), m_projector->getWorldToLocal());
    command->setScale(scale);
    command->setScaleCenter(osg::Vec2d(m_pivotX, 0));
    dispatch(*command);
    action.requestRedraw();
}

bool ScaleRotatePlaneDragger::handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                                     osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this) || !m_enabled)
        return false;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_projector->setLocalToWorld(draggerLocalToWorld(*this));
        if (m_projector->project(pointer, m_startPoint)) {
            m_pivotX = pointer.contains(m_left.get()) ? m_rightX : m_leftX;
            dispatchScale(osgManipulator::MotionCommand::START, osg::Vec2d(0, 1), action);
            if (m_snappingManager) {
                m_snappingManager->refresh();
                m_snappingManager->setShowSnappingLines(true);
            }
        }
        return true;
    case osgGA::GUIEventAdapter::DRAG: {
        osgManipulator::PointerInfo moved(pointer);
        if (m_snappingManager) {
            auto *view = dynamic_cast<osgViewer::View *>(&action);
            if (!view)
                return false;
            moved.setCamera(view->getCamera());
            osg::Vec2f snapped;
            if (m_snappingManager->snapPoint(osg::Vec2f(event.getX(), event.getY()), snapped))
                moved.setMousePosition(snapped.x(), snapped.y());
        }
        osg::Vec3d projected;
        if (m_projector->project(moved, projected)) {
            const osg::Vec2f turn = computeRotationAndScale(projected);
            dispatchScale(osgManipulator::MotionCommand::MOVE, osg::Vec2d(turn.x(), turn.y()), action);
        }
        return true;
    }
    case osgGA::GUIEventAdapter::RELEASE:
        dispatchScale(osgManipulator::MotionCommand::FINISH, osg::Vec2d(0, 1), action);
        if (m_snappingManager)
            m_snappingManager->setShowSnappingLines(false);
        return true;
    default: return false;
    }
}
