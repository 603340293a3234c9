#include "UI/Preview/KelvaneOSGView.h"

#include "QLXShared/Source/Localization/NibRegistry.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>

PreviewWindowEventTap::~PreviewWindowEventTap() = default;

KelvaneOSGView::KelvaneOSGView(QWidget *parent)
    : OSGHostView(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

KelvaneOSGView::~KelvaneOSGView() = default;

void KelvaneOSGView::registerSceneViewInterface()
{
    NibRegistry::registerNib(QStringLiteral("OSGSceneView"),
                             [](QObject *) { return QList<QObject *> {new KelvaneOSGView}; });
}

int KelvaneOSGView::countClick(const QMouseEvent *event)
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const QPoint at = event->position().toPoint();
    const bool continues = m_clickCount > 0 && m_lastPress.isValid() && m_lastPress.elapsed() <= interval
                           && (at - m_lastPressAt).manhattanLength() <= distance;
    m_clickCount = continues ? m_clickCount + 1 : 1;
    m_lastPress.start();
    m_lastPressAt = at;
    return m_clickCount;
}

void KelvaneOSGView::mousePressEvent(QMouseEvent *event)
{
    const int clicks = countClick(event);
    if (event->button() == Qt::LeftButton)
        if (const auto tap = previewWindowEventTap(); tap && tap->mouseDownFromOSGView(event, clicks))
            return;
    if (event->button() == Qt::RightButton)
        if (const auto tap = previewWindowEventTap())
            tap->rightMouseDownFromOSGView(event);
    OSGHostView::mousePressEvent(event);
}

// Qt reports the second press of a double click separately; it is a press
// like any other here (the count says how many came in a row).
void KelvaneOSGView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }
