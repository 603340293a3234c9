// Click animations of the screencast item: every recorded button press has a
// 96 x 96 textured square that fades in along the ease-out curve and shrinks
// from 115 % to its set size over the segment's click duration.
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGScreencastItem.h"
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"

#include "Platform/Layers/TimingFunction.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/StateSet>

#include <cstdio>

namespace {

constexpr float kClickHalfSide = 48.0f;

struct ClickTiming
{
    bool alive = false;
    double t = 0; // playhead source seconds
    double duration = 0;
    std::shared_ptr<ScreencastSegment> screencast;
};

ClickTiming clickTiming(const std::weak_ptr<Project> &weakProject, const std::weak_ptr<OSGScreencastItem> &weakItem)
{
    ClickTiming timing;
    const std::shared_ptr<Project> project = weakProject.lock();
    const std::shared_ptr<OSGScreencastItem> item = weakItem.lock();
    if (!project || !item)
        return timing;
    timing.alive = true;
    timing.t = item->playheadSourceSeconds(project);
    timing.screencast = item->asScreencastSegment();
    timing.duration = timing.screencast ? timing.screencast->mouseAnimationDuration() : 0.0;
    return timing;
}

// The eased progress for elapsed e of a click lasting d (0 outside 0 < e < d
// or before the source start).
double clickEased(double t, double e, double d, bool *inside)
{
    *inside = t >= 0 && e > 0 && e < d;
    if (!*inside)
        return 0.0;
    return plat::TimingFunction::easeOut().valueAt(static_cast<float>(e / d));
}

} // namespace

std::string OSGScreencastItem::nameForMouseAnimation(double pressTime)
{
    char name[64];
    std::snprintf(name, sizeof name, "mouseanim-%2.5f", pressTime);
    return name;
}

double OSGScreencastItem::playheadSourceSeconds(const std::shared_ptr<Project> &owner) const
{
    const std::shared_ptr<UserInterfaceState> state = owner ? owner->uiState() : nullptr;
    const std::shared_ptr<BasicSegment> shown = segment();
    if (!state || !shown)
        return 0.0;
    return shown->convertTimeFromTargetToSource(state->playheadPosition()).seconds();
}

void OSGScreencastItem::constructMouseAnimationNodes()
{
    GraphGuard guard(*this);
    if (m_mouseAnimations) {
        m_mouseAnimations->removeChildren(0, m_mouseAnimations->getNumChildren());
    } else {
        m_mouseAnimations = new osg::Group;
        m_mouseAnimations->setName("mouseAnimations");
        if (m_rotateTransform)
            m_rotateTransform->addChild(m_mouseAnimations.get());
    }
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    if (!asAssetSegment() || !screencast)
        return;
    const std::shared_ptr<MetadataRecorder> metadata = screencast->metadata();
    const double start = metadata ? metadata->startTimeOfRecording() : 0.0;
    const std::shared_ptr<ScreencastAsset> asset = screencast->screencastAsset();
    const std::shared_ptr<MouseAnimationManager> manager = asset ? asset->mouseAnimationManager() : nullptr;
    if (!manager)
        return;
    for (const MetadataRecorderEventPtr &event : manager->sortedButtonDownEvents())
        if (event && event->timestamp() > 0)
            addMouseAnimationAtTime(event->timestamp() - start, event->locationOnScreen());
}

void OSGScreencastItem::addMouseAnimationAtTime(double pressTime, QPointF globalPosition)
{
    GraphGuard guard(*this);
    if (!m_mouseAnimations)
        return;
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    const QColor colour = screencast ? screencast->mouseAnimationColor() : QColor(Qt::white);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    auto *vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(-kClickHalfSide, 1, -kClickHalfSide));
    vertices->push_back(osg::Vec3f(kClickHalfSide, 1, -kClickHalfSide));
    vertices->push_back(osg::Vec3f(kClickHalfSide, 1, kClickHalfSide));
    vertices->push_back(osg::Vec3f(-kClickHalfSide, 1, kClickHalfSide));
    geometry->setVertexArray(vertices);
    auto *normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0, -1, 0));
    geometry->setNormalArray(normals, osg::Array::BIND_OVERALL);
    auto *colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4f(colour.redF(), colour.greenF(), colour.blueF(), 1));
    geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto *coordinates = new osg::Vec2Array;
    for (const osg::Vec2f corner : {osg::Vec2f(0, 0), osg::Vec2f(1, 0), osg::Vec2f(1, 1), osg::Vec2f(0, 1)})
        coordinates->push_back(corner);
    geometry->setTexCoordArray(0, coordinates, osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setUseDisplayList(false);
    geometry->setUserValue("startTime", pressTime);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(nameForMouseAnimation(pressTime));
    osg::StateSet *state = geode->getOrCreateStateSet();
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::Program, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    geode->addDrawable(geometry.get());

    const auto self = std::static_pointer_cast<OSGScreencastItem>(shared_from_this());
    geometry->setCullCallback(new MouseAnimationCullCallback(m_project, self));
    geometry->setUpdateCallback(new MouseAnimationTextureUpdateCallback(m_project, self, pressTime));
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setUpdateCallback(new MouseAnimationScaleUpdateCallback(m_project, self, pressTime, globalPosition));
    transform->addChild(geode.get());
    m_mouseAnimations->addChild(transform.get());
}

