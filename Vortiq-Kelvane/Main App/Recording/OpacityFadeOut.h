#pragma once
// The fade timer of one live overlay item (the key-press label, the mouse
// label): after an activity the item is fully visible for
// `timeBeforeFadingOut` seconds, then fades to nothing over `fadeDuration`
// along an in-out cubic curve. While `canStartFade` is false (a key or button
// is still down) it stays visible; fadeOutNow() lets it go, fast (0.25 s)
// when the hold outlasted the whole fade.
//
// Times are seconds on the host clock (a clock function can be given for
// tests). updateFaderValue() runs once per item per drawn frame: it reads the
// clock once and allocates nothing.
//
// Threads: main thread only (the scene's update traversal and the input
// overlays, which move their work to the main queue).
#include "VortiqKelvaneAppExport.h"

#include <functional>
#include <optional>

class VORTIQKELVANEAPP_EXPORT OpacityFadeOut
{
public:
    using Clock = std::function<double()>;

    static constexpr double kDefaultTimeBeforeFadingOut = 2.0;
    static constexpr double kFastFadeSeconds = 0.25;

    explicit OpacityFadeOut(double fadeDuration, Clock clock = {});
    OpacityFadeOut(double fadeDuration, double timeBeforeFadingOut, Clock clock = {});

    double fadeDuration() const { return m_fadeDuration; }
    void setFadeDuration(double seconds) { m_fadeDuration = seconds; }
    double timeBeforeFadingOut() const { return m_timeBeforeFadingOut; }
    void setTimeBeforeFadingOut(double seconds) { m_timeBeforeFadingOut = seconds; }
    bool canStartFade() const { return m_canStartFade; }
    void setCanStartFade(bool can) { m_canStartFade = can; }
    bool fadeOutFast() const { return m_fadeOutFast; }
    void setFadeOutFast(bool fast) { m_fadeOutFast = fast; }
    // Host seconds of the last activity; none: faded out.
    std::optional<double> lastActivityTime() const { return m_lastActivityTime; }
    void setLastActivityTime(std::optional<double> seconds) { m_lastActivityTime = seconds; }

    // Fully visible now; the fade may start after the pause when canStartFade.
    void activityFired() { activityFired(true); }
    void activityFired(bool canStartFade);
    void setToFadedOut() { m_lastActivityTime.reset(); }
    void fadeOutNow();
    // The opacity for this moment, 0.0 to 1.0.
    double updateFaderValue();

    // The in-out cubic curve on 0..1 (clamped).
    static double inOutCubic(double x);

private:
    double now() const;

    double m_fadeDuration = 0.0;
    double m_timeBeforeFadingOut = kDefaultTimeBeforeFadingOut;
    bool m_canStartFade = false;
    bool m_fadeOutFast = false;
    std::optional<double> m_lastActivityTime;
    Clock m_clock;
};
