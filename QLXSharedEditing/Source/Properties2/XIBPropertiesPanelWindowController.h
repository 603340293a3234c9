#pragma once
// Shows the inspector panel in its window: fades it in when it was hidden,
// rebuilds the sections each time it is shown, and grows the window (never
// shrinks it) so that the sections fit, keeping its bottom edge.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointer>

#include <memory>

class PropertiesPanelWindow;
class QWidget;
class XIBPropertiesPanelViewController;

class QLXSHAREDEDITING_EXPORT XIBPropertiesPanelWindowController
{
public:
    static constexpr int kFadeInMilliseconds = 250;

    // With a window of the library's own kind; or the application's window.
    XIBPropertiesPanelWindowController();
    explicit XIBPropertiesPanelWindowController(QWidget *window);
    ~XIBPropertiesPanelWindowController();

    QWidget *window() const { return m_window; }
    std::shared_ptr<XIBPropertiesPanelViewController> viewController() const { return m_viewController; }
    // Null is ignored.
    void setViewController(const std::shared_ptr<XIBPropertiesPanelViewController> &controller);

    void showWindow();
    void sizeLargerIfRequired();

private:
    QPointer<QWidget> m_window;
    bool m_ownsWindow = false;
    std::shared_ptr<XIBPropertiesPanelViewController> m_viewController;
};
