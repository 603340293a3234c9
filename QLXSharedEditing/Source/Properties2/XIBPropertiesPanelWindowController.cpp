#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelWindowController.h"

#include "QLXSharedEditing/Source/Properties2/PropertiesPanelWindow.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

XIBPropertiesPanelWindowController::XIBPropertiesPanelWindowController()
    : m_window(new PropertiesPanelWindow)
    , m_ownsWindow(true)
{}

XIBPropertiesPanelWindowController::XIBPropertiesPanelWindowController(QWidget *window)
    : m_window(window)
{
    if (m_window)
        m_window->setObjectName(QStringLiteral("xib-properties"));
}

XIBPropertiesPanelWindowController::~XIBPropertiesPanelWindowController()
{
    if (m_viewController)
        m_viewController->setWindowController(nullptr);
    if (m_viewController && m_viewController->view())
        m_viewController->view()->setParent(nullptr);
    if (m_ownsWindow)
        delete m_window.data();
}

void XIBPropertiesPanelWindowController::setViewController(
    const std::shared_ptr<XIBPropertiesPanelViewController> &controller)
{
    if (!controller || !m_window)
        return;
    auto *layout = qobject_cast<QVBoxLayout *>(m_window->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(controller->view());
    controller->setWindowController(this);
    m_viewController = controller;
    controller->copyUndoManagerToWindow();
}

void XIBPropertiesPanelWindowController::showWindow()
{
    if (!m_window)
        return;
    if (!m_window->isVisible()) {
        m_window->setWindowOpacity(0.0);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Fading in because we're not visible");
        m_window->show();
        auto *fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
        fade->setDuration(kFadeInMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QPointer<QWidget> window = m_window;
        QObject::connect(fade, &QAbstractAnimation::finished, m_window, [window] {
            if (window) {
                window->raise();
                window->activateWindow();
            }
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        sizeLargerIfRequired();
    }
    if (m_viewController)
        m_viewController->recreateSections();
}

void XIBPropertiesPanelWindowController::sizeLargerIfRequired()
{
    if (!m_window || !m_viewController || !m_viewController->stackView())
        return;
    QWidget *stack = m_viewController->stackView();
    // Compared with the content height: the title bar is not room for sections.
    const int fitting = stack->sizeHint().height();
    // The widest row with the scroll bar's room beside it: narrower, the
    // rows' ends (amounts, the shadow's pad) would be cut off.
    int fittingWidth = stack->minimumSizeHint().width();
    if (QScrollArea *scroller = m_viewController->scrollView())
        fittingWidth += scroller->verticalScrollBar()->sizeHint().width() + 2 * scroller->frameWidth();
    const QRect frame = m_window->geometry();
    const int width = std::max(frame.width(), fittingWidth);
    if (fitting <= m_window->height() && width == frame.width())
        return;
    // Never shrinks; the bottom edge stays and the top moves up.
    const int height = std::max(fitting, frame.height());
    m_window->setGeometry(frame.x(), frame.bottom() + 1 - height, width, height);
}
