#pragma once
// The colour and fade of one click marker of the live scene, run by the
// scene's update traversal for every drawn frame: full colour while the
// button is down, then fading out over the marker's duration from the
// release (0.25 s when the button was held past the hold time and the whole
// fade, 1.0 s + duration). Once faded it reports expired, and the scene
// removes the marker.
//
// The colour is applied premultiplied (each component times the factor), as
// the marker's blending (ONE, ONE_MINUS_SRC_ALPHA) expects, in the
// geometry's one-element colour array, changed in place.
//
// Times are host-clock seconds (a clock can be given for tests).
//
// Threads: update() runs on the drawing thread, mouseHasBeenReleased() on the
// main thread (the two are the same thread where the scene draws on the main
// queue); the state is atomics, so neither locks nor allocates per frame.
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QColor>

#include <osg/Drawable>

#include <atomic>
#include <functional>

namespace osg {
class Geometry;
}

class VORTIQKELVANEAPP_EXPORT ColorAndFadeTextureOverTimeCallback : public osg::DrawableUpdateCallback
{
public:
    using Clock = std::function<double()>;

    static constexpr double kHoldSeconds = 1.0;
    static constexpr double kFastFadeSeconds = 0.25;

    ColorAndFadeTextureOverTimeCallback(double fadeDurationSeconds, const QColor &color, Clock clock = {});

    void update(osg::NodeVisitor *visitor, osg::Drawable *drawable) override;
    void mouseHasBeenReleased();
    void setColorOnGeometry(osg::Drawable *drawable, float factor) const;

    bool released() const { return m_released.load(std::memory_order_acquire); }
    bool expired() const { return m_expired.load(std::memory_order_acquire); }
    double fadeDuration() const { return m_fadeDuration.load(); }
    double fadeStart() const { return m_fadeStart.load(); }
    QColor color() const { return m_color; }

protected:
    ~ColorAndFadeTextureOverTimeCallback() override;

private:
    double now() const;

    std::atomic<double> m_fadeStart;
    const double m_holdTime = kHoldSeconds;
    std::atomic<double> m_fadeDuration;
    std::atomic<bool> m_released {false};
    std::atomic<bool> m_expired {false};
    QColor m_color;
    Clock m_clock;
};
