#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"

#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"

#include <osg/BlendFunc>
#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/PositionAttitudeTransform>
#include <osg/ShapeDrawable>
#include <osg/Viewport>

#include <cmath>

namespace {

void hudQueueRedraw()
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
}

double hudNowSeconds() { return plat::HostClock::toSeconds(plat::HostClock::now()); }

// Slow at both ends.
float hudEaseInOut(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

// Keeps the light 100 pixels above the window's centre, 400 in front.
class HUDLightFollower : public osg::NodeCallback
{
public:
    explicit HUDLightFollower(const std::shared_ptr<HUD> &hud, osg::PositionAttitudeTransform *light)
        : m_hud(hud)
        , m_light(light)
    {}
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override
    {
        const std::shared_ptr<HUD> hud = m_hud.lock();
        osg::ref_ptr<osg::PositionAttitudeTransform> light;
        if (hud && m_light.lock(light)) {
            const QPointF centre = hud->centerOfWindow();
            const osg::Vec3d wanted(float(centre.x()), float(centre.y() + 100.0), 400.0);
            if (light->getPosition() != wanted) {
                light->setPosition(wanted);
                light->dirtyBound();
            }
        }
        traverse(node, visitor);
    }

private:
    std::weak_ptr<HUD> m_hud;
    osg::observer_ptr<osg::PositionAttitudeTransform> m_light;
};

} // namespace

// --- Fader ------------------------------------------------------------------------

GridFaderCallback::GridFaderCallback() = default;

void GridFaderCallback::recreateAnimation(bool fadeIn)
{
    m_startValue = m_currentValue;
    m_fadeIn = fadeIn;
    m_animating = true;
    m_animationStart = hudNowSeconds();
    hudQueueRedraw();
}

void GridFaderCallback::fadeOut(std::function<void()> completion)
{
    recreateAnimation(false);
    m_completion = std::move(completion);
}

void GridFaderCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    if (visitor && visitor->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR) {
        if (m_animating) {
            const float elapsed = float(hudNowSeconds() - m_animationStart);
            if (elapsed < m_duration) {
                const float p = hudEaseInOut(elapsed / m_duration);
                float v = (1.0f - m_startValue) * p + m_startValue;
                if (std::isnan(v) || v > 1.0f)
                    v = 1.0f;
                m_currentValue = m_fadeIn ? v : 1.0f - v;
                setOpacityOnMaterial(node, m_currentValue * kFullOpacity);
                hudQueueRedraw();
            } else {
                setOpacityOnMaterial(node, m_fadeIn ? kFullOpacity : 0.0);
                hudQueueRedraw();
                m_animating = false;
                m_currentValue = 0.0f;
                if (std::function<void()> completion = std::exchange(m_completion, nullptr))
                    completion();
            }
        }
    }
    traverse(node, visitor);
}

void GridFaderCallback::setOpacityOnMaterial(osg::Node *node, double opacity)
{
    if (!node || !node->asGroup())
        return;
    osg::StateSet *state = node->getOrCreateStateSet();
    if (auto *material = dynamic_cast<osg::Material *>(state->getAttribute(osg::StateAttribute::MATERIAL)))
        material->setAlpha(osg::Material::FRONT_AND_BACK, float(opacity));
}

// --- Tracking -------------------------------------------------------------------------

GridTrackingCallback::GridTrackingCallback(const std::shared_ptr<HUD> &hud)
    : m_hud(hud)
{}

osg::Geode *GridTrackingCallback::setupGridDrawable(osg::Vec3Array *points)
{
    auto *geode = new osg::Geode;
    osg::ref_ptr<osg::Geometry> line = new osg::Geometry;
    line->setVertexArray(points);
    line->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4(0, 1, 0, 1));
    line->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    geode->addDrawable(line.get());
    return geode;
}

void GridTrackingCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    const std::shared_ptr<HUD> hud = m_hud.lock();
    osg::Camera *camera = hud ? hud->mainSceneCamera() : nullptr;
    osg::Group *grid = hud ? hud->staticGrid() : nullptr;
    if (visitor && visitor->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR && camera && grid) {
        const QSizeF window = hud->windowSize();
        const float width = float(window.width());
        const float height = float(window.height());
        const osg::Vec2d origin = OSGUtils::worldToScreen(osg::Vec3d(0, 0, 0), camera);
        const float ox = float(origin.x());
        const float oyScreen = float(origin.y());
        const float spacing = float(OSGUtils::worldToScreen(osg::Vec3d(hud->pixelSpacing(), 0, 0), camera).x());
        const int oy = int(height - oyScreen);
        float stepValue = spacing - ox;
        if (std::isnan(stepValue) || stepValue < 2.0f)
            stepValue = 2.0f;
        const int step = int(stepValue);
        grid->removeChildren(0, grid->getNumChildren());
        float y = float(oy) + 0.5f;
        while (y > 0.0f)
            y -= float(step);
        for (; y <= float(int(height)); y += float(step)) {
            osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
            points->push_back(osg::Vec3(0, y, 0));
            points->push_back(osg::Vec3(width, y, 0));
            grid->addChild(setupGridDrawable(points.get()));
        }
        float x = float(int(ox)) + 0.5f;
        while (x > 0.0f)
            x -= float(step);
        for (; x <= float(int(width)); x += float(step)) {
            osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
            points->push_back(osg::Vec3(x, 0, 0));
            points->push_back(osg::Vec3(x, height, 0));
            grid->addChild(setupGridDrawable(points.get()));
        }
        if (osg::MatrixTransform *marker = hud->drawableOverlay())
            marker->setMatrix(osg::Matrix::translate(ox, float(oy), 0.0f));
    }
    traverse(node, visitor);
}

// --- HUD --------------------------------------------------------------------------------

std::shared_ptr<HUD> HUD::hudWithCamera(osg::Camera *mainCamera)
{
    if (!mainCamera)
        plat::Exception::raise(QStringLiteral("NoCamera"), "Cannot create a HUD with no camera");
    return std::make_shared<HUD>(mainCamera);
}

HUD::HUD(osg::Camera *mainCamera)
    : m_hudCamera(new osg::Camera)
    , m_mainSceneCamera(mainCamera)
{
    m_hudCamera->setProjectionMatrix(osg::Matrix::ortho(0, 1280, 0, 1024, -1, 1));
    m_hudCamera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    m_hudCamera->setViewMatrix(osg::Matrix::identity());
    m_hudCamera->setRenderOrder(osg::Camera::POST_RENDER, 0);
    m_hudCamera->setClearMask(GL_DEPTH_BUFFER_BIT);
    m_hudCamera->setNodeMask(~osg::Node::NodeMask(k_QLX_Pickable));
    m_hudCamera->setName("HUD camera");
    osg::StateSet *state = m_hudCamera->getOrCreateStateSet();
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
}

void HUD::cleanUp() { m_hudCamera = nullptr; }

void HUD::addChild(osg::Node *node)
{
    if (m_hudCamera && node)
        m_hudCamera->addChild(node);
}

QSizeF HUD::windowSize() const
{
    const osg::Viewport *viewport = m_mainSceneCamera ? m_mainSceneCamera->getViewport() : nullptr;
    return viewport ? QSizeF(viewport->width(), viewport->height()) : QSizeF(0, 0);
}

QPointF HUD::centerOfWindow() const
{
    const QSizeF size = windowSize();
    return QPointF(size.width() / 2.0, size.height() / 2.0);
}

void HUD::resize()
{
    if (!m_hudCamera)
        return;
    const QSizeF size = windowSize();
    m_hudCamera->setProjectionMatrix(osg::Matrix::ortho(0, size.width(), 0, size.height(), -1, 1));
    m_hudCamera->setName(
        QStringLiteral("HUD Camera %1x%2").arg(int(size.width())).arg(int(size.height())).toStdString());
}

