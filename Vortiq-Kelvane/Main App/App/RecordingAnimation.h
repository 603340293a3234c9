#pragma once
// The main window's two short animations, drawn in one borderless,
// transparent overlay window ("Recording Animation") above the main window:
//   - after a recording, the fling and gulp: a picture flies from the record
//     button along one cubic curve into the recent-recordings button (1 s,
//     ease-out), then grows to 1.8 and back while it fades (0.75 s); on 30 of
//     100 runs it also spins (720 then 740 degrees over the whole 1.75 s);
//   - when an encoding starts, the gulp alone at the recent-recordings button.
// The overlay (a transparent window, cut to the pictures' outlines where no
// compositing manager runs) is made by the first animation and kept; each
// animation moves it over its own area (the span of its two points grown by
// the picture on every side), and it is hidden one second after the last
// picture ended unless another animation has started by then.
//
// Points here are screen points in Qt's top-left, y-down space: the curve's
// control points rise above the start by half the main window's height and
// above the target by 150 points.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include <vector>

class QPainter;
class QTimer;

namespace RecordingAnimation {

constexpr double kFlingDurationSeconds = 1.0;
constexpr double kGulpDurationSeconds = 0.75;
// The overlay stays this long after its last picture ended.
constexpr double kOverlayLingerSeconds = 1.0;

// Where a picture is at a moment of its animation (overlay coordinates).
struct SpriteState
{
    QPointF position; // the picture's centre
    double scale = 1.0;
    double opacity = 1.0;
    double rotationDegrees = 0.0; // counter-clockwise
    bool visible = true;
};

struct Sprite
{
    QImage picture;
    QSizeF size; // the picture's rectangle in points
    QPointF from; // overlay coordinates
    QPointF to;
    double rise = 0; // the first control point's height above `from`
    bool fling = true; // false: the gulp alone at `to`
    bool spin = false;
    double startSeconds = 0; // on the overlay's clock
};

// The sprite's state `seconds` after it started; invisible once it ended.
VORTIQKELVANEAPP_EXPORT SpriteState spriteStateAt(const Sprite &sprite, double seconds);
// The seconds a sprite lasts.
VORTIQKELVANEAPP_EXPORT double spriteDuration(const Sprite &sprite);
// The overlay's area for two screen points and a picture: their span grown
// by the picture's width on the left and right and its height above and below.
VORTIQKELVANEAPP_EXPORT QRectF overlayRect(const QPointF &from, const QPointF &to, const QSizeF &picture);
// Whether this run spins: a pseudo-random number modulo 100 not above 29.
VORTIQKELVANEAPP_EXPORT bool spinsThisRun(unsigned randomNumber);
// The next rainbow hue after `hue`: 0.05 on, back to 0 past 1.
VORTIQKELVANEAPP_EXPORT double nextRainbowHue(double hue);

// The animated pictures by name ("quicktime-movie.png", "magic_unicorn.png"):
// the bundle's file when there is one, else drawn here; 128 pixels square,
// shown at half their size.
VORTIQKELVANEAPP_EXPORT QImage namedPicture(const QString &name);

class VORTIQKELVANEAPP_EXPORT Overlay : public NSTransparentWindow
{
public:
    // Above `parent` (a transient window of it), hidden until placed.
    explicit Overlay(QWidget *parent);
    ~Overlay() override;

    // Moves the overlay over `screenRect`, cancels a pending hide and shows it.
    void placeAt(const QRect &screenRect, QWidget *above);
    // Adds a picture (its points in overlay coordinates); it is removed when
    // its animation ends.
    void addSprite(Sprite sprite);
    double nowSeconds() const;
    std::size_t spriteCount() const { return m_sprites.size(); }
    bool hidePending() const;

    // Draws the pictures at this moment.
    void paintSprites(QPainter &painter) const;

private:
    void tick();
    void updateShape(double now);

    std::vector<Sprite> m_sprites;
    QElapsedTimer m_clock;
    QTimer *m_frameTimer = nullptr;
    QTimer *m_hideTimer = nullptr;
};

} // namespace RecordingAnimation
