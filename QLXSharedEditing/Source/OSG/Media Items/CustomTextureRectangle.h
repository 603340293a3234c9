#pragma once
// A rectangle texture whose OpenGL texture is not its own: at every apply it
// binds the texture name its provider answers now (0 without a provider or
// once the provider is gone) and applies its own filter and wrap settings to
// it; the texture's own swizzle stays. It never holds an image and never
// makes a texture object.
//
// Threads: apply() runs in the draw traversal with the context current; the
// timing report's counters belong to that thread.
#include "QLXSharedEditingExport.h"

#include <osg/Texture2D>
#include <osg/TextureRectangle>

#include <memory>

class OSGTextureProvider;

class QLXSHAREDEDITING_EXPORT CustomTextureRectangle : public osg::TextureRectangle
{
public:
    CustomTextureRectangle();
    explicit CustomTextureRectangle(const std::shared_ptr<OSGTextureProvider> &provider);

    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "CustomTextureRectangle"; }

    void apply(osg::State &state) const override;

    // Adds one fetch of (end - start) timer ticks; every reportPeriod()
    // fetches writes the average to the scene graph's notification stream.
    void updateTimings(unsigned long long startTick, unsigned long long endTick);
    unsigned reportPeriod() const { return m_reportPeriod; }
    void setReportPeriod(unsigned period) { m_reportPeriod = period; }
    double totalSeconds() const { return m_total; }
    unsigned count() const { return m_count; }

protected:
    ~CustomTextureRectangle() override;

private:
    std::weak_ptr<OSGTextureProvider> m_provider;
    double m_total = 0.0;
    unsigned m_count = 0;
    unsigned m_reportPeriod = 60;
};

// The same for a 2D texture (GL_TEXTURE_2D, coordinates in fractions of the
// picture): binds the provider's texture at every apply with its own filter
// and wrap settings, and notes whether that texture's texels are all opaque
// (the draw traversal reads it after the apply).
class QLXSHAREDEDITING_EXPORT CustomTexture2D : public osg::Texture2D
{
public:
    explicit CustomTexture2D(const std::shared_ptr<OSGTextureProvider> &provider);

    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "CustomTexture2D"; }

    void apply(osg::State &state) const override;
    // Whether the texture bound by the last apply holds opaque texels alone.
    bool appliedTextureIsOpaque() const { return m_opaque; }

protected:
    ~CustomTexture2D() override;

private:
    std::weak_ptr<OSGTextureProvider> m_provider;
    mutable bool m_opaque = false; // draw traversal
};
