#pragma once
// The three single-constraint operations the array layouts are built on.
// Each makes one constraint, activates it and returns it; a view without a
// superview (where one is needed) gives null and a warning in the log.
//
// Insets count inward from the superview's edge: a positive inset on the
// bottom, right or trailing edge moves the view inward just as on the top,
// left or leading edge (the constraint is written with the inset negated and
// the relation reversed there).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Constraints/LayoutConstraint.h"

class QWidget;

class QLXSHAREDMODERN_EXPORT AutoLayoutHelper
{
public:
    AutoLayoutHelper() = delete;

    // view.edge <relation> superview.edge (+/-) inset.
    static LayoutConstraintPtr pinEdgeToSuperviewEdge(QWidget *view, LayoutAttribute edge, double inset,
                                                      LayoutRelation relation);
    // view.edge == other.toEdge + offset.
    static LayoutConstraintPtr pinEdgeToEdgeOfView(QWidget *view, LayoutAttribute edge, LayoutAttribute toEdge,
                                                   QWidget *other, double offset);
    // view.axis == superview.axis.
    static LayoutConstraintPtr alignAxisToSuperviewAxis(QWidget *view, LayoutAttribute axis);

    // Whether the edge is one whose inward direction runs against the axis
    // (bottom, right, trailing).
    static bool isFarEdge(LayoutAttribute edge);
};
