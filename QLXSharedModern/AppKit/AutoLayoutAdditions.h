#pragma once
// One call that pins, centres or stacks every view of a list. Each walks the
// list in order, skips elements that are not widgets, makes each view's
// frame follow constraints (LayoutAdditions::setupViewForAutoLayout), asks
// AutoLayoutHelper for the constraints (which installs them) and returns the
// constraints made, in the order made.
//
// Edges, axes and relations use the numbering of LayoutAttribute and
// LayoutRelation; spacings and insets are points, insets counting inward
// from the superview's edge on every side.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Constraints/LayoutConstraint.h"

#include <QtCore/QList>

#include <optional>

class QObject;

namespace AutoLayoutAdditions {

using ObjectList = QList<QObject *>;

// Per view: the edge pinned to the same edge of its superview.
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoPinViewsToSuperviewEdge(const ObjectList &views, LayoutAttribute edge);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoPinViewsToSuperviewEdge(const ObjectList &views, LayoutAttribute edge,
                                                                        double inset);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoPinViewsToSuperviewEdge(const ObjectList &views, LayoutAttribute edge,
                                                                        double inset, LayoutRelation relation);

// Per view, three: the two edges across the axis pinned to the superview
// with the spacing as inset and the relation (centre X: leading, trailing;
// centre Y and baseline: top, bottom), then the axis aligned with the
// superview's. Any other axis: nothing made and nullopt.
QLXSHAREDMODERN_EXPORT std::optional<LayoutConstraintList> autoCentreInSuperviewOnAxis(const ObjectList &views,
                                                                                       LayoutAttribute axis);
QLXSHAREDMODERN_EXPORT std::optional<LayoutConstraintList> autoCentreInSuperviewOnAxis(const ObjectList &views,
                                                                                       LayoutAttribute axis,
                                                                                       double spacing);
QLXSHAREDMODERN_EXPORT std::optional<LayoutConstraintList> autoCentreInSuperviewOnAxis(const ObjectList &views,
                                                                                       LayoutAttribute axis,
                                                                                       double spacing,
                                                                                       LayoutRelation relation);

// The first view's top pinned to the superview's top (inset, relation),
// each later view's top to the bottom of the one before plus the spacing,
// and the last view's bottom to the superview's bottom (inset, relation).
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(const ObjectList &views,
                                                                                           double spacing);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(const ObjectList &views,
                                                                                           double spacing,
                                                                                           double topInset,
                                                                                           double bottomInset);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(
    const ObjectList &views, double spacing, LayoutRelation topRelation, LayoutRelation bottomRelation);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoVerticallyLayoutViewInSuperviewWithSpacing(
    const ObjectList &views, double spacing, double topInset, double bottomInset, LayoutRelation topRelation,
    LayoutRelation bottomRelation);

// The same across: leading for top, trailing for bottom.
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(const ObjectList &views,
                                                                                             double spacing);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(const ObjectList &views,
                                                                                             double spacing,
                                                                                             double leadingInset,
                                                                                             double trailingInset);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(
    const ObjectList &views, double spacing, LayoutRelation leadingRelation, LayoutRelation trailingRelation);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoHorizontallyLayoutViewInSuperviewWithSpacing(
    const ObjectList &views, double spacing, double leadingInset, double trailingInset, LayoutRelation leadingRelation,
    LayoutRelation trailingRelation);

// Per view after the first: its top pinned to the bottom of the view before
// it (its leading edge to the trailing edge), offset by the spacing.
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoVerticallyLayoutWithSpacing(const ObjectList &views, double spacing);
QLXSHAREDMODERN_EXPORT LayoutConstraintList autoHorizontallyLayoutWithSpacing(const ObjectList &views, double spacing);

} // namespace AutoLayoutAdditions
