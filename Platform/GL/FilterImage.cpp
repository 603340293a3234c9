#include "Platform/GL/FilterImage.h"

#include <limits>

namespace plat {

namespace {

const QRectF kInfinite(-1e9, -1e9, 2e9, 2e9);

} // namespace

FilterImagePtr FilterImage::imageWithTexture(unsigned textureName, unsigned target, QSize size)
{
    auto image = std::make_shared<FilterImage>(Kind::Texture);
    image->m_textureName = textureName;
    image->m_target = target;
    image->m_size = size;
    return image;
}

FilterImagePtr FilterImage::imageWithColour(const QColor &colour)
{
    auto image = std::make_shared<FilterImage>(Kind::Colour);
    image->m_colour = colour;
    return image;
}

FilterImagePtr FilterImage::imageWithPicture(const QImage &picture)
{
    auto image = std::make_shared<FilterImage>(Kind::Picture);
    image->m_picture = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored();
    image->m_size = picture.size();
    return image;
}

FilterImagePtr FilterImage::imageWithFilterOutput(const QString &filterName, const QVariantMap &inputs)
{
    auto image = std::make_shared<FilterImage>(Kind::FilterOutput);
    image->m_filterName = filterName;
    image->m_inputs = inputs;
    return image;
}

FilterImagePtr FilterImage::imageByCroppingToRect(const QRectF &rect) const
{
    auto image = std::make_shared<FilterImage>(*this);
    image->m_crop = m_crop ? m_crop->intersected(rect) : rect;
    return image;
}

QRectF FilterImage::extent() const
{
    QRectF own;
    switch (m_kind) {
    case Kind::Texture:
    case Kind::Picture: own = QRectF(QPointF(0, 0), QSizeF(m_size)); break;
    case Kind::Colour: own = kInfinite; break;
    case Kind::FilterOutput:
        for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it)
            if (const FilterImagePtr input = fromVariant(it.value()))
                own = own.isEmpty() ? input->extent() : own.united(input->extent());
        if (own.isEmpty())
            own = kInfinite;
        break;
    }
    return m_crop ? own.intersected(*m_crop) : own;
}

bool FilterImage::isInfinite() const { return extent().width() >= kInfinite.width() * 0.5; }

QVariant FilterImage::toVariant(const FilterImagePtr &image) { return QVariant::fromValue(image); }

FilterImagePtr FilterImage::fromVariant(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<FilterImagePtr>() ? value.value<FilterImagePtr>() : nullptr;
}

} // namespace plat
