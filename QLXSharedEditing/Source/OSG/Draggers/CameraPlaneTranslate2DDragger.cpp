#include "QLXSharedEditing/Source/OSG/Draggers/CameraPlaneTranslate2DDragger.h"

#include "QLXSharedEditing/Source/OSG/Draggers/OSGConfig.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"

#include <osg/BlendFunc>
#include <osg/ColorMask>
#include <osg/Geode>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/PolygonMode>
#include <osg/Stencil>
#include <osgManipulator/Command>
#include <osgViewer/View>

namespace {

void setOutlineVertices(osg::Geometry *outline, float left, float right, float bottom, float top)
{
    auto *vertices = outline ? dynamic_cast<osg::Vec3Array *>(outline->getVertexArray()) : nullptr;
    if (!vertices || vertices->size() < 4)
        return;
    (*vertices)[0].set(left, 0, top);
    (*vertices)[1].set(left, 0, bottom);
    (*vertices)[2].set(right, 0, bottom);
    (*vertices)[3].set(right, 0, top);
    vertices->dirty();
    outline->dirtyBound();
}

void styleOutline(osg::Geometry *outline, const osg::Vec4 &colour, float width, int bin)
{
    osg::StateSet *state = outline->getOrCreateStateSet();
    auto *material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
    state->setAttributeAndModes(material, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::LineWidth(width), osg::StateAttribute::ON);
    state->setRenderBinDetails(bin, "RenderBin");
}

osg::Vec2d toWindow(const osg::Vec3d &local, const osg::Matrixd &localToWorld, const osg::Matrixd &worldToWindow)
{
    const osg::Vec3d window = (local * localToWorld) * worldToWindow;
    return osg::Vec2d(window.x(), window.y());
}

} // namespace

CameraPlaneTranslate2DDragger::CameraPlaneTranslate2DDragger()
    : m_projector(new osgManipulator::PlaneProjector)
{
    // The manipulator places the dragger; it never moves itself.
    _selfUpdater = nullptr;
}

CameraPlaneTranslate2DDragger::~CameraPlaneTranslate2DDragger() = default;

osg::Geometry *CameraPlaneTranslate2DDragger::createRectangle(float left, float right, float bottom, float top)
{
    auto *outline = new osg::Geometry;
    outline->setVertexArray(new osg::Vec3Array(4));
    setOutlineVertices(outline, left, right, bottom, top);
    outline->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    outline->setUseDisplayList(false);
    outline->setUseVertexBufferObjects(true);
    return outline;
}

void CameraPlaneTranslate2DDragger::setExtents(const osg::Vec2f &size)
{
    m_left = -size.x() / 2;
    m_bottom = -size.y() / 2;
    m_right = size.x() / 2;
    m_top = size.y() / 2;
}

void CameraPlaneTranslate2DDragger::setupDefaultGeometry(const osg::Vec2f &size)
{
    if (!m_outlineGroup) {
        m_outlineGroup = new osg::Group;
        m_outlineGroup->setName("outline");
        osg::StateSet *state = m_outlineGroup->getOrCreateStateSet();
        state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        state->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
        state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
        auto *stencil = new osg::Stencil;
        stencil->setFunction(osg::Stencil::NOTEQUAL, k_QLX_Stencil_2, k_QLX_Stencil_2);
        stencil->setOperation(osg::Stencil::KEEP, osg::Stencil::KEEP, osg::Stencil::KEEP);
        state->setAttributeAndModes(stencil, osg::StateAttribute::ON);
        state->setAttribute(new osg::ColorMask(true, true, true, true));
        state->setAttributeAndModes(new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE),
                                    osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        addChild(m_outlineGroup.get());
    } else {
        m_outlineGroup->removeChildren(0, m_outlineGroup->getNumChildren());
    }
    setExtents(size);
    m_darkOutline = createRectangle(m_left, m_right, m_bottom, m_top);
    styleOutline(m_darkOutline.get(), osg::Vec4(0, 0, 0, 1), 3.0f, 0);
    m_lightOutline = createRectangle(m_left, m_right, m_bottom, m_top);
    styleOutline(m_lightOutline.get(), osg::Vec4(1, 1, 1, 1), 1.0f, 1);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(m_darkOutline.get());
    geode->addDrawable(m_lightOutline.get());
    m_outlineGroup->addChild(geode.get());
}

void CameraPlaneTranslate2DDragger::updateGeometry(const osg::Vec2f &size)
{
    if (!m_outlineGroup)
        return;
    setExtents(size);
    setOutlineVertices(m_darkOutline.get(), m_left, m_right, m_bottom, m_top);
    setOutlineVertices(m_lightOutline.get(), m_left, m_right, m_bottom, m_top);
}

void CameraPlaneTranslate2DDragger::setShowGeometry(bool show)
{
    if (m_outlineGroup)
        m_outlineGroup->setNodeMask(show ? 0xffffu : 0u);
}