void HUD::setShowStaticGrid(int spacing)
{
    if (m_staticGridCallback)
        m_staticGridCallback->dropCompletion();
    m_pixelSpacing = std::max(10, spacing);
    if (!m_staticGrid) {
        m_staticGridContainer = new osg::Group;
        m_staticGrid = new osg::Group;
        m_staticGridContainer->addChild(m_staticGrid.get());
        osg::StateSet *state = m_staticGridContainer->getOrCreateStateSet();
        state->setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        state->setAttributeAndModes(
            new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
            osg::StateAttribute::ON);
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setAlpha(osg::Material::FRONT_AND_BACK, 1.0f);
        material->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(0, 1, 0, 0.9f));
        state->setAttributeAndModes(material.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        createCenterShape();
        createLighting();
        state->setAttributeAndModes(new osg::LineWidth(1.0f), osg::StateAttribute::ON);
        m_gridTrackingCallback = new GridTrackingCallback(shared_from_this());
        m_staticGridCallback = new GridFaderCallback;
        m_staticGridContainer->addUpdateCallback(m_gridTrackingCallback.get());
        m_staticGridContainer->addUpdateCallback(m_staticGridCallback.get());
        if (m_hudCamera)
            m_hudCamera->addChild(m_staticGridContainer.get());
    }
    m_staticGridCallback->recreateAnimation(true);
    m_staticGridContainer->setNodeMask(0xffff);
    hudQueueRedraw();
}

void HUD::hideStaticGrid()
{
    if (!m_staticGridContainer)
        return;
    const std::weak_ptr<HUD> weakSelf = weak_from_this();
    m_staticGridCallback->fadeOut([weakSelf] {
        Serializer::asyncOnMain([weakSelf] {
            if (const std::shared_ptr<HUD> hud = weakSelf.lock()) {
                if (hud->m_staticGridContainer)
                    hud->m_staticGridContainer->setNodeMask(0);
                hudQueueRedraw();
            }
        });
    });
}

bool HUD::staticGridIsVisible() const { return m_staticGridContainer && m_staticGridContainer->getNodeMask() != 0; }

void HUD::createCenterShape()
{
    m_drawableOverlay = new osg::MatrixTransform;
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setAlpha(osg::Material::FRONT, 1.0f);
    material->setEmission(osg::Material::FRONT, osg::Vec4(0, 1, 0, 1));
    material->setShininess(osg::Material::FRONT, 128.0f);
    m_drawableOverlay->getOrCreateStateSet()->setAttributeAndModes(material.get(), osg::StateAttribute::ON
                                                                                       | osg::StateAttribute::OVERRIDE);
    osg::ref_ptr<osg::Geode> cone = new osg::Geode;
    cone->addDrawable(new osg::ShapeDrawable(new osg::Cone(osg::Vec3(0, 0, 0), 20.0f, 50.0f)));
    putGeodeAtPosition(cone.get(), osg::Vec3f(0, -40, 0), osg::Quat(osg::PI_2, osg::X_AXIS));
    putGeodeAtPosition(cone.get(), osg::Vec3f(0, 40, 0), osg::Quat(-osg::PI_2, osg::X_AXIS));
    putGeodeAtPosition(cone.get(), osg::Vec3f(-40, 0, 0), osg::Quat(-osg::PI_2, osg::Y_AXIS));
    putGeodeAtPosition(cone.get(), osg::Vec3f(40, 0, 0), osg::Quat(osg::PI_2, osg::Y_AXIS));
    m_staticGridContainer->addChild(m_drawableOverlay.get());
}

void HUD::createLighting()
{
    osg::ref_ptr<osg::Light> light = new osg::Light(0);
    light->setAmbient(osg::Vec4(0, 0, 0, 0.5f));
    light->setDiffuse(osg::Vec4(1, 1, 1, 1));
    light->setSpecular(osg::Vec4(1, 1, 1, 1));
    light->setPosition(osg::Vec4(0, 0, 0, 1));
    light->setDirection(osg::Vec3(0, 0, 1));
    osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
    source->setLight(light.get());
    source->setLocalStateSetModes(osg::StateAttribute::ON);
    source->setStateSetModes(*m_drawableOverlay->getOrCreateStateSet(), osg::StateAttribute::ON);
    osg::ref_ptr<osg::PositionAttitudeTransform> holder = new osg::PositionAttitudeTransform;
    holder->addChild(source.get());
    m_staticGridContainer->addChild(holder.get());
    m_staticGridContainer->addUpdateCallback(new HUDLightFollower(shared_from_this(), holder.get()));
}

void HUD::putGeodeAtPosition(osg::Geode *geode, const osg::Vec3f &position, const osg::Quat &attitude)
{
    osg::ref_ptr<osg::PositionAttitudeTransform> placed = new osg::PositionAttitudeTransform;
    placed->setPosition(position);
    placed->setAttitude(attitude);
    placed->addChild(geode);
    m_drawableOverlay->addChild(placed.get());
}
