#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGScreencastItem.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include <osg/StateSet>

#include <algorithm>

// Answers for the item's current data source, or "nothing to draw" without one.
class OSGRealtimeScreenMediaItem::SourceForwarder : public MouseCursorDataSource
{
public:
    explicit SourceForwarder(const OSGRealtimeScreenMediaItem &item)
        : m_item(item)
    {}

    QPointF convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source ? source->convertPointFromGlobalToScreencastCoords(globalPoint, timeInSeconds) : globalPoint;
    }
    double currentCursorTimeInSeconds() const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source ? source->currentCursorTimeInSeconds() : 0.0;
    }
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source ? source->currentAbsoluteCursorTimeFromLastVideoFrame() : plat::MediaTime::invalid();
    }
    std::shared_ptr<MouseCursorManager> cursorManager() const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source ? source->cursorManager() : nullptr;
    }
    bool cursorVisible() const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source && source->cursorVisible();
    }
    float cursorOpacity() const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source ? source->cursorOpacity() : 0.0f;
    }
    double recordingScaleFactor() const override
    {
        const auto source = m_item.mouseCursorDataSource();
        return source ? source->recordingScaleFactor() : 1.0;
    }

private:
    // The forwarder is owned by the item and reached by the callbacks only
    // through a weak reference, so it never outlives the item.
    const OSGRealtimeScreenMediaItem &m_item;
};

OSGRealtimeScreenMediaItem::OSGRealtimeScreenMediaItem(ConstructionKey key)
    : OSGSampleBufferOSGItem(key)
    , m_forwarder(std::make_shared<SourceForwarder>(*this))
{}

OSGRealtimeScreenMediaItem::~OSGRealtimeScreenMediaItem() = default;

bool OSGRealtimeScreenMediaItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                                        plat::ErrorPtr *error)
{
    const bool built = OSGSampleBufferOSGItem::initializeOSGNodeGraph(scene, targetDisplay, error);
    constructCursorNode();
    return built;
}

void OSGRealtimeScreenMediaItem::constructCursorNode()
{
    GraphGuard guard(*this);
    if (m_cursorTransform)
        return;
    m_cursorTransform = OSGScreencastItem::makeCursorNode(m_forwarder, m_cursorTexture);
    if (m_rotateTransform)
        m_rotateTransform->addChild(m_cursorTransform.get());
}

std::shared_ptr<MouseCursorDataSource> OSGRealtimeScreenMediaItem::mouseCursorDataSource() const
{
    std::lock_guard lock(m_sourceMutex);
    return m_mouseCursorDataSource.lock();
}

void OSGRealtimeScreenMediaItem::setMouseCursorDataSource(const std::weak_ptr<MouseCursorDataSource> &source)
{
    {
        std::lock_guard lock(m_sourceMutex);
        m_mouseCursorDataSource = source;
    }
    setRequiresSceneRedisplay();
}

// --- The cover -----------------------------------------------------------------------

void OSGRealtimeScreenMediaItem::showCover()
{
    GraphGuard guard(*this);
    if (!m_coverGeode) {
        m_coverGeode = new osg::Geode;
        m_coverGeode->setName(getDerivedName("cover-geode"));
        // Drawn after the picture it lies on (same plane), whatever the
        // state sorting of the item's own bin does.
        m_coverGeode->getOrCreateStateSet()->setRenderBinDetails(1, "RenderBin");
        m_coverDrawable = new osg::Geometry;
        m_coverDrawable->setName(getDerivedName("cover-drawable"));
        m_coverDrawable->setVertexArray(new osg::Vec3Array(4));
        setCoverVertices(QRectF());
        auto *colours = new osg::Vec4Array;
        colours->push_back(osg::Vec4f(kCoverGrey, kCoverGrey, kCoverGrey, 1.0f));
        m_coverDrawable->setColorArray(colours, osg::Array::BIND_OVERALL);
        m_coverDrawable->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
        m_coverDrawable->setDataVariance(osg::Object::DYNAMIC);
        m_coverDrawable->setUseDisplayList(false);
        m_coverGeode->addDrawable(m_coverDrawable.get());
    }
    if (m_rotateTransform && !m_rotateTransform->containsNode(m_coverGeode.get()))
        m_rotateTransform->addChild(m_coverGeode.get());
    setRequiresSceneRedisplay();
}

void OSGRealtimeScreenMediaItem::hideCover()
{
    GraphGuard guard(*this);
    if (m_coverGeode && m_rotateTransform && m_rotateTransform->containsNode(m_coverGeode.get())) {
        m_rotateTransform->removeChild(m_coverGeode.get());
        setRequiresSceneRedisplay();
    }
}

bool OSGRealtimeScreenMediaItem::coverIsShown() const
{
    GraphGuard guard(*this);
    return m_coverGeode && m_rotateTransform && m_rotateTransform->containsNode(m_coverGeode.get());
}

void OSGRealtimeScreenMediaItem::updateCoverPositionForPreviewPosition(const QRectF &rect)
{
    GraphGuard guard(*this);
    showCover();
    setCoverVertices(rect);
    setRequiresSceneRedisplay();
}

void OSGRealtimeScreenMediaItem::setCoverVertices(const QRectF &rect)
{
    auto *vertices = m_coverDrawable ? dynamic_cast<osg::Vec3Array *>(m_coverDrawable->getVertexArray()) : nullptr;
    if (!vertices || vertices->size() < 4)
        return;
    const QSizeF size = scaledVisibleGeometrySize();
    const double hw = size.width() / 2;
    const double hh = size.height() / 2;
    const auto clampX = [hw](double v) { return static_cast<float>(std::clamp(v, -hw, hw)); };
    const auto clampZ = [hh](double v) { return static_cast<float>(std::clamp(v, -hh, hh)); };
    const float x0 = clampX(rect.x() - hw);
    const float x1 = clampX(rect.x() - hw + rect.width());
    const float z0 = clampZ(rect.y() - hh);
    const float z1 = clampZ(rect.y() - hh + rect.height());
    (*vertices)[0].set(x0, 0, z0);
    (*vertices)[1].set(x1, 0, z0);
    (*vertices)[2].set(x1, 0, z1);
    (*vertices)[3].set(x0, 0, z1);
    vertices->dirty();
    m_coverDrawable->dirtyBound();
}
