#include "QLXSharedModern/BlackWindow/Title Bar Window/QLXTitleBarWindow.h"

#include "QLXSharedModern/BlackWindow/Resources/BlackWindowImages.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

#include <cmath>

// --- Window button -------------------------------------------------------------------

QLXWindowButton::QLXWindowButton(const QSize &size, const QString &groupIdentifier, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_groupIdentifier(groupIdentifier)
{
    resize(size);
}

QLXWindowButton::~QLXWindowButton() = default;

QImage QLXWindowButton::currentImage() const
{
    if (isDown() && !pressedImage.isNull())
        return pressedImage;
    if (m_hover && !rolloverImage.isNull())
        return rolloverImage;
    const QWidget *top = window();
    if (top && !top->isActiveWindow())
        return inactiveImage.isNull() ? activeImage : inactiveImage;
    return activeImage;
}

void QLXWindowButton::paintEvent(QPaintEvent *)
{
    const QImage image = currentImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), image);
}

void QLXWindowButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QLXWindowButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- Title-bar view --------------------------------------------------------------------

class QLXTitleBarView : public QWidget
{
public:
    explicit QLXTitleBarView(QLXTitleBarWindow *window)
        : QWidget(window)
        , m_window(window)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_window->drawTitleBar(painter, QRectF(rect()));
    }

private:
    QLXTitleBarWindow *m_window;
};

// --- Window ----------------------------------------------------------------------------

namespace {

QLXWindowButton *titleBarStandardFullScreenButton(QWidget *parent)
{
    auto *button = new QLXWindowButton(QSize(14, 14), QStringLiteral("fullscreen"), parent);
    button->activeImage = BlackWindowImages::imageNamed(QStringLiteral("fullscreen-active"));
    button->inactiveImage = button->activeImage;
    button->activeNotKeyWindowImage = button->activeImage;
    button->rolloverImage = BlackWindowImages::imageNamed(QStringLiteral("fullscreen-rollover"));
    button->pressedImage = BlackWindowImages::imageNamed(QStringLiteral("fullscreen-pressed"));
    return button;
}

} // namespace

QLXTitleBarWindow::QLXTitleBarWindow(QWidget *parent)
    : MouseMovementWindow(parent, Qt::Window | Qt::FramelessWindowHint)
{
    m_titleBar = new QLXTitleBarView(this);
    m_titleBar->installEventFilter(this);
    m_contentView = new QWidget(this);
    setMouseTracking(true);
    setFullScreenButton(titleBarStandardFullScreenButton(this));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &QLXTitleBarWindow::applicationStateChanged);
    layoutTitleBar();
}

QLXTitleBarWindow::~QLXTitleBarWindow() = default;

QWidget *QLXTitleBarWindow::titleBarView() const { return m_titleBar; }

void QLXTitleBarWindow::setTitleBarDrawingBlock(const TitleBarDrawingBlock &block)
{
    m_drawingBlock = block;
    refreshTitleBarView();
}

void QLXTitleBarWindow::setTitleBarHeight(double height)
{
    m_titleBarHeight = std::max(0.0, height);
    layoutTitleBar();
}

void QLXTitleBarWindow::refreshTitleBarView()
{
    if (m_titleBar)
        m_titleBar->update();
}

void QLXTitleBarWindow::setCenterFullScreenButton(bool centre)
{
    m_centerFullScreenButton = centre;
    layoutTitleBar();
}

void QLXTitleBarWindow::setShowsTitle(bool shows)
{
    m_showsTitle = shows;
    refreshTitleBarView();
}

void QLXTitleBarWindow::setFullScreenButton(QLXWindowButton *button)
{
    if (m_fullScreenButton && m_fullScreenButton != button)
        m_fullScreenButton->deleteLater();
    m_fullScreenButton = button;
    if (button) {
        button->setParent(m_titleBar);
        connect(button, &QAbstractButton::clicked, this,
                [this] { isFullScreen() ? exitFullScreen() : enterFullScreen(); });
        button->show();
    }
    layoutTitleBar();
}

void QLXTitleBarWindow::setFullScreenButtonRightMargin(double margin)
{
    m_fullScreenButtonRightMargin = margin;
    layoutTitleBar();
}

void QLXTitleBarWindow::setLevel(int level)
{
    m_level = level;
    if (QWindow *handle = windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, level > kNormalLevel);
}