void OSGScreencastItem::setMouseAnimationVisibility()
{
    GraphGuard guard(*this);
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    if (m_mouseAnimations)
        m_mouseAnimations->setNodeMask(screencast && screencast->mouseClicksEnabled() ? 0xFFFFu : 0u);
}

// --- Callbacks -------------------------------------------------------------------------

MouseAnimationCullCallback::MouseAnimationCullCallback(std::weak_ptr<Project> project,
                                                       std::weak_ptr<OSGScreencastItem> item)
    : m_project(std::move(project))
    , m_item(std::move(item))
{}

bool MouseAnimationCullCallback::cull(osg::NodeVisitor *, osg::Drawable *drawable, osg::RenderInfo *) const
{
    const ClickTiming timing = clickTiming(m_project, m_item);
    double start = 0;
    if (!timing.alive || !drawable || !drawable->getUserValue("startTime", start))
        return true;
    // A press's time is a difference of host-clock seconds and the
    // playhead's comes through the segment's mapping: either may be a few
    // hundred picoseconds off, so the window's ends are widened by a
    // nanosecond to stay in it.
    constexpr double kSameInstantSeconds = 1e-9;
    return timing.t < start - kSameInstantSeconds || timing.t > start + timing.duration + kSameInstantSeconds;
}

MouseAnimationTextureUpdateCallback::MouseAnimationTextureUpdateCallback(std::weak_ptr<Project> project,
                                                                         std::weak_ptr<OSGScreencastItem> item,
                                                                         double startTime)
    : m_project(std::move(project))
    , m_item(std::move(item))
    , m_startTime(startTime)
{}

void MouseAnimationTextureUpdateCallback::update(osg::NodeVisitor *, osg::Drawable *drawable)
{
    const ClickTiming timing = clickTiming(m_project, m_item);
    osg::Geometry *geometry = drawable ? drawable->asGeometry() : nullptr;
    if (!timing.alive || !timing.screencast || !geometry)
        return;
    bool inside = false;
    const double v = clickEased(timing.t, timing.t - m_startTime, timing.duration, &inside);
    const int style = timing.screencast->mouseAnimationStyle();
    if (style != m_style) {
        const std::shared_ptr<ScreencastAsset> asset = timing.screencast->screencastAsset();
        const std::shared_ptr<MouseAnimationManager> manager = asset ? asset->mouseAnimationManager() : nullptr;
        osg::ref_ptr<osg::Texture2D> texture;
        if (manager && style == 1)
            texture = manager->haloTexture();
        else if (manager && style == 2)
            texture = manager->solidTexture();
        if (texture) {
            geometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
            m_style = style;
        }
    }
    const QColor colour = timing.screencast->mouseAnimationColor();
    auto *colours = dynamic_cast<osg::Vec4Array *>(geometry->getColorArray());
    if (!colours || colours->empty())
        return;
    const float f = static_cast<float>(v);
    (*colours)[0].set(colour.redF() * f, colour.greenF() * f, colour.blueF() * f, colour.alphaF() * f);
    colours->dirty();
}

MouseAnimationScaleUpdateCallback::MouseAnimationScaleUpdateCallback(std::weak_ptr<Project> project,
                                                                     std::weak_ptr<OSGScreencastItem> item,
                                                                     double startTime, QPointF position)
    : m_project(std::move(project))
    , m_item(std::move(item))
    , m_startTime(startTime)
    , m_position(position)
{}

void MouseAnimationScaleUpdateCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    const ClickTiming timing = clickTiming(m_project, m_item);
    auto *transform = dynamic_cast<osg::MatrixTransform *>(node);
    const std::shared_ptr<OSGScreencastItem> item = m_item.lock();
    if (timing.alive && item && transform && timing.screencast) {
        const QPointF converted = item->convertPointFromGlobalToScreencastCoords(m_position, timing.t);
        if (converted != m_lastConverted) {
            m_lastConverted = converted;
            transform->setMatrix(osg::Matrixd::translate(converted.x(), 0, converted.y()));
            m_baseMatrix = transform->getMatrix();
            m_baseCaptured = true;
        }
        if (!m_baseCaptured) {
            m_baseMatrix = transform->getMatrix();
            m_baseCaptured = true;
        }
        double k = timing.screencast->mouseAnimationScale() / 100.0;
        bool inside = false;
        const double w = clickEased(timing.t, timing.t - m_startTime, timing.duration, &inside);
        if (inside)
            k *= (1.0 - w) * 0.15 + 1.0;
        transform->setMatrix(osg::Matrixd::scale(k, 1, k) * m_baseMatrix);
    }
    traverse(node, visitor);
}
