#pragma once
// Hides the desktop of the recorded screen while a recording runs: one
// borderless overlay window over the screen's desktop that shows the
// desktop's own picture (type 0), a solid colour (type 1) or a picture of the
// user's choice (type 2), and fades in and out.
//
// X11 has no level between the desktop picture and its icons, so the overlay
// always covers the icons: it sits above the desktop and below every normal
// window (kept below: _NET_WM_STATE_BELOW for a window manager, and the
// bottom of the stack without one), on every workspace. Therefore type 0
// without hiding the icons (it would change nothing but hide them) shows
// nothing. The user's desktop settings are never changed; they are only
// covered.
//
// Set the plain properties first and enable last: only setEnabled and
// setScreen refresh the overlay. Handlers are always called with
// (true, nullptr), on the main thread. Without a compositing manager a
// translucent step cannot be drawn, so fades are a plain show and hide.
//
// Threads: main thread only.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

class NSTransparentWindow;
class QVariantAnimation;
class QWidget;

namespace BackgroundReplacerWindow {
// Gives the window a layer-backed content that fills it with the picture
// (aspect-filled: the whole window covered, aspect kept, overflow cropped);
// a null picture clears it.
VORTIQKELVANEAPP_EXPORT void setLayerContent(QWidget *window, const QImage &image);
VORTIQKELVANEAPP_EXPORT void setLayerContentFromImage(QWidget *window, const QImage &image);
// The window's background colour under the picture (invalid: clear).
VORTIQKELVANEAPP_EXPORT void setBackgroundColor(QWidget *window, const QColor &color);
} // namespace BackgroundReplacerWindow

class VORTIQKELVANEAPP_EXPORT BackgroundReplacer
{
public:
    using Handler = std::function<void(bool success, const plat::ErrorPtr &error)>;

    enum ReplacementType : unsigned { kReplacementNone = 0, kReplacementSolidColor = 1, kReplacementCustomImage = 2 };

    // Levels of the desktop's own layers (above the desktop icons; the
    // picture's own level), kept for the record of the window.
    static constexpr int kDesktopIconWindowLevel = -2147483602;
    static constexpr int kDesktopWindowLevel = -2147483623;
    static constexpr int kFadeMilliseconds = 250;

    BackgroundReplacer();
    ~BackgroundReplacer();
    BackgroundReplacer(const BackgroundReplacer &) = delete;
    BackgroundReplacer &operator=(const BackgroundReplacer &) = delete;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setEnabled(bool enabled, Handler handler);
    bool hideIcons() const { return m_hideIcons; }
    void setHideIcons(bool hide) { m_hideIcons = hide; }
    unsigned backgroundReplacementType() const { return m_type; }
    void setBackgroundReplacementType(unsigned type) { m_type = type; }
    plat::ScreenPtr screen() const { return m_screen; }
    void setScreen(const plat::ScreenPtr &screen);
    QString customBackground() const { return m_customBackground; }
    void setCustomBackground(const QString &path) { m_customBackground = path; }
    QColor customSolidColor() const { return m_customSolidColor; }
    void setCustomSolidColor(const QColor &color) { m_customSolidColor = color; }

    NSTransparentWindow *overlayWindow() const { return m_overlay; }
    // The overlay's opacity (0 hidden, 1 shown).
    double overlayAlpha() const;

    // Refresh after the workspace (or the screens) changed.
    void spaceChanged();
    void updateVisualState(Handler handler);

private:
    // What covers the desktop: the desktop's own picture, a file or nothing
    // (the solid colour).
    struct Picture
    {
        std::optional<QImage> image;
        QString label;
    };
    void showOverlay(const Picture &picture, Handler handler);
    void fadeInOverlayWindow(Handler handler);
    void fadeOutOverlayWindow(Handler handler);
    void stopFade();
    void keepBelowNormalWindows();
    static void callHandler(const Handler &handler);

    bool m_enabled = false;
    bool m_hideIcons = true;
    unsigned m_type = kReplacementNone;
    plat::ScreenPtr m_screen;
    QString m_customBackground;
    QColor m_customSolidColor;
    QPointer<NSTransparentWindow> m_overlay; // owned here
    QPointer<QVariantAnimation> m_fade;
    plat::ObservationToken m_screensToken;
};
