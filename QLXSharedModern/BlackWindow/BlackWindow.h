#pragma once
// The dark window (editing windows, timeline, countdown) and the floating
// dark panel built on it (the inspector's panel derives from it), on the
// custom title-bar window.
//
// BlackWindow: themed once at creation from the shared theme (title bar
// drawn by the theme's bordered callback with rounded top corners, the
// theme's title colours and shadows, a solid dark background, opaque);
// converted to dark cells by awakeFromNib(); the title-bar callback is
// dropped by cleanUp()/close and put back the next time the window is
// ordered front. Entering full screen saves the title bar's height and
// hides the bar; leaving restores it. With themes off the window keeps
// the plain look and full-screen changes do nothing.
//
// BlackPanel: the borderless title bar with the etched line, a gradient
// background remade on every resize, floating while the application is
// active and normal (and hidden) while it is not; it never becomes the
// main window, is never opaque and shows its title in the active colours
// when inactive.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/BlackWindowConversion.h"
#include "QLXSharedModern/BlackWindow/Title Bar Window/QLXTitleBarWindow.h"

class QLXSHAREDMODERN_EXPORT BlackWindow : public QLXTitleBarWindow
{
    Q_OBJECT

public:
    static constexpr quint64 kTexturedBackgroundMask = 1 << 8;
    static constexpr quint64 kFullScreenPrimaryBehavior = 1 << 7;

    // The window with the style mask plus the textured bit, then set up.
    explicit BlackWindow(quint64 styleMask = 1 | 2 | 4 | 8, QWidget *parent = nullptr);
    ~BlackWindow() override;

    void setupBlackWindowAfterCreation();
    // After the window's widgets are in place: the full-screen button by
    // the collection behaviour, the title in full screen, the controls
    // converted. Nothing with themes off.
    virtual void awakeFromNib();

    void makeKeyAndOrderFront();
    void orderFront();
    void orderFrontRegardless();
    // place: 1 above, -1 below, 0 out; relativeTo another window or null.
    void orderWindow(int place, QWidget *relativeTo);

    virtual TitleBarDrawingBlock defaultTitleBlock();
    void recreateTitleBlockIfNeeded();

    void willEnterFullScreen();
    void exitedFullScreen();

    void cleanUp() override;

    bool isOpaque() const { return m_windowShouldBeOpaque; }
    bool isMovableByWindowBackground() const { return false; }
    virtual bool canBecomeMainWindow() const { return true; }
    void updateTitleView() { refreshTitleBarView(); }
    // Converts the content view (themes on only).
    void convertControlsToDarkHUD();
    void drawNoiseWithOpacity(float) {}

    bool windowShouldBeOpaque() const { return m_windowShouldBeOpaque; }
    void setWindowShouldBeOpaque(bool opaque) { m_windowShouldBeOpaque = opaque; }
    double oldTitleBarHeight() const { return m_oldTitleBarHeight; }
    void setOldTitleBarHeight(double height) { m_oldTitleBarHeight = height; }

    // The conversion operations.
    static void convertControlsToDarkHUD(QWidget *view) { BlackWindowConversion::convertControlsToDarkHUD(view); }
    static void convertSubviewsToDarkHUD(const QList<QWidget *> &views)
    {
        BlackWindowConversion::convertSubviewsToDarkHUD(views);
    }
    static QString noHUDRegEx() { return BlackWindowConversion::noHUDRegEx(); }
    static QString stripNOHUD(const QString &identifier) { return BlackWindowConversion::stripNOHUD(identifier); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void setBackgroundColour(const QColor &colour);
    void setBackgroundBrush(const QBrush &brush);

private:
    bool m_windowShouldBeOpaque = false;
    double m_oldTitleBarHeight = 0;
};

class QLXSHAREDMODERN_EXPORT BlackPanel : public BlackWindow
{
    Q_OBJECT

public:
    static constexpr quint64 kUtilityWindowMask = 1 << 4;
    static constexpr quint64 kNonactivatingPanelMask = 1 << 7;

    // The mask without the utility and non-activating bits.
    static quint64 fixedStyleMask(quint64 styleMask);

    explicit BlackPanel(quint64 styleMask = 1 | 2 | 8, QWidget *parent = nullptr);
    ~BlackPanel() override;

    void awakeFromNib() override;
    TitleBarDrawingBlock defaultTitleBlock() override;
    QColor inactiveTitleTextColor() const override { return titleTextColor(); }
    QLXShadowRef inactiveTitleTextShadow() const override { return titleTextShadow(); }
    bool canBecomeMainWindow() const override { return false; }
    bool isOpaque() const { return false; }
    bool showIndentUnderTitle() const { return true; }
    bool mimicHideOnDeactivate() const { return true; }

    // The window gradient over the whole panel (themes on only).
    void updateBackground();
    void applicationResigningActive();
    void applicationBecomingActive();

protected:
    void applicationWillChangeState(Qt::ApplicationState state) override;

private:
    void panelCommonInit();
};
