#include "QLXSharedEditing/Source/OSG/Media Items/OSGScreencastItem.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Input/CursorImage.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/StateSet>

#include <cstdio>
#include <cstring>

std::shared_ptr<OSGScreencastItem> OSGScreencastItem::osgPlayerMediaItemWithPlayer(
    const AVFPlayerPtr &player, const std::shared_ptr<BasicSegment> &segment,
    const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster, const std::shared_ptr<OSGBasicScene> &scene,
    const std::shared_ptr<OSGBasicScene> &undo, const std::shared_ptr<Project> &project)
{
    auto item = OSGAVPlayerMediaItem::osgPlayerMediaItemWithPlayer<OSGScreencastItem>(player, segment, openGLMaster,
                                                                                      scene, undo);
    item->m_project = project;
    return item;
}

OSGScreencastItem::OSGScreencastItem(ConstructionKey key)
    : OSGAVPlayerMediaItem(key)
{}

OSGScreencastItem::~OSGScreencastItem() = default;

bool OSGScreencastItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                               plat::ErrorPtr *error)
{
    const bool built = OSGAVPlayerMediaItem::initializeOSGNodeGraph(scene, targetDisplay, error);
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    if (screencast && screencast->hasScreenVideoTrack()) {
        constructMouseAnimationNodes();
        constructCursorNode();
        setMouseAnimationVisibility();
    }
    return built;
}

void OSGScreencastItem::constructCursorNode()
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    const std::shared_ptr<ScreencastAsset> asset = screencast ? screencast->screencastAsset() : nullptr;
    const std::shared_ptr<MouseCursorManager> manager = asset ? asset->mouseCursorManager() : nullptr;
    if (!manager || !manager->hasMouseEvents())
        return;
    GraphGuard guard(*this);
    const std::shared_ptr<MouseCursorDataSource> self(shared_from_this(), static_cast<MouseCursorDataSource *>(this));
    m_cursorTransform = makeCursorNode(self, m_cursorTexture);
    if (m_rotateTransform)
        m_rotateTransform->addChild(m_cursorTransform.get());
}

osg::ref_ptr<osg::MatrixTransform> OSGScreencastItem::makeCursorNode(
    const std::weak_ptr<MouseCursorDataSource> &dataSource, osg::ref_ptr<osg::Texture2D> &texture)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setName("cursor");
    auto *normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0, -1, 0));
    geometry->setNormalArray(normals, osg::Array::BIND_OVERALL);
    auto *colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4f(1, 1, 1, 1));
    geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto *coordinates = new osg::Vec2Array;
    for (const osg::Vec2f corner : {osg::Vec2f(0, 0), osg::Vec2f(1, 0), osg::Vec2f(1, 1), osg::Vec2f(0, 1)})
        coordinates->push_back(corner);
    geometry->setTexCoordArray(0, coordinates, osg::Array::BIND_PER_VERTEX);
    geometry->setVertexArray(new osg::Vec3Array(4));
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setUseDisplayList(false);

    texture = new osg::Texture2D;
    texture->setResizeNonPowerOfTwoHint(false);
    osg::StateSet *state = geometry->getOrCreateStateSet();
    state->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::Program, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);

    geometry->setUpdateCallback(new MouseCursorImageUpdateCallback(dataSource));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName("cursorGeode");
    geode->addDrawable(geometry.get());
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setName("cursorTransform");
    transform->setUpdateCallback(new MouseCursorImagePositionCallback(dataSource));
    transform->addChild(geode.get());
    return transform;
}

void OSGScreencastItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                               const plat::KeyValueChange &change)
{
    OSGAVPlayerMediaItem::observeValueForKeyPath(keyPath, object, change);
    if (keyPath != kAssetShowKeypressAnimations && keyPath != kAssetShowMouseClickAnimations)
        return;
    const bool clicks = keyPath == kAssetShowMouseClickAnimations;
    const std::weak_ptr<BaseOSGMediaItem> weakSelf = weak_from_this();
    Serializer::asyncOnMain([weakSelf, clicks] {
        const BaseOSGMediaItemPtr item = weakSelf.lock();
        if (!item)
            return;
        if (clicks)
            static_cast<OSGScreencastItem &>(*item).setMouseAnimationVisibility();
        item->setRequiresSceneRedisplay();
    });
}

// --- MouseCursorDataSource ---------------------------------------------------------

QPointF OSGScreencastItem::convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    return screencast ? screencast->convertPointFromGlobalToScreencastCoords(globalPoint, timeInSeconds) : QPointF();
}

double OSGScreencastItem::currentCursorTimeInSeconds() const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    return screencast ? screencast->currentCursorTimeInSeconds() : 0.0;
}

plat::MediaTime OSGScreencastItem::currentAbsoluteCursorTimeFromLastVideoFrame() const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    const std::shared_ptr<MetadataRecorder> metadata = screencast ? screencast->metadata() : nullptr;
    const plat::MediaTime first = metadata ? metadata->timeOfFirstVideoFrame() : plat::MediaTime::invalid();
    if (!first.isValid())
        return plat::MediaTime::invalid();
    return bufferPresentationTime() + first;
}

std::shared_ptr<MouseCursorManager> OSGScreencastItem::cursorManager() const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    return screencast ? screencast->cursorManager() : nullptr;
}

