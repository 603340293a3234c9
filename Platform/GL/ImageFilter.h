#pragma once
// Named image filters with keyed inputs, drawn on the GPU by
// ImageFilterContext. The names and input keys are those the transition
// renderers use:
//   "CIDissolveTransition"   inputImage, inputTargetImage, inputTime
//   "CIFlashTransition"      + inputCenter, inputColor, inputExtent
//   "CIBarsSwipeTransition"  + inputAngle, inputWidth, inputBarOffset
//   "CICopyMachineTransition" + inputExtent, inputColor, inputAngle, inputWidth, inputOpacity
//   "CIModTransition"        + inputCenter, inputAngle, inputRadius, inputCompression
//   "CIPageCurlWithShadowTransition" + inputExtent, inputAngle, inputRadius,
//                            inputBacksideImage, inputShadowSize, inputShadowAmount, inputShadowExtent
//   "CIRippleTransition"     + inputShadingImage, inputCenter, inputExtent, inputWidth, inputScale
//   "CIBoxBlur"              inputImage, inputRadius
//   "CIConstantColorGenerator" inputColor
//   "CISwipeTransition"      + inputExtent, inputColor, inputAngle, inputWidth, inputOpacity
// Images are FilterImage variants, colours QColor, positions QVector2D,
// rectangles QVector4D (x, y, width, height), the rest numbers. What each
// filter draws is written in docs/transitions.md; the GLSL lives in
// ImageFilterKernels.cpp and the test reference functions follow the same
// definitions.
//
// Threads: a filter is used by one thread at a time; outputImage() takes a
// snapshot of the inputs, so later changes do not reach an output already
// taken.
#include "PlatformGLExport.h"

#include "Platform/GL/FilterImage.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

namespace plat {

class ImageFilter;
using ImageFilterPtr = std::shared_ptr<ImageFilter>;

class PLAT_GL_EXPORT ImageFilter
{
public:
    // A filter of that name with its default inputs; null for a name no
    // filter has.
    static ImageFilterPtr filterWithName(const QString &name);
    static QStringList filterNames();

    explicit ImageFilter(const QString &name);
    const QString &name() const { return m_name; }
    QStringList inputKeys() const;
    // Puts every input back to its default.
    void setDefaults();
    // False for a key the filter does not have (the value is not kept).
    bool setValue(const QVariant &value, const QString &key);
    QVariant value(const QString &key) const { return m_inputs.value(key); }
    void setImage(const FilterImagePtr &image, const QString &key) { setValue(FilterImage::toVariant(image), key); }
    FilterImagePtr image(const QString &key) const { return FilterImage::fromVariant(value(key)); }
    // The filter's output with its inputs as they are now; a generator's
    // output has infinite extent.
    FilterImagePtr outputImage() const;

private:
    QString m_name;
    QVariantMap m_inputs;
};

} // namespace plat
