#include "QLXShared/Source/Custom Views/QLXToolTip.h"

#include "QLXShared/Source/Custom Views/ToolTipTextField.h"
#include "QLXShared/Source/Utils/DesktopScreens.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

// Owned by the main thread. Not destroyed at exit: the window system is
// gone by then, and the window dies with the process.
QLXToolTip *&sharedToolTip()
{
    static QLXToolTip *instance = nullptr;
    return instance;
}

// The inverse of desktop_screens::qtPointFromDesktop (a move and a flip).
QPointF desktopPointFromQt(QPointF qtPoint)
{
    const QPointF origin = desktop_screens::qtPointFromDesktop(QPointF(0, 0));
    return QPointF(qtPoint.x() - origin.x(), origin.y() - qtPoint.y());
}

// Places the window's top-left corner at a desktop point.
void placeTopLeft(QWidget *window, QPointF desktopTopLeft)
{
    window->move(desktop_screens::qtPointFromDesktop(desktopTopLeft).toPoint());
}

} // namespace

QLXToolTip::QLXToolTip()
{
    auto *window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowOpacity(0.8);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(1.0f, 0.96f, 0.76f, 1.0f));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->resize(100, 20);
    placeTopLeft(window, QPointF(100, 120));

    m_textField = new ToolTipTextField(window);
    m_textField->setGeometry(0, 0, 100, 20);
    m_textField->setAlignment(Qt::AlignCenter);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setAutoFillBackground(false);
    m_textField->setFont(QToolTip::font());
    m_textField->setText(QStringLiteral(" "));
    m_textAttributes = m_textField->font();
    m_window = window;
    window->show();
    window->raise();
}

QLXToolTip::~QLXToolTip()
{
    if (m_window)
        m_window->close();
}

void QLXToolTip::setStringForEvent(const QString &text, const QMouseEvent *event)
{
    if (!m_window)
        return;
    const QSizeF textSize = QFontMetricsF(m_textAttributes).size(0, text);
    const QPointF pointer = event ? desktopPointFromQt(event->globalPosition()) : QPointF(0, 0);
    m_textField->setText(text);
    placeTopLeft(m_window, QPointF(pointer.x() + 10, pointer.y() + 28));
    const QSize content(int(std::ceil(textSize.width() + 20)), int(std::ceil(textSize.height() + 1)));
    m_window->resize(content);
    m_textField->setGeometry(QRect(QPoint(0, 0), content));
}

void QLXToolTip::setString(const QString &text, const QMouseEvent *event)
{
    if (!sharedToolTip())
        sharedToolTip() = new QLXToolTip;
    sharedToolTip()->setStringForEvent(text, event);
}

void QLXToolTip::release()
{
    delete sharedToolTip();
    sharedToolTip() = nullptr;
}

QWidget *QLXToolTip::sharedWindow() { return sharedToolTip() ? sharedToolTip()->window() : nullptr; }
