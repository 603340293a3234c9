#include "Platform/GL/ImageFilter.h"

#include "Platform/GL/ImageFilterKernels.h"

namespace plat {

using image_filter_detail::kernelNamed;
using image_filter_detail::kernels;

ImageFilterPtr ImageFilter::filterWithName(const QString &name)
{
    if (!kernelNamed(name))
        return nullptr;
    return std::make_shared<ImageFilter>(name);
}

QStringList ImageFilter::filterNames()
{
    QStringList names;
    for (const auto &kernel : kernels())
        names << kernel.name;
    return names;
}

ImageFilter::ImageFilter(const QString &name)
    : m_name(name)
{
    setDefaults();
}

QStringList ImageFilter::inputKeys() const
{
    const auto *kernel = kernelNamed(m_name);
    return kernel ? kernel->defaults.keys() : QStringList();
}

void ImageFilter::setDefaults()
{
    const auto *kernel = kernelNamed(m_name);
    m_inputs = kernel ? kernel->defaults : QVariantMap();
}

bool ImageFilter::setValue(const QVariant &value, const QString &key)
{
    if (!m_inputs.contains(key))
        return false;
    m_inputs.insert(key, value);
    return true;
}

FilterImagePtr ImageFilter::outputImage() const { return FilterImage::imageWithFilterOutput(m_name, m_inputs); }

} // namespace plat
