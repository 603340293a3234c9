#include "Recording/KelvaneLiveTextItems.h"

#include "Recording/KelvaneRealtimeKeypressSegment.h"

#include <osg/Texture2D>

namespace {

// A label's texture as the text item makes it, without mipmaps (see the
// header).
osg::Texture2D *withoutMipmaps(osg::Texture2D *texture)
{
    if (texture) {
        texture->setUseHardwareMipMapGeneration(false);
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    }
    return texture;
}

} // namespace

KelvaneRealtimeOSGKeypressItem::KelvaneRealtimeOSGKeypressItem(ConstructionKey key)
    : OSGTextMediaItem(key)
{}

KelvaneRealtimeOSGKeypressItem::~KelvaneRealtimeOSGKeypressItem() = default;

std::shared_ptr<KelvaneRealtimeKeypressSegment> KelvaneRealtimeOSGKeypressItem::kelvaneSegment() const
{
    return std::dynamic_pointer_cast<KelvaneRealtimeKeypressSegment>(segment());
}

void KelvaneRealtimeOSGKeypressItem::updateTraversalCallback(osg::NodeVisitor *visitor)
{
    if (!m_fading.fader()) {
        // The first traversal makes the fader, with the segment's fade length.
        if (const std::shared_ptr<KelvaneRealtimeKeypressSegment> keys = kelvaneSegment())
            setEffectOpacity(m_fading.opacityForFrame(keys->fadeDuration()));
    } else {
        setEffectOpacity(m_fading.opacityForFrame(m_fading.fader()->fadeDuration()));
    }
    OSGTextMediaItem::updateTraversalCallback(visitor);
}

osg::Texture2D *KelvaneRealtimeOSGKeypressItem::createOSGTexture() const
{
    return withoutMipmaps(OSGTextMediaItem::createOSGTexture());
}

void KelvaneRealtimeOSGKeypressItem::updateSizeWithScale()
{
    OSGTextMediaItem::updateSizeWithScale();
    if (const std::shared_ptr<KelvaneRealtimeKeypressSegment> keys = kelvaneSegment())
        keys->recomputeFontSizeToFitHeight();
}

KelvaneFadeOutTextItem::KelvaneFadeOutTextItem(ConstructionKey key)
    : OSGTextMediaItem(key)
{}

KelvaneFadeOutTextItem::~KelvaneFadeOutTextItem() = default;

bool KelvaneFadeOutTextItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                                    plat::ErrorPtr *error)
{
    m_fading.graphWasBuilt();
    return OSGTextMediaItem::initializeOSGNodeGraph(scene, targetDisplay, error);
}

void KelvaneFadeOutTextItem::updateTraversalCallback(osg::NodeVisitor *visitor)
{
    setEffectOpacity(m_fading.opacityForFrame());
    OSGTextMediaItem::updateTraversalCallback(visitor);
}

osg::Texture2D *KelvaneFadeOutTextItem::createOSGTexture() const
{
    return withoutMipmaps(OSGTextMediaItem::createOSGTexture());
}