bool CameraPlaneTranslate2DDragger::getShowGeometry() const
{
    return m_outlineGroup && m_outlineGroup->getNodeMask() != 0;
}

void CameraPlaneTranslate2DDragger::setSnappingManager(SnappingManager *manager) { m_snappingManager = manager; }

void CameraPlaneTranslate2DDragger::dispatchTranslation(osgManipulator::MotionCommand::Stage stage,
                                                        const osg::Vec3d &translation, osgGA::GUIActionAdapter &action)
{
    osg::ref_ptr<osgManipulator::TranslateInPlaneCommand> command = new osgManipulator::TranslateInPlaneCommand(
        m_projector->getPlane());
    command->setStage(stage);
    command->setLocalToWorldAndWorldToLocal(m_projector->getLocalToWorld(), m_projector->getWorldToLocal());
    command->setTranslation(translation);
    command->setReferencePoint(m_startPoint);
    dispatch(*command);
    action.requestRedraw();
}

bool CameraPlaneTranslate2DDragger::handle(const osgManipulator::PointerInfo &pointer,
                                           const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action)
{
    if (!pointer.contains(this))
        return false;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        if (m_snappingManager) {
            m_snappingManager->refresh();
            m_snappingManager->setShowSnappingLines(true);
        }
        const osg::NodePathList paths = getParentalNodePaths();
        m_startTransform = paths.empty() ? getMatrix() : osg::computeLocalToWorld(paths.front());
        const osg::Vec3d grabbed = pointer.getLocalIntersectPoint() * m_startTransform;
        m_horizontalPoint = m_horizontalTarget = m_verticalPoint = m_verticalTarget = -1;
        m_projector->setPlane(osg::Plane(0, 1, 0, -grabbed.y()));
        m_projector->setLocalToWorld(osg::Matrixd::identity());
        if (!m_projector->project(pointer, m_startPoint))
            return true;
        dispatchTranslation(osgManipulator::MotionCommand::START, osg::Vec3d(), action);
        return true;
    }
    case osgGA::GUIEventAdapter::DRAG: {
        if (!m_draggingEnabled)
            return false;
        auto *view = dynamic_cast<osgViewer::View *>(&action);
        if (!view)
            return false;
        osg::Camera *camera = view->getCamera();
        if (!camera || !camera->getViewport())
            return true;
        osgManipulator::PointerInfo moved(pointer);
        moved.setCamera(camera);
        const osg::Matrixd worldToWindow = camera->getViewMatrix() * camera->getProjectionMatrix()
                                           * camera->getViewport()->computeWindowMatrix();
        osg::Matrixd placed = m_startTransform;
        osg::Vec3d raw;
        if (m_projector->project(pointer, raw))
            placed = m_startTransform * osg::Matrixd::translate(raw - m_startPoint);
        if (m_snappingManager) {
            std::vector<osg::Vec2f> points;
            for (const osg::Vec3d &local : {osg::Vec3d(0, 0, 0), osg::Vec3d(m_left, 0, 0), osg::Vec3d(m_right, 0, 0),
                                            osg::Vec3d(0, 0, m_top), osg::Vec3d(0, 0, m_bottom)}) {
                const osg::Vec2d window = toWindow(local, placed, worldToWindow);
                points.emplace_back(static_cast<float>(window.x()), static_cast<float>(window.y()));
            }
            osg::Vec2f offset;
            int xPoint = -1;
            int xTarget = -1;
            int yPoint = -1;
            int yTarget = -1;
            if (m_snappingManager->snapPointVec(points, offset, xPoint, xTarget, yPoint, yTarget)) {
                if (xPoint != m_horizontalPoint || xTarget != m_horizontalTarget) {
                    m_horizontalPoint = xPoint;
                    m_horizontalTarget = xTarget;
                    m_snappedWindowX = event.getX() + offset.x();
                }
                if (yPoint != m_verticalPoint || yTarget != m_verticalTarget) {
                    m_verticalPoint = yPoint;
                    m_verticalTarget = yTarget;
                    m_snappedWindowY = event.getY() + offset.y();
                }
                const double x = m_horizontalPoint >= 0 ? m_snappedWindowX : event.getX();
                const double y = m_verticalPoint >= 0 ? m_snappedWindowY : event.getY();
                moved.setMousePosition(static_cast<float>(x), static_cast<float>(y));
            }
        }
        osg::Vec3d projected;
        if (m_projector->project(moved, projected))
            dispatchTranslation(osgManipulator::MotionCommand::MOVE, projected - m_startPoint, action);
        return true;
    }
    case osgGA::GUIEventAdapter::RELEASE:
        if (m_snappingManager)
            m_snappingManager->setShowSnappingLines(false);
        dispatchTranslation(osgManipulator::MotionCommand::FINISH, osg::Vec3d(), action);
        return true;
    default: return false;
    }
}
