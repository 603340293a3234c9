#include "Recording/LiveLabelFading.h"

#include <utility>

KeypressLabelFading::KeypressLabelFading(OpacityFadeOut::Clock clock)
    : m_clock(std::move(clock))
{}

void KeypressLabelFading::anotherKeyWasPressed()
{
    if (m_fader)
        m_fader->activityFired();
}

double KeypressLabelFading::opacityForFrame(double segmentFadeDuration)
{
    if (!m_fader)
        m_fader = std::make_unique<OpacityFadeOut>(segmentFadeDuration, OpacityFadeOut::kDefaultTimeBeforeFadingOut,
                                                   m_clock);
    return m_fader->updateFaderValue();
}

MouseLabelFading::MouseLabelFading(OpacityFadeOut::Clock clock)
    : m_clock(std::move(clock))
{}

OpacityFadeOut &MouseLabelFading::fader()
{
    if (!m_fader)
        m_fader = std::make_unique<OpacityFadeOut>(kFadeSeconds, 0.0, m_clock);
    return *m_fader;
}

void MouseLabelFading::mouseWasClicked()
{
    m_mouseEvent = true;
    fader().activityFired(false);
}

void MouseLabelFading::mouseWasReleased()
{
    if (m_mouseEvent)
        fader().fadeOutNow();
}

void MouseLabelFading::keyWasPressed()
{
    m_mouseEvent = false;
    fader().activityFired(false);
}

void MouseLabelFading::keyWasReleased()
{
    if (!m_mouseEvent)
        fader().fadeOutNow();
}
