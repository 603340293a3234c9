#include "QLXSharedModern/AppKit/LayoutAdditions.h"

#include "QLXSharedModern/Constraints/ConstraintLayoutEngine.h"
#include "QLXSharedModern/Constraints/ViewConstraintStore.h"

#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include <QtWidgets/QWidget>

namespace LayoutAdditions {

namespace {

bool systemActivatesConstraints()
{
    const std::shared_ptr<const Version> version = Utils::systemVersion();
    return !version || version->isYosemiteOrAbove();
}

} // namespace

std::optional<LayoutConstraintList> constraints(const QWidget *view)
{
    if (!view)
        return std::nullopt;
    return ViewConstraintStore::constraintsHeldBy(view);
}

void addConstraints(QWidget *view, const LayoutConstraintList &constraints)
{
    if (!view)
        return;
    for (const LayoutConstraintPtr &constraint : constraints)
        ViewConstraintStore::hold(view, constraint);
}

void removeConstraints(QWidget *view, const LayoutConstraintList &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints) {
        if (constraint && constraint->holder() == view)
            ViewConstraintStore::release(constraint);
    }
}

void removeAllConstraints(QWidget *view)
{
    if (const std::optional<LayoutConstraintList> own = constraints(view))
        removeConstraintsPerOperatingSystemVersion(view, own);
}

void removeConstraintsPerOperatingSystemVersion(QWidget *view, const std::optional<LayoutConstraintList> &list)
{
    if (!list)
        return;
    if (systemActivatesConstraints())
        LayoutConstraint::deactivateConstraints(*list);
    else
        removeConstraints(view, *list);
}

void addConstraintsPerOperatingSystemVersion(QWidget *view, const std::optional<LayoutConstraintList> &list)
{
    if (!list)
        return;
    if (systemActivatesConstraints())
        LayoutConstraint::activateConstraints(*list);
    else
        addConstraints(view, *list);
}

void setupViewForAutoLayout(QWidget *view)
{
    ViewConstraintStore::setTranslatesAutoresizingMaskIntoConstraints(view, false);
}

void removeAllConstraintsRecursive(QWidget *view)
{
    if (!view)
        return;
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        removeAllConstraintsRecursive(child);
    removeAllConstraints(view);
}

void layoutSubtreeIfNeeded(QWidget *view) { ConstraintLayoutEngine::layoutSubtreeIfNeeded(view); }

} // namespace LayoutAdditions
