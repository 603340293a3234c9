#include "Recording/ColorAndFadeTextureOverTimeCallback.h"

#include "QLXSharedModern/UI/ColorQLXModernAdditions.h"

#include "Platform/Foundation/HostClock.h"

#include <osg/Array>
#include <osg/Geometry>

#include <algorithm>
#include <cmath>
#include <utility>

ColorAndFadeTextureOverTimeCallback::ColorAndFadeTextureOverTimeCallback(double fadeDurationSeconds,
                                                                         const QColor &color, Clock clock)
    : m_fadeStart(0.0)
    , m_fadeDuration(fadeDurationSeconds)
    , m_color(ColorQLXModernAdditions::qlxSafeRGBComponentAccessibleColor(color).value_or(QColor(Qt::white)))
    , m_clock(std::move(clock))
{
    m_fadeStart.store(now() + m_holdTime);
}

ColorAndFadeTextureOverTimeCallback::~ColorAndFadeTextureOverTimeCallback() = default;

double ColorAndFadeTextureOverTimeCallback::now() const
{
    return m_clock ? m_clock() : plat::HostClock::toSeconds(plat::HostClock::now());
}

void ColorAndFadeTextureOverTimeCallback::update(osg::NodeVisitor *, osg::Drawable *drawable)
{
    if (!released()) {
        setColorOnGeometry(drawable, 1.0f);
        return;
    }
    const double duration = m_fadeDuration.load();
    if (duration <= 0.0 || expired())
        return;
    const double t = std::fabs(now() - m_fadeStart.load());
    if (t > duration)
        m_expired.store(true, std::memory_order_release);
    setColorOnGeometry(drawable, float(1.0 - std::min(t, duration) / duration));
}

void ColorAndFadeTextureOverTimeCallback::setColorOnGeometry(osg::Drawable *drawable, float factor) const
{
    auto *geometry = drawable ? drawable->asGeometry() : nullptr;
    if (!geometry)
        return;
    const osg::Vec4f value(float(m_color.redF()) * factor, float(m_color.greenF()) * factor,
                           float(m_color.blueF()) * factor, float(m_color.alphaF()) * factor);
    // The array is made once and then changed in place: no allocation per frame.
    auto *colors = dynamic_cast<osg::Vec4Array *>(geometry->getColorArray());
    if (!colors || colors->size() != 1 || colors->getBinding() != osg::Array::BIND_OVERALL) {
        osg::ref_ptr<osg::Vec4Array> fresh = new osg::Vec4Array(1);
        (*fresh)[0] = value;
        geometry->setColorArray(fresh.get(), osg::Array::BIND_OVERALL);
        return;
    }
    (*colors)[0] = value;
    colors->dirty();
}

void ColorAndFadeTextureOverTimeCallback::mouseHasBeenReleased()
{
    if (released())
        return;
    const double t = now();
    const double oldStart = m_fadeStart.load();
    // A button held past the hold time and a whole fade fades out fast.
    if (t >= oldStart && t >= oldStart + m_fadeDuration.load())
        m_fadeDuration.store(kFastFadeSeconds);
    m_fadeStart.store(t);
    m_released.store(true, std::memory_order_release);
}