bool OSGScreencastItem::cursorVisible() const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    return screencast && screencast->cursorVisible();
}

float OSGScreencastItem::cursorOpacity() const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    return screencast ? screencast->cursorOpacity() : 0.0f;
}

double OSGScreencastItem::recordingScaleFactor() const
{
    const std::shared_ptr<ScreencastSegment> screencast = asScreencastSegment();
    return screencast ? screencast->recordingScaleFactor() : 1.0;
}

// --- The cursor picture --------------------------------------------------------------

osg::Image *OSGScreencastItem::osgImageFromCursorImage(const QImage &source)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        std::fprintf(stderr, "Can't create image source\n");
        return nullptr;
    }
    // Premultiplied ARGB32 lies in memory as B, G, R, A on this platform.
    const QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto *image = new osg::Image;
    image->allocateImage(picture.width(), picture.height(), 1, GL_BGRA, GL_UNSIGNED_BYTE, 1);
    image->setInternalTextureFormat(GL_RGBA8);
    const std::size_t rowBytes = std::size_t(picture.width()) * 4;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(image->data(0, picture.height() - 1 - y), picture.constScanLine(y), rowBytes);
    return image;
}

// --- Callbacks ---------------------------------------------------------------------------

MouseCursorImageUpdateCallback::MouseCursorImageUpdateCallback(std::weak_ptr<MouseCursorDataSource> dataSource)
    : m_dataSource(std::move(dataSource))
{}

void MouseCursorImageUpdateCallback::update(osg::NodeVisitor *, osg::Drawable *drawable)
{
    const std::shared_ptr<MouseCursorDataSource> source = m_dataSource.lock();
    osg::Geometry *geometry = drawable ? drawable->asGeometry() : nullptr;
    if (!source || !geometry || !geometry->getStateSet())
        return;
    auto *colours = dynamic_cast<osg::Vec4Array *>(geometry->getColorArray());
    auto *vertices = dynamic_cast<osg::Vec3Array *>(geometry->getVertexArray());
    auto *texture = dynamic_cast<osg::Texture2D *>(
        geometry->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    if (!colours || colours->empty() || !vertices || vertices->size() < 4)
        return;
    const auto setAlpha = [&](float alpha) {
        (*colours)[0].set(1, 1, 1, alpha);
        colours->dirty();
    };
    const std::shared_ptr<MouseCursorManager> manager = source->cursorManager();
    const MetadataRecorderCursorEventPtr record = manager ? manager->cursorUsingDatasource(source.get()) : nullptr;
    if (record && record->isAnimated()) {
        setAlpha(0);
        m_shown.reset();
        return;
    }
    const bool visible = source->cursorVisible();
    const Shown now {record ? record->cursorIdentity() : QByteArray(), visible, source->cursorOpacity()};
    if (m_shown && *m_shown == now)
        return;
    const plat::CursorImagePtr cursor = record ? record->cursor() : nullptr;
    if (cursor && visible) {
        const QSizeF size = cursor->sizeInPoints();
        const float s = static_cast<float>(source->recordingScaleFactor());
        const float w = static_cast<float>(size.width()) * s;
        const float h = static_cast<float>(size.height()) * s;
        (*vertices)[0].set(0, OSGScreencastItem::kPointerDepth, -h);
        (*vertices)[1].set(w, OSGScreencastItem::kPointerDepth, -h);
        (*vertices)[2].set(w, OSGScreencastItem::kPointerDepth, 0);
        (*vertices)[3].set(0, OSGScreencastItem::kPointerDepth, 0);
        vertices->dirty();
        geometry->dirtyBound();
        if (!cursor->isEmpty() && texture) {
            if (osg::Image *image = OSGScreencastItem::osgImageFromCursorImage(cursor->image())) {
                texture->setImage(image);
                texture->dirtyTextureObject();
                ++m_imagesMade;
            }
        }
        setAlpha(now.opacity);
    } else {
        setAlpha(0);
    }
    m_shown = now;
}

MouseCursorImagePositionCallback::MouseCursorImagePositionCallback(std::weak_ptr<MouseCursorDataSource> dataSource)
    : m_dataSource(std::move(dataSource))
{}

void MouseCursorImagePositionCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    const std::shared_ptr<MouseCursorDataSource> source = m_dataSource.lock();
    if (!source)
        return;
    auto *transform = dynamic_cast<osg::MatrixTransform *>(node);
    const std::shared_ptr<MouseCursorManager> manager = source->cursorManager();
    const MetadataRecorderCursorEventPtr record = manager ? manager->cursorUsingDatasource(source.get()) : nullptr;
    const plat::CursorImagePtr cursor = record ? record->cursor() : nullptr;
    if (transform && cursor) {
        const QPointF location = record->locationOnScreen();
        const double scale = cursor->scale() > 0 ? cursor->scale() : 1.0;
        const QPointF hotSpot = QPointF(cursor->hotSpot()) / scale;
        const QPointF local = source->convertPointFromGlobalToScreencastCoords(
            QPointF(location.x() - hotSpot.x(), location.y() + hotSpot.y()), source->currentCursorTimeInSeconds());
        transform->setMatrix(
            osg::Matrixd::translate(static_cast<float>(local.x()), 0.0f, static_cast<float>(local.y())));
    }
    traverse(node, visitor);
}
