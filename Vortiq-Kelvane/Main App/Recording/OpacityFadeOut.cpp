#include "Recording/OpacityFadeOut.h"

#include "Platform/Foundation/HostClock.h"

#include <algorithm>
#include <cmath>
#include <utility>

OpacityFadeOut::OpacityFadeOut(double fadeDuration, Clock clock)
    : OpacityFadeOut(fadeDuration, kDefaultTimeBeforeFadingOut, std::move(clock))
{}

OpacityFadeOut::OpacityFadeOut(double fadeDuration, double timeBeforeFadingOut, Clock clock)
    : m_fadeDuration(fadeDuration)
    , m_timeBeforeFadingOut(timeBeforeFadingOut)
    , m_clock(std::move(clock))
{}

double OpacityFadeOut::now() const { return m_clock ? m_clock() : plat::HostClock::toSeconds(plat::HostClock::now()); }

void OpacityFadeOut::activityFired(bool canStartFade)
{
    m_canStartFade = canStartFade;
    m_fadeOutFast = false;
    m_lastActivityTime = now();
}

void OpacityFadeOut::fadeOutNow()
{
    m_canStartFade = true;
    const double t = now();
    const bool longAgo = !m_lastActivityTime
                         || std::fabs(t - *m_lastActivityTime) > m_timeBeforeFadingOut + m_fadeDuration;
    if (longAgo) {
        // The hold outlasted the whole fade: a short fade from full opacity, now.
        m_fadeOutFast = true;
        m_lastActivityTime = t - m_timeBeforeFadingOut;
    }
}

double OpacityFadeOut::inOutCubic(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    if (x < 0.5)
        return 4.0 * x * x * x;
    const double r = 2.0 - 2.0 * x;
    return 1.0 - r * r * r / 2.0;
}

double OpacityFadeOut::updateFaderValue()
{
    if (!m_lastActivityTime)
        return 0.0;
    if (!m_canStartFade)
        return 1.0;
    const double elapsed = std::fabs(now() - *m_lastActivityTime);
    if (elapsed <= m_timeBeforeFadingOut)
        return 1.0;
    const double length = m_fadeOutFast ? kFastFadeSeconds : m_fadeDuration;
    const double into = elapsed - m_timeBeforeFadingOut;
    if (into > length) {
        m_lastActivityTime.reset();
        return 0.0;
    }
    return length > 0.0 ? 1.0 - inOutCubic(into / length) : 0.0;
}
