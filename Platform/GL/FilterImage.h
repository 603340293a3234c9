#pragma once
// An image for the image filters (ImageFilter): a recipe, not pixels. It is
// one of
//   - an OpenGL texture by name (read in place, never copied), with its
//     target (rectangle textures) and size in pixels;
//   - a plane of one colour (premultiplied; infinite extent);
//   - a picture in memory (uploaded once per filter context, kept by its
//     cache key);
//   - the output of a filter: the filter's name and its input values as they
//     were when the output was asked for.
// and may be cropped to a rectangle, outside of which it is transparent.
// Coordinates are pixels with y growing upwards, as in OpenGL textures.
// Drawing it (ImageFilterContext::drawImage) evaluates the recipe.
//
// Threads: immutable once made; shared freely.
#include "PlatformGLExport.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace plat {

class FilterImage;
using FilterImagePtr = std::shared_ptr<const FilterImage>;

class PLAT_GL_EXPORT FilterImage
{
public:
    enum class Kind { Texture, Colour, Picture, FilterOutput };

    static FilterImagePtr imageWithTexture(unsigned textureName, unsigned target, QSize size);
    static FilterImagePtr imageWithColour(const QColor &colour);
    static FilterImagePtr imageWithPicture(const QImage &picture);
    static FilterImagePtr imageWithFilterOutput(const QString &filterName, const QVariantMap &inputs);
    // The same image, transparent outside the rectangle.
    FilterImagePtr imageByCroppingToRect(const QRectF &rect) const;

    Kind kind() const { return m_kind; }
    unsigned textureName() const { return m_textureName; }
    unsigned textureTarget() const { return m_target; }
    QSize textureSize() const { return m_size; }
    QColor colour() const { return m_colour; }
    const QImage &picture() const { return m_picture; }
    const QString &filterName() const { return m_filterName; }
    const QVariantMap &filterInputs() const { return m_inputs; }
    const std::optional<QRectF> &crop() const { return m_crop; }
    // Where the image has pixels: the texture's rectangle, the crop, the
    // filter's (the union of its input images'); infinite for a plane of
    // colour (isInfinite).
    QRectF extent() const;
    bool isInfinite() const;

    // The image as a variant for a filter's input, and back (null when the
    // variant holds no image).
    static QVariant toVariant(const FilterImagePtr &image);
    static FilterImagePtr fromVariant(const QVariant &value);

    FilterImage(Kind kind)
        : m_kind(kind)
    {}

private:
    Kind m_kind;
    unsigned m_textureName = 0;
    unsigned m_target = 0;
    QSize m_size;
    QColor m_colour;
    QImage m_picture;
    QString m_filterName;
    QVariantMap m_inputs;
    std::optional<QRectF> m_crop;
};

} // namespace plat

Q_DECLARE_METATYPE(plat::FilterImagePtr)
