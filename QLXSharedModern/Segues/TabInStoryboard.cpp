#include "QLXSharedModern/Segues/TabInStoryboard.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Segues/StoryboardSegueAsModal.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtWidgets/QWidget>

TabInStoryboard::TabInStoryboard() = default;

TabInStoryboard::TabInStoryboard(QString storyboardName, QString sceneIdentifier)
    : m_storyboardName(std::move(storyboardName))
    , m_sceneIdentifier(std::move(sceneIdentifier))
{}

TabInStoryboard::~TabInStoryboard() = default;

QString TabInStoryboard::sceneClassName() const { return QStringLiteral("TabInStoryboard"); }

void TabInStoryboard::viewDidLoad()
{
    ViewController::viewDidLoad();
    const std::shared_ptr<StoryboardScene> scene = StoryboardSegueAsModal::loadViewControllerFromStoryboard(
        m_storyboardName, m_sceneIdentifier);
    std::shared_ptr<ViewController> child = std::dynamic_pointer_cast<ViewController>(scene);
    if (!child) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Child %@ isn't an NSViewController, it's a %@. Not loaded",
               m_storyboardName, scene ? scene->sceneClassName() : QStringLiteral("nil"));
        return;
    }
    m_child = child;
    addChildViewController(child);
    QWidget *tabView = view();
    QWidget *childView = child->view();
    if (const std::optional<LayoutConstraintList> own = LayoutAdditions::constraints(childView))
        LayoutAdditions::removeConstraints(childView, *own);
    LayoutAdditions::setupViewForAutoLayout(childView);
    childView->setParent(tabView);
    childView->show();
    const QHash<QString, QWidget *> views {{QStringLiteral("view"), childView}};
    for (const char *format : {"|-0-[view]-0-|", "V:|-0-[view]-(>=8)-|"})
        LayoutAdditions::addConstraints(
            tabView, LayoutConstraint::constraintsWithVisualFormat(QString::fromLatin1(format), {}, views));
}

void TabInStoryboard::setRepresentedObject(const QVariant &object)
{
    ViewController::setRepresentedObject(object);
    if (m_child)
        m_child->setRepresentedObject(object);
}
