#include "QLXSharedModern/Constraints/AutoLayoutHelper.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtWidgets/QWidget>

namespace {

QWidget *superviewOrWarn(QWidget *view)
{
    QWidget *superview = view ? view->parentWidget() : nullptr;
    if (!superview)
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "View %p has no superview to lay it out in",
               static_cast<const void *>(view));
    return superview;
}

LayoutConstraintPtr activated(LayoutConstraintPtr constraint)
{
    constraint->setActive(true);
    return constraint;
}

} // namespace

bool AutoLayoutHelper::isFarEdge(LayoutAttribute edge)
{
    return edge == LayoutAttribute::Bottom || edge == LayoutAttribute::Right || edge == LayoutAttribute::Trailing;
}

LayoutConstraintPtr AutoLayoutHelper::pinEdgeToSuperviewEdge(QWidget *view, LayoutAttribute edge, double inset,
                                                             LayoutRelation relation)
{
    QWidget *superview = superviewOrWarn(view);
    if (!superview)
        return nullptr;
    if (isFarEdge(edge)) {
        inset = -inset;
        relation = reversedRelation(relation);
    }
    return activated(LayoutConstraint::constraintWithItem(view, edge, relation, superview, edge, 1.0, inset));
}

LayoutConstraintPtr AutoLayoutHelper::pinEdgeToEdgeOfView(QWidget *view, LayoutAttribute edge, LayoutAttribute toEdge,
                                                          QWidget *other, double offset)
{
    if (!view || !other)
        return nullptr;
    return activated(
        LayoutConstraint::constraintWithItem(view, edge, LayoutRelation::Equal, other, toEdge, 1.0, offset));
}

LayoutConstraintPtr AutoLayoutHelper::alignAxisToSuperviewAxis(QWidget *view, LayoutAttribute axis)
{
    QWidget *superview = superviewOrWarn(view);
    if (!superview)
        return nullptr;
    return activated(
        LayoutConstraint::constraintWithItem(view, axis, LayoutRelation::Equal, superview, axis, 1.0, 0.0));
}
