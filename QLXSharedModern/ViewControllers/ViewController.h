#pragma once
// A controller of one view: loads the view on first use, keeps the object it
// shows (the represented object), holds child controllers, and presents
// other controllers as a modal window (an application-modal dialog), as a
// sheet (a dialog modal to this controller's window), as a popover (a popup
// next to a rectangle of a view) or embedded by a parent.
//
// Constraints pass: the controller's updateViewConstraints() runs once per
// cycle of the main event loop after its view was shown, put into another
// view, or setNeedsUpdateConstraints() was called; subclasses build their
// constraints there.
//
// A presented controller is held by its presenter until it is dismissed;
// closing its window (or a popover losing focus) dismisses it.
//
// Controllers are held by std::shared_ptr (queued work finds them through
// weak references).
//
// Threads: the main thread (it is widget state).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ViewControllers/StoryboardScene.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

class QObject;
#include <QtWidgets/QWidget>
class ViewControllerViewWatcher;

class QLXSHAREDMODERN_EXPORT ViewController : public StoryboardScene,
                                              public std::enable_shared_from_this<ViewController>
{
public:
    // The sides of a rectangle, as callers number them. The Y sides are named
    // as on an unflipped view: kMinYEdge is the side lower on the screen.
    enum RectEdge : quint64 { kMinXEdge = 0, kMinYEdge = 1, kMaxXEdge = 2, kMaxYEdge = 3 };
    // How a popover closes: the application closes it, it closes when the
    // user works elsewhere (transient), or when the user works in another
    // window of the application (semi-transient).
    enum PopoverBehavior : qint64 { kApplicationDefined = 0, kTransient = 1, kSemitransient = 2 };
    enum class PresentationStyle { None, ModalWindow, Sheet, Popover };

    ViewController();
    ~ViewController() override;
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    QString sceneClassName() const override;
    // "<ClassName: title>"
    QString description() const;

    // --- The view -------------------------------------------------------------
    // Loads the view (loadView(), then viewDidLoad()) on first use.
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    // Replaces the view (the old one is not deleted when something else owns it).
    void setView(QWidget *view);
    // Makes the view: a plain widget unless a subclass makes another.
    virtual void loadView();
    virtual void viewDidLoad();

    // The view is about to be shown (it or a window or stack page holding it
    // becomes visible), has been shown (called in the next cycle of the main
    // event loop, once it is on screen), and has been hidden. Windows being
    // minimised or restored by the desktop do not count.
    virtual void viewWillAppear();
    virtual void viewDidAppear();
    virtual void viewDidDisappear();

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    QVariant representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const QVariant &object);

    // --- Children -------------------------------------------------------------
    void addChildViewController(const std::shared_ptr<ViewController> &child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>> &childViewControllers() const { return m_children; }
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }

    // --- Presentation ---------------------------------------------------------
    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController> &controller);
    void presentViewControllerAsSheet(const std::shared_ptr<ViewController> &controller);
    // positioningRect is in positioningView's coordinates.
    void presentViewControllerAsPopover(const std::shared_ptr<ViewController> &controller,
                                        const QRectF &positioningRect, QWidget *positioningView, RectEdge preferredEdge,
                                        PopoverBehavior behavior);
    // Closes a controller this one presented.
    void dismissViewController(const std::shared_ptr<ViewController> &controller);
    // A presented controller dismisses itself.
    void dismissController();

    PresentationStyle presentationStyle() const { return m_presentationStyle; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenter.lock(); }
    const std::vector<std::shared_ptr<ViewController>> &presentedViewControllers() const { return m_presented; }
    // The window (dialog or popup) that shows this controller while it is presented.
    QWidget *presentationWindow() const { return m_presentationWindow.data(); }
    // For a popover: the side of the rectangle it was placed at.
    RectEdge popoverEdge() const { return m_popoverEdge; }
    PopoverBehavior popoverBehavior() const { return m_popoverBehavior; }

    // --- Constraints pass -----------------------------------------------------
    // Runs the controller's constraints pass at the end of this cycle.
    void setNeedsUpdateConstraints();
    // Whether a pass is waiting to run.
    bool needsUpdateConstraints() const { return m_constraintsPassQueued; }
    // The pass; subclasses build their constraints and end with this one,
    // which lays the view out again.
    virtual void updateViewConstraints();

private:
    friend class ViewControllerViewWatcher;

    void present(const std::shared_ptr<ViewController> &controller, PresentationStyle style, QWidget *window);
    void forgetPresented(ViewController *controller);
    void runConstraintsPass();

    QPointer<QWidget> m_view;
    QPointer<ViewControllerViewWatcher> m_watcher;
    QString m_title;
    QVariant m_representedObject;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_presented;
    std::weak_ptr<ViewController> m_presenter;
    PresentationStyle m_presentationStyle = PresentationStyle::None;
    QPointer<QWidget> m_presentationWindow;
    RectEdge m_popoverEdge = kMinYEdge;
    PopoverBehavior m_popoverBehavior = kTransient;
    bool m_constraintsPassQueued = false;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;