void QLXTitleBarWindow::enterFullScreen()
{
    if (isFullScreen())
        return;
    emit windowWillEnterFullScreen();
    showFullScreen();
    layoutTitleBar();
}

void QLXTitleBarWindow::exitFullScreen()
{
    if (!isFullScreen())
        return;
    showNormal();
    layoutTitleBar();
    emit windowDidExitFullScreen();
}

void QLXTitleBarWindow::layoutTitleBar()
{
    const int barHeight = int(std::lround(m_titleBarHeight));
    m_titleBar->setGeometry(0, 0, width(), barHeight);
    m_titleBar->setVisible(barHeight > 0);
    m_contentView->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
    if (m_fullScreenButton) {
        const QSize size = m_fullScreenButton->sizeHint();
        const int x = width() - size.width() - int(std::lround(m_fullScreenButtonRightMargin));
        const int y = m_centerFullScreenButton ? (barHeight - size.height()) / 2 : 3;
        m_fullScreenButton->setGeometry(x, y, size.width(), size.height());
    }
}

void QLXTitleBarWindow::drawTitleBar(QPainter &painter, const QRectF &rect)
{
    const bool main = isActiveWindow();
    if (m_drawingBlock) {
        painter.save();
        // The callback draws with y growing upwards.
        painter.translate(0, rect.height());
        painter.scale(1, -1);
        QPainterPath clip;
        clip.addRect(rect);
        m_drawingBlock(painter, main, QRectF(0, 0, rect.width(), rect.height()), 0, clip);
        painter.restore();
    } else {
        painter.fillRect(rect, palette().color(QPalette::Window).darker(110));
    }
    const bool showTitle = isFullScreen() ? m_showsTitleInFullScreen && m_showsTitle : m_showsTitle;
    if (!showTitle || windowTitle().isEmpty())
        return;
    const QColor colour = main ? m_titleTextColor : inactiveTitleTextColor();
    const QLXShadowRef shadow = main ? m_titleTextShadow : inactiveTitleTextShadow();
    painter.save();
    if (shadow && shadow->shadowColor().alpha() > 0) {
        painter.setPen(shadow->shadowColor());
        painter.drawText(rect.translated(shadow->shadowOffset().width(), -shadow->shadowOffset().height()),
                         Qt::AlignCenter, windowTitle());
    }
    painter.setPen(colour.isValid() ? colour : QColor(Qt::black));
    painter.drawText(rect, Qt::AlignCenter, windowTitle());
    painter.restore();
}

void QLXTitleBarWindow::resizeEvent(QResizeEvent *event)
{
    MouseMovementWindow::resizeEvent(event);
    layoutTitleBar();
    emit windowDidResize();
}

void QLXTitleBarWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowTitleChange)
        refreshTitleBarView();
    MouseMovementWindow::changeEvent(event);
}

void QLXTitleBarWindow::applicationStateChanged(Qt::ApplicationState state)
{
    applicationWillChangeState(state);
    if (state == Qt::ApplicationActive) {
        if (m_hiddenByDeactivation) {
            m_hiddenByDeactivation = false;
            show();
        }
    } else if (m_hidesOnDeactivate && isVisible()) {
        m_hiddenByDeactivation = true;
        hide();
    }
}

Qt::Edges QLXTitleBarWindow::edgesAt(const QPoint &point) const
{
    Qt::Edges edges;
    if (point.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (point.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (point.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool QLXTitleBarWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the bar (not on a resize edge) moves the window.
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint inWindow = m_titleBar->mapTo(this, mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && !edgesAt(inWindow) && windowHandle() && !isFullScreen()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return MouseMovementWindow::eventFilter(watched, event);
}

void QLXTitleBarWindow::mousePressEvent(QMouseEvent *event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && edges && (m_styleMask & 8) && windowHandle() && !isFullScreen()) {
        windowHandle()->startSystemResize(edges);
        event->accept();
        return;
    }
    MouseMovementWindow::mousePressEvent(event);
}

void QLXTitleBarWindow::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor(((edges & Qt::LeftEdge) && (edges & Qt::TopEdge))
                          || ((edges & Qt::RightEdge) && (edges & Qt::BottomEdge))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    MouseMovementWindow::mouseMoveEvent(event);
}
