#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "QLXSharedModern/ViewControllers/ViewControllerViewWatcher.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QMetaObject>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

// A window that shows one controller's view, filling it.
void adoptView(QWidget *window, QWidget *view)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

QPoint popoverOrigin(const QRect &anchor, const QSize &size, ViewController::RectEdge edge)
{
    switch (edge) {
    case ViewController::kMinXEdge: return {anchor.left() - size.width(), anchor.center().y() - size.height() / 2};
    case ViewController::kMaxXEdge: return {anchor.right() + 1, anchor.center().y() - size.height() / 2};
    case ViewController::kMaxYEdge: return {anchor.center().x() - size.width() / 2, anchor.top() - size.height()};
    case ViewController::kMinYEdge: break;
    }
    return {anchor.center().x() - size.width() / 2, anchor.bottom() + 1};
}

} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    const std::vector<std::shared_ptr<ViewController>> presented = m_presented;
    for (const std::shared_ptr<ViewController> &controller : presented)
        dismissViewController(controller);
    delete m_watcher.data();
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QString ViewController::sceneClassName() const { return QStringLiteral("ViewController"); }

QString ViewController::description() const { return plat::format("<%@: %@>", sceneClassName(), m_title); }

QWidget *ViewController::view()
{
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(new QWidget);
        viewDidLoad();
    }
    return m_view.data();
}

void ViewController::setView(QWidget *view)
{
    if (view == m_view)
        return;
    delete m_watcher.data();
    m_view = view;
    if (view)
        m_watcher = new ViewControllerViewWatcher(view, ViewControllerViewWatcher::Role::View, weak_from_this(), this);
}

void ViewController::loadView() { setView(new QWidget); }

void ViewController::viewDidLoad() {}

void ViewController::viewWillAppear() {}

void ViewController::viewDidAppear() {}

void ViewController::viewDidDisappear() {}

void ViewController::setRepresentedObject(const QVariant &object) { m_representedObject = object; }

void ViewController::addChildViewController(const std::shared_ptr<ViewController> &child)
{
    if (!child || child.get() == this)
        return;
    child->removeFromParentViewController();
    child->m_parent = weak_from_this();
    m_children.push_back(child);
}

void ViewController::removeFromParentViewController()
{
    const std::shared_ptr<ViewController> parent = m_parent.lock();
    m_parent.reset();
    if (!parent)
        return;
    auto &siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const std::shared_ptr<ViewController> &c) { return c.get() == this; }),
                   siblings.end());
}

void ViewController::presentViewControllerAsModalWindow(const std::shared_ptr<ViewController> &controller)
{
    if (!controller)
        return;
    auto *dialog = new QDialog(view()->window());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(controller->title());
    present(controller, PresentationStyle::ModalWindow, dialog);
}

void ViewController::presentViewControllerAsSheet(const std::shared_ptr<ViewController> &controller)
{
    if (!controller)
        return;
    auto *dialog = new QDialog(view()->window(), Qt::Sheet);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(controller->title());
    present(controller, PresentationStyle::Sheet, dialog);
}

void ViewController::presentViewControllerAsPopover(const std::shared_ptr<ViewController> &controller,
                                                    const QRectF &positioningRect, QWidget *positioningView,
                                                    RectEdge preferredEdge, PopoverBehavior behavior)
{
    if (!controller)
        return;
    QWidget *anchorView = positioningView ? positioningView : view();
    const Qt::WindowFlags flags = behavior == kTransient ? Qt::WindowFlags(Qt::Popup)
                                                         : Qt::WindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    auto *popup = new QFrame(anchorView, flags);
    popup->setFrameShape(QFrame::StyledPanel);
    controller->m_popoverEdge = preferredEdge;
    controller->m_popoverBehavior = behavior;
    adoptView(popup, controller->view());
    popup->adjustSize();
    const QRect local = positioningRect.isNull() ? anchorView->rect() : positioningRect.toAlignedRect();
    const QRect anchor(anchorView->mapToGlobal(local.topLeft()), local.size());
    popup->move(popoverOrigin(anchor, popup->size(), preferredEdge));
    present(controller, PresentationStyle::Popover, popup);
}

void ViewController::present(const std::shared_ptr<ViewController> &controller, PresentationStyle style,
                             QWidget *window)
{
    if (const std::shared_ptr<ViewController> previous = controller->presentingViewController())
        previous->dismissViewController(controller);
    controller->m_presenter = weak_from_this();
    controller->m_presentationStyle = style;
    controller->m_presentationWindow = window;
    m_presented.push_back(controller);
    if (!window->layout())
        adoptView(window, controller->view());
    new ViewControllerViewWatcher(window, ViewControllerViewWatcher::Role::PresentationWindow, controller,
                                  controller.get());
    window->show();
}

void ViewController::dismissViewController(const std::shared_ptr<ViewController> &controller)
{
    if (!controller)
        return;
    const auto found = std::find(m_presented.begin(), m_presented.end(), controller);
    if (found == m_presented.end())
        return;
    m_presented.erase(found);
    forgetPresented(controller.get());
}

void ViewController::dismissController()
{
    if (const std::shared_ptr<ViewController> presenter = presentingViewController())
        presenter->dismissViewController(shared_from_this());
}

void ViewController::forgetPresented(ViewController *controller)
{
    QPointer<QWidget> window = controller->m_presentationWindow;
    controller->m_presenter.reset();
    controller->m_presentationStyle = PresentationStyle::None;
    controller->m_presentationWindow = nullptr;
    if (!window)
        return;
    // The view outlives its window: the controller keeps it for the next presentation.
    if (controller->m_view && window->isAncestorOf(controller->m_view))
        controller->m_view->setParent(nullptr);
    window->hide();
    window->deleteLater();
}

void ViewController::setNeedsUpdateConstraints()
{
    if (m_constraintsPassQueued)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    m_constraintsPassQueued = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    QMetaObject::invokeMethod(
        application,
        [weak] {
            if (const std::shared_ptr<ViewController> controller = weak.lock())
                controller->runConstraintsPass();
        },
        Qt::QueuedConnection);
}

void ViewController::runConstraintsPass()
{
    m_constraintsPassQueued = false;
    if (m_view)
        updateViewConstraints();
}

void ViewController::updateViewConstraints() {}
