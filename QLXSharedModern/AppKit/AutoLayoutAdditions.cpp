#include "QLXSharedModern/AppKit/AutoLayoutAdditions.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Constraints/AutoLayoutHelper.h"

#include <QtWidgets/QWidget>

namespace AutoLayoutAdditions {

namespace {

// The widgets of the list, each switched to constraint layout.
QList<QWidget *> layoutViews(const ObjectList &items)
{
    QList<QWidget *> views;
    for (QObject *item : items) {
        if (auto *view = qobject_cast<QWidget *>(item)) {
            LayoutAdditions::setupViewForAutoLayout(view);
            views.append(view);
        }
    }
    return views;
}

void append(LayoutConstraintList &list, LayoutConstraintPtr constraint)
{
    if (constraint)
        list.push_back(std::move(constraint));
}

LayoutConstraintList layoutInSuperview(const ObjectList &items, double spacing, double startInset, double endInset,
                                       LayoutRelation startRelation, LayoutRelation endRelation,
                                       LayoutAttribute startEdge, LayoutAttribute endEdge)
{
    LayoutConstraintList made;
    QWidget *previous = nullptr;
    for (QWidget *view : layoutViews(items)) {
        if (!previous)
            append(made, AutoLayoutHelper::pinEdgeToSuperviewEdge(view, startEdge, startInset, startRelation));
        else
            append(made, AutoLayoutHelper::pinEdgeToEdgeOfView(view, startEdge, endEdge, previous, spacing));
        previous = view;
    }
    if (previous)
        append(made, AutoLayoutHelper::pinEdgeToSuperviewEdge(previous, endEdge, endInset, endRelation));
    return made;
}

LayoutConstraintList chain(const ObjectList &items, double spacing, LayoutAttribute startEdge, LayoutAttribute endEdge)
{
    LayoutConstraintList made;
    QWidget *previous = nullptr;
    for (QWidget *view : layoutViews(items)) {
        if (previous)
            append(made, AutoLayoutHelper::pinEdgeToEdgeOfView(view, startEdge, endEdge, previous, spacing));
        previous = view;
    }
    return made;
}

} // namespace

LayoutConstraintList autoPinViewsToSuperviewEdge(const ObjectList &views, LayoutAttribute edge)
{
    return autoPinViewsToSuperviewEdge(views, edge, 0.0, LayoutRelation::Equal);
}

LayoutConstraintList autoPinViewsToSuperviewEdge(const ObjectList &views, LayoutAttribute edge, double inset)
{
    return autoPinViewsToSuperviewEdge(views, edge, inset, LayoutRelation::Equal);
}

LayoutConstraintList autoPinViewsToSuperviewEdge(const ObjectList &views, LayoutAttribute edge, double inset,
                                                 LayoutRelation relation)
{
    LayoutConstraintList made;
    for (QWidget *view : layoutViews(views))
        append(made, AutoLayoutHelper::pinEdgeToSuperviewEdge(view, edge, inset, relation));
    return made;
}

std::optional<LayoutConstraintList> autoCentreInSuperviewOnAxis(const ObjectList &views, LayoutAttribute axis)
{
    return autoCentreInSuperviewOnAxis(views, axis, 0.0, LayoutRelation::Equal);
}

std::optional<LayoutConstraintList> autoCentreInSuperviewOnAxis(const ObjectList &views, LayoutAttribute axis,
                                                                double spacing)
{
    return autoCentreInSuperviewOnAxis(views, axis, spacing, LayoutRelation::Equal);
}

std::optional<LayoutConstraintList> autoCentreInSuperviewOnAxis(const ObjectList &views, LayoutAttribute axis,
                                                                double spacing, LayoutRelation relation)
{
    LayoutAttribute first;
    LayoutAttribute second;
    if (axis == LayoutAttribute::CenterX) {
        first = LayoutAttribute::Leading;
        second = LayoutAttribute::Trailing;
    } else if (axis == LayoutAttribute::CenterY || axis == LayoutAttribute::Baseline) {
        first = LayoutAttribute::Top;
        second = LayoutAttribute::Bottom;
    } else {
        return std::nullopt;
    }
    LayoutConstraintList made;
    for (QWidget *view : layoutViews(views)) {
        append(made, AutoLayoutHelper::pinEdgeToSuperviewEdge(view, first, spacing, relation));
        append(made, AutoLayoutHelper::pinEdgeToSuperviewEdge(view, second, spacing, relation));
        append(made, AutoLayoutHelper::alignAxisToSuperviewAxis(view, axis));
    }
    return made;
}

LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing)
{
    return autoVerticallyLayoutViewInSuperviewWithSpacing(views, spacing, spacing, spacing, LayoutRelation::Equal,
                                                          LayoutRelation::Equal);
}

LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing,
                                                                    double topInset, double bottomInset)
{
    return autoVerticallyLayoutViewInSuperviewWithSpacing(views, spacing, topInset, bottomInset, LayoutRelation::Equal,
                                                          LayoutRelation::Equal);
}

LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing,
                                                                    LayoutRelation topRelation,
                                                                    LayoutRelation bottomRelation)
{
    return autoVerticallyLayoutViewInSuperviewWithSpacing(views, spacing, spacing, spacing, topRelation,
                                                          bottomRelation);
}

LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing,
                                                                    double topInset, double bottomInset,
                                                                    LayoutRelation topRelation,
                                                                    LayoutRelation bottomRelation)
{
    return layoutInSuperview(views, spacing, topInset, bottomInset, topRelation, bottomRelation, LayoutAttribute::Top,
                             LayoutAttribute::Bottom);
}

LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing)
{
    return autoHorizontallyLayoutViewInSuperviewWithSpacing(views, spacing, spacing, spacing, LayoutRelation::Equal,
                                                            LayoutRelation::Equal);
}

LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing,
                                                                      double leadingInset, double trailingInset)
{
    return autoHorizontallyLayoutViewInSuperviewWithSpacing(views, spacing, leadingInset, trailingInset,
                                                            LayoutRelation::Equal, LayoutRelation::Equal);
}

LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing,
                                                                      LayoutRelation leadingRelation,
                                                                      LayoutRelation trailingRelation)
{
    return autoHorizontallyLayoutViewInSuperviewWithSpacing(views, spacing, spacing, spacing, leadingRelation,
                                                            trailingRelation);
}

LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(const ObjectList &views, double spacing,
                                                                      double leadingInset, double trailingInset,
                                                                      LayoutRelation leadingRelation,
                                                                      LayoutRelation trailingRelation)
{
    return layoutInSuperview(views, spacing, leadingInset, trailingInset, leadingRelation, trailingRelation,
                             LayoutAttribute::Leading, LayoutAttribute::Trailing);
}

LayoutConstraintList autoVerticallyLayoutWithSpacing(const ObjectList &views, double spacing)
{
    return chain(views, spacing, LayoutAttribute::Top, LayoutAttribute::Bottom);
}

LayoutConstraintList autoHorizontallyLayoutWithSpacing(const ObjectList &views, double spacing)
{
    return chain(views, spacing, LayoutAttribute::Leading, LayoutAttribute::Trailing);
}

} // namespace AutoLayoutAdditions
