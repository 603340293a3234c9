#pragma once
// The fading of the live scene's two text labels, as their scene items keep
// it: the key-press label ("keys") and the mouse label ("mouseClickLabel").
// Each owns one OpacityFadeOut, made on first use and never shared; the item
// sets its effect opacity to opacityForFrame() on every update traversal.
//
// KeypressLabelFading: the fader is made by the first frame with the
// segment's fade length and 2.0 s before fading; a key press before that
// frame changes nothing (the label is still invisible).
//
// MouseLabelFading: the fader fades over 1.25 s without a pause and starts
// faded out. A press (mouse or key) holds the label; only the release that
// matches the latest press lets it fade.
//
// Threads: main thread only (the scene's update traversal and the input
// overlays).
#include "VortiqKelvaneAppExport.h"

#include "Recording/OpacityFadeOut.h"

#include <memory>

class VORTIQKELVANEAPP_EXPORT KeypressLabelFading
{
public:
    explicit KeypressLabelFading(OpacityFadeOut::Clock clock = {});

    // Null until the first frame.
    OpacityFadeOut *fader() const { return m_fader.get(); }
    void setFader(std::unique_ptr<OpacityFadeOut> fader) { m_fader = std::move(fader); }
    void anotherKeyWasPressed();
    // Makes the fader on the first call, with the segment's fade length.
    double opacityForFrame(double segmentFadeDuration);

private:
    std::unique_ptr<OpacityFadeOut> m_fader;
    OpacityFadeOut::Clock m_clock;
};

class VORTIQKELVANEAPP_EXPORT MouseLabelFading
{
public:
    static constexpr double kFadeSeconds = 1.25;

    explicit MouseLabelFading(OpacityFadeOut::Clock clock = {});

    OpacityFadeOut &fader();
    void setFader(std::unique_ptr<OpacityFadeOut> fader) { m_fader = std::move(fader); }
    bool mouseEvent() const { return m_mouseEvent; }
    // The label's scene graph is built: it starts invisible.
    void graphWasBuilt() { fader().setToFadedOut(); }
    void mouseWasClicked();
    void mouseWasReleased();
    void keyWasPressed();
    void keyWasReleased();
    double opacityForFrame() { return fader().updateFaderValue(); }

private:
    std::unique_ptr<OpacityFadeOut> m_fader;
    OpacityFadeOut::Clock m_clock;
    bool m_mouseEvent = false;
};
