#pragma once
// A frameless top-level window that draws its own title bar: a title-bar
// view of a given height (0 hides it) above the content view, painted by a
// drawing callback (null: the window's own plain bar) called with whether
// the window draws as main, the bar's rectangle, the edge and a clipping
// path, in a painter whose y grows upwards. The title is drawn over it,
// centred, in the active or inactive colour and shadow (the inactive pair
// through getters a subclass may override). A full-screen button (replaceable,
// null removes it) sits at the right with a right margin. Dragging the bar
// moves the window and dragging an edge resizes it (through the system).
// Full screen goes through enterFullScreen() and exitFullScreen(), which
// signal before entering and after leaving. The window level (0 normal,
// 3 floating) keeps it above others; hidesOnDeactivate hides it while the
// application is not active.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/QLXShadow.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Mouse Movement Window/MouseMovementWindow.h"

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

class QLXTitleBarView;

// A window button with images for its states.
class QLXSHAREDMODERN_EXPORT QLXWindowButton : public QAbstractButton
{
    Q_OBJECT

public:
    QLXWindowButton(const QSize &size, const QString &groupIdentifier, QWidget *parent = nullptr);
    ~QLXWindowButton() override;

    const QString &groupIdentifier() const { return m_groupIdentifier; }
    QImage activeImage, inactiveImage, activeNotKeyWindowImage, rolloverImage, pressedImage;
    // The image for the button's state now.
    QImage currentImage() const;
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QSize m_size;
    QString m_groupIdentifier;
    bool m_hover = false;
};

class QLXSHAREDMODERN_EXPORT QLXTitleBarWindow : public MouseMovementWindow
{
    Q_OBJECT

public:
    enum Level : int { kNormalLevel = 0, kFloatingLevel = 3 };
    // Edges a drag resizes from, within this many points.
    static constexpr int kResizeMargin = 4;

    explicit QLXTitleBarWindow(QWidget *parent = nullptr);
    ~QLXTitleBarWindow() override;

    // Where the window's widgets go (below the title bar).
    QWidget *contentView() const { return m_contentView; }
    QWidget *titleBarView() const;

    const TitleBarDrawingBlock &titleBarDrawingBlock() const { return m_drawingBlock; }
    void setTitleBarDrawingBlock(const TitleBarDrawingBlock &block);
    double titleBarHeight() const { return m_titleBarHeight; }
    void setTitleBarHeight(double height);
    void refreshTitleBarView();

    bool centerFullScreenButton() const { return m_centerFullScreenButton; }
    void setCenterFullScreenButton(bool centre);
    bool centerTrafficLightButtons() const { return m_centerTrafficLightButtons; }
    void setCenterTrafficLightButtons(bool centre) { m_centerTrafficLightButtons = centre; }
    bool showsTitle() const { return m_showsTitle; }
    void setShowsTitle(bool shows);
    bool showsTitleInFullScreen() const { return m_showsTitleInFullScreen; }
    void setShowsTitleInFullScreen(bool shows) { m_showsTitleInFullScreen = shows; }

    const QColor &titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QColor &colour) { m_titleTextColor = colour; }
    const QLXShadowRef &titleTextShadow() const { return m_titleTextShadow; }
    void setTitleTextShadow(const QLXShadowRef &shadow) { m_titleTextShadow = shadow; }
    virtual QColor inactiveTitleTextColor() const { return m_inactiveTitleTextColor; }
    void setInactiveTitleTextColor(const QColor &colour) { m_inactiveTitleTextColor = colour; }
    virtual QLXShadowRef inactiveTitleTextShadow() const { return m_inactiveTitleTextShadow; }
    void setInactiveTitleTextShadow(const QLXShadowRef &shadow) { m_inactiveTitleTextShadow = shadow; }

    // The window's own full-screen button at first; null removes it.
    QLXWindowButton *fullScreenButton() const { return m_fullScreenButton; }
    void setFullScreenButton(QLXWindowButton *button);
    double fullScreenButtonRightMargin() const { return m_fullScreenButtonRightMargin; }
    void setFullScreenButtonRightMargin(double margin);

    // Style mask bits kept for the window's kind (titled 1, closable 2,
    // miniaturisable 4, resizable 8, utility 16, non-activating 128,
    // textured 256).
    quint64 styleMask() const { return m_styleMask; }
    void setStyleMask(quint64 mask) { m_styleMask = mask; }
    // Full-screen primary: 1 << 7.
    quint64 collectionBehavior() const { return m_collectionBehavior; }
    void setCollectionBehavior(quint64 behavior) { m_collectionBehavior = behavior; }

    int level() const { return m_level; }
    void setLevel(int level);
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }

    void enterFullScreen();
    void exitFullScreen();

    // The title bar's drawing as the window shows it, into a painter
    // already set up for the bar (y growing downwards).
    void drawTitleBar(QPainter &painter, const QRectF &rect);

signals:
    void windowWillEnterFullScreen();
    void windowDidExitFullScreen();
    void windowDidResize();

protected:
    // The application is about to become active or to stop being active,
    // before the window hides or shows with it.
    virtual void applicationWillChangeState(Qt::ApplicationState) {}
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void layoutTitleBar();
    void applicationStateChanged(Qt::ApplicationState state);
    Qt::Edges edgesAt(const QPoint &point) const;

    QLXTitleBarView *m_titleBar = nullptr;
    QWidget *m_contentView = nullptr;
    TitleBarDrawingBlock m_drawingBlock;
    double m_titleBarHeight = 22;
    bool m_centerFullScreenButton = false;
    bool m_centerTrafficLightButtons = false;
    bool m_showsTitle = true;
    bool m_showsTitleInFullScreen = false;
    QColor m_titleTextColor = Qt::black;
    QLXShadowRef m_titleTextShadow;
    QColor m_inactiveTitleTextColor = Qt::gray;
    QLXShadowRef m_inactiveTitleTextShadow;
    QPointer<QLXWindowButton> m_fullScreenButton;
    double m_fullScreenButtonRightMargin = 4;
    quint64 m_styleMask = 1 | 2 | 4 | 8;
    quint64 m_collectionBehavior = 0;
    int m_level = kNormalLevel;
    bool m_hidesOnDeactivate = false;
    bool m_hiddenByDeactivation = false;
};
