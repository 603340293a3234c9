#include "QLXSharedEditing/Source/OSG/Media Items/CustomTextureRectangle.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextureProvider.h"

#include <osg/GL>
#include <osg/Notify>
#include <osg/State>
#include <osg/Timer>

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

CustomTextureRectangle::CustomTextureRectangle() { setDataVariance(osg::Object::DYNAMIC); }

CustomTextureRectangle::CustomTextureRectangle(const std::shared_ptr<OSGTextureProvider> &provider)
    : m_provider(provider)
{
    setDataVariance(osg::Object::DYNAMIC);
}

CustomTextureRectangle::~CustomTextureRectangle() { m_provider.reset(); }

void CustomTextureRectangle::apply(osg::State &state) const
{
    const osg::Timer_t start = osg::Timer::instance()->tick();
    const std::shared_ptr<OSGTextureProvider> provider = m_provider.lock();
    const unsigned int name = provider ? provider->currentTextureForOSGItem() : 0u;
    const osg::Timer_t end = osg::Timer::instance()->tick();
    (void)start;
    (void)end;
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    // The scene graph writes its own swizzle with the other parameters; the
    // provider's texture keeps the one it was given (a picture without
    // alpha samples alpha as 1).
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    if (name != 0)
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    applyTexParameters(GL_TEXTURE_RECTANGLE, state);
    if (name != 0)
        glTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

void CustomTextureRectangle::updateTimings(unsigned long long startTick, unsigned long long endTick)
{
    if (m_reportPeriod == 0)
        return;
    m_total += static_cast<double>(endTick - startTick) * osg::Timer::instance()->getSecondsPerTick();
    ++m_count;
    if (m_count < m_reportPeriod)
        return;
    const double averageMilliseconds = m_total / m_count * 1000.0;
    m_total = 0.0;
    m_count = 0;
    if (osg::isNotifyEnabled(osg::ALWAYS))
        osg::notify(osg::ALWAYS) << "[videoTex] time for texture fetch: " << averageMilliseconds << std::endl;
}

CustomTexture2D::CustomTexture2D(const std::shared_ptr<OSGTextureProvider> &provider)
    : m_provider(provider)
{
    setDataVariance(osg::Object::DYNAMIC);
    // The provider's textures have one level.
    setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
}

CustomTexture2D::~CustomTexture2D() { m_provider.reset(); }

void CustomTexture2D::apply(osg::State &state) const
{
    const std::shared_ptr<OSGTextureProvider> provider = m_provider.lock();
    const unsigned int name = provider ? provider->currentTextureForOSGItem() : 0u;
    m_opaque = name != 0 && provider->currentTextureIsOpaque();
    glBindTexture(GL_TEXTURE_2D, name);
    applyTexParameters(GL_TEXTURE_2D, state);
}
