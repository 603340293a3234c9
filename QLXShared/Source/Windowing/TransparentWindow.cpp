#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include "Platform/Display/DesktopPicture.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/DesktopCompositor.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

namespace {
constexpr char kWindowLevelProperty[] = "__qlx_windowLevel";
constexpr char kWindowAllSpacesProperty[] = "__qlx_canJoinAllSpaces";
constexpr char kAllSpacesWatcherProperty[] = "__qlx_allSpacesWatcher";
constexpr char kFrameAutosaveNameProperty[] = "__qlx_frameAutosaveName";
constexpr char kAutosaveWatcherProperty[] = "__qlx_frameAutosaveWatcher";

// Asks the desktop to show a window that joins all workspaces on every one,
// each time the window is shown (a new mapping starts without the request).
class AllSpacesWatcher : public QObject
{
public:
    explicit AllSpacesWatcher(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    void apply() const
    {
        if (WindowLevels::canJoinAllSpaces(m_window) && m_window->testAttribute(Qt::WA_WState_Created))
            plat::DesktopPicture::setOnAllDesktops(std::uint32_t(m_window->winId()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            apply();
        return false;
    }

private:
    QWidget *m_window;
};

// Stores the frame of a window with an autosave name on every move and resize.
class FrameAutosaveWatcher : public QObject
{
public:
    explicit FrameAutosaveWatcher(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            const QString name = WindowFrameAutosave::frameAutosaveName(m_window);
            if (!name.isEmpty() && m_window->isVisible()) {
                const QRect frame = m_window->geometry();
                plat::UserDefaults::standardUserDefaults().setObject(
                    QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
                    WindowFrameAutosave::defaultsKeyForName(name));
            }
        }
        return false;
    }

private:
    QWidget *m_window;
};
} // namespace

namespace WindowLevels {

void setLevel(QWidget *window, int level)
{
    window->setProperty(kWindowLevelProperty, level);
    const bool onTop = level > kNormalLevel;
    if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle()) {
        window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
    } else {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
}

int level(const QWidget *window)
{
    const QVariant value = window->property(kWindowLevelProperty);
    return value.isValid() ? value.toInt() : kNormalLevel;
}

void setCanJoinAllSpaces(QWidget *window, bool all)
{
    window->setProperty(kWindowAllSpacesProperty, all);
    if (!all)
        return;
    auto *watcher = window->property(kAllSpacesWatcherProperty).value<QObject *>();
    if (!watcher) {
        watcher = new AllSpacesWatcher(window);
        window->setProperty(kAllSpacesWatcherProperty, QVariant::fromValue<QObject *>(watcher));
    }
    if (window->isVisible())
        static_cast<AllSpacesWatcher *>(watcher)->apply();
}

bool canJoinAllSpaces(const QWidget *window) { return window->property(kWindowAllSpacesProperty).toBool(); }

} // namespace WindowLevels

namespace WindowFrameAutosave {

QString defaultsKeyForName(const QString &name) { return QStringLiteral("NSWindow Frame %1").arg(name); }

QString frameAutosaveName(const QWidget *window) { return window->property(kFrameAutosaveNameProperty).toString(); }

QRect constrainedToScreens(const QRect &frame, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return frame;
    for (const QRect &area : availableAreas) {
        if (area.contains(frame))
            return frame;
    }
    // The area the frame overlaps most, else the one nearest its centre.
    const QRect *best = nullptr;
    qint64 bestOverlap = 0;
    for (const QRect &area : availableAreas) {
        const QRect overlap = area.intersected(frame);
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = &area;
        }
    }
    if (!best) {
        qint64 bestDistance = -1;
        for (const QRect &area : availableAreas) {
            const QPoint d = area.center() - frame.center();
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = &area;
            }
        }
    }
    QRect placed(frame.topLeft(), frame.size().boundedTo(best->size()));
    placed.moveLeft(qBound(best->left(), placed.left(), best->right() - placed.width() + 1));
    placed.moveTop(qBound(best->top(), placed.top(), best->bottom() - placed.height() + 1));
    return placed;
}

void setFrameAutosaveName(QWidget *window, const QString &name)
{
    window->setProperty(kFrameAutosaveNameProperty, name);
    if (name.isEmpty())
        return;
    if (!window->property(kAutosaveWatcherProperty).toBool()) {
        window->setProperty(kAutosaveWatcherProperty, true);
        new FrameAutosaveWatcher(window);
    }
    const QStringList parts =
        plat::UserDefaults::standardUserDefaults().stringForKey(defaultsKeyForName(name)).split(QLatin1Char(' '));
    if (parts.size() != 4)
        return;
    bool ok[4] = {};
    const QRect stored(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || stored.width() <= 0 || stored.height() <= 0)
        return;
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    window->setGeometry(constrainedToScreens(stored, areas));
}

} // namespace WindowFrameAutosave

NSTransparentWindow::NSTransparentWindow(const QRect &contentRect, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setUp(contentRect);
}

NSTransparentWindow::NSTransparentWindow(const QRect &contentRect, unsigned /*styleMask*/, int /*backing*/,
                                         bool /*defer*/, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setUp(contentRect);
    m_movableByBackground = true;
}

NSTransparentWindow::~NSTransparentWindow() = default;

void NSTransparentWindow::setUp(const QRect &contentRect)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setGeometry(contentRect);
}

void NSTransparentWindow::setContentView(QWidget *view)
{
    if (m_contentView == view)
        return;
    delete m_contentView;
    m_contentView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void NSTransparentWindow::repaintContent()
{
    if (m_contentView)
        m_contentView->update();
}

void NSTransparentWindow::setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }

void NSTransparentWindow::setShape(const QPainterPath &shape)
{
    m_shape = shape;
    applyShape();
}

void NSTransparentWindow::applyShape()
{
    if (m_shape.isEmpty() || plat::DesktopCompositor::isRunning()) {
        clearMask();
        return;
    }
    setMask(QRegion(m_shape.toFillPolygon().toPolygon()));
}

void NSTransparentWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
}

void NSTransparentWindow::showEvent(QShowEvent *event)
{
    applyShape();
    QWidget::showEvent(event);
}

void NSTransparentWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_movableByBackground && event->button() == Qt::LeftButton) {
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NSTransparentWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void NSTransparentWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
