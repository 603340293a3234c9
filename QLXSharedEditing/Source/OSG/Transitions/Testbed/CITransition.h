#pragma once
// A developer's tool: a swipe ("CISwipeTransition") between two scene-graph
// textures drawn into the framebuffer current at the call. The images read
// the textures in place; the largest image size seen (by area) is the
// source rectangle of every draw, so textures of different sizes draw from
// the larger one's size. The filter context is taken on the first draw.
//
// Threads: the thread that has the drawing OpenGL context current.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/ImageFilter.h"
#include "Platform/GL/ImageFilterContext.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace osg {
class Texture;
} // namespace osg

class QLXSHAREDEDITING_EXPORT CITransition
{
public:
    // renderSize is not used (the images' own sizes are).
    CITransition(osg::Texture *first, osg::Texture *second, QSizeF renderSize, unsigned contextID);

    plat::FilterImagePtr imageFromTexture(osg::Texture *texture, unsigned contextID);
    // The image on the texture's name in that context, of the given size
    // (the texture's own when empty); grows maxImageSize.
    plat::FilterImagePtr imageFromTexture(osg::Texture *texture, QSizeF renderBounds, unsigned contextID);
    // Draws the swipe at the time into the rectangle.
    bool renderTransition(double time, const QRectF &inRect, plat::ErrorPtr *error = nullptr);

    QSizeF maxImageSize() const { return m_maxImageSize; }
    const plat::FilterImagePtr &leftImage() const { return m_leftImage; }
    const plat::FilterImagePtr &rightImage() const { return m_rightImage; }
    const plat::ImageFilterPtr &transition() const { return m_transition; }

private:
    plat::ImageFilterContextPtr m_ciContext;
    plat::FilterImagePtr m_leftImage;
    plat::FilterImagePtr m_rightImage;
    plat::ImageFilterPtr m_transition;
    QSizeF m_maxImageSize;
};
