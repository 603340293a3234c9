#pragma once
// A frameless, translucent top-level window that shows only what its content
// view paints, and the window levels and frame memory that floating windows
// share.
//
// Without a compositing manager (plat::DesktopCompositor::isRunning() false)
// a translucent window shows black where it paints nothing, so the window is
// cut to its shape (setShape) with a window mask; with one, the shape only
// tells the mask to use if the compositor goes away before the next resize.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <optional>

class QMouseEvent;

namespace WindowLevels {
// Levels of the window stack: normal windows, floating windows (panels,
// palettes) and the windows above everything (overlays of a recording).
inline constexpr int kNormalLevel = 0;
inline constexpr int kFloatingLevel = 3;
inline constexpr int kScreenSaverLevel = 1000;

// Any level above normal keeps the window above normal windows; normal lets
// it go back into the stack. Applied at once, also to a shown window.
QLXSHARED_EXPORT void setLevel(QWidget *window, int level);
QLXSHARED_EXPORT int level(const QWidget *window);
// Whether the window is shown on every workspace of the desktop. Remembered
// on the window and asked of the desktop whenever the window is shown (and
// at once when it is showing).
QLXSHARED_EXPORT void setCanJoinAllSpaces(QWidget *window, bool all);
QLXSHARED_EXPORT bool canJoinAllSpaces(const QWidget *window);
} // namespace WindowLevels

namespace WindowFrameAutosave {
// Keeps the window's frame in the standard user defaults under
// "NSWindow Frame <name>" ("x y width height" in screen pixels) whenever it
// is moved or resized, and puts the window back on the stored frame at once
// when there is one. A stored frame that lies on no screen now (a screen
// gone, a smaller desktop) is moved wholly onto the nearest screen's
// available area. An empty name stops the autosave.
QLXSHARED_EXPORT void setFrameAutosaveName(QWidget *window, const QString &name);
QLXSHARED_EXPORT QString frameAutosaveName(const QWidget *window);
// The user-defaults key of a name.
QLXSHARED_EXPORT QString defaultsKeyForName(const QString &name);
// The rectangle placed onto the available areas given (see above).
QLXSHARED_EXPORT QRect constrainedToScreens(const QRect &frame, const QList<QRect> &availableAreas);
} // namespace WindowFrameAutosave

class QLXSHARED_EXPORT NSTransparentWindow : public QWidget
{
    Q_OBJECT

public:
    // Frameless at the rectangle, translucent, not movable by its background.
    explicit NSTransparentWindow(const QRect &contentRect, QWidget *parent = nullptr);
    // The full form: the style mask and the defer flag are ignored (the window
    // is always frameless and made at once); movable by its background.
    NSTransparentWindow(const QRect &contentRect, unsigned styleMask, int backing, bool defer,
                        QWidget *parent = nullptr);
    ~NSTransparentWindow() override;

    bool isOpaque() const { return false; }
    bool acceptsMouseMovedEvents() const { return true; }
    bool accessibilityIsIgnored() const { return true; }

    // The content view fills the window; the window owns it.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_contentView; }
    // Asks the content view to paint again.
    void repaintContent();

    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable);

    // The outline of what the window shows, in window coordinates (empty: the
    // whole rectangle). See the header comment.
    void setShape(const QPainterPath &shape);
    QPainterPath shape() const { return m_shape; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp(const QRect &contentRect);
    void applyShape();

    QWidget *m_contentView = nullptr;
    bool m_movableByBackground = false;
    QPainterPath m_shape;
    std::optional<QPoint> m_dragOffset;
};
