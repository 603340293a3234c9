#pragma once
// Constraint calls on any view: the view's own constraint list (the
// constraints it holds, not those its superview holds about it), adding and
// removing constraints the way the running system wants (activation on every
// system this runs on, adding to the view on very old ones), and switching a
// view to constraint layout.
//
// Threads: main thread only, like all widget work.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Constraints/LayoutConstraint.h"

#include <optional>

class QWidget;

namespace LayoutAdditions {

// The constraints the view holds, in the order they were added; nullopt for a null view.
QLXSHAREDMODERN_EXPORT std::optional<LayoutConstraintList> constraints(const QWidget *view);
// The view holds the constraints (and they apply) / stops holding the ones it holds.
QLXSHAREDMODERN_EXPORT void addConstraints(QWidget *view, const LayoutConstraintList &constraints);
QLXSHAREDMODERN_EXPORT void removeConstraints(QWidget *view, const LayoutConstraintList &constraints);

// When the view's own list is not nil, passes it to removeConstraintsPerOperatingSystemVersion().
QLXSHAREDMODERN_EXPORT void removeAllConstraints(QWidget *view);
// nullopt does nothing; otherwise the constraints end inactive wherever they
// were held (or, on systems before constraint activation, are removed from the view).
QLXSHAREDMODERN_EXPORT void removeConstraintsPerOperatingSystemVersion(
    QWidget *view, const std::optional<LayoutConstraintList> &constraints);
// nullopt does nothing; otherwise the constraints are activated (or, on
// systems before constraint activation, added to the view).
QLXSHAREDMODERN_EXPORT void addConstraintsPerOperatingSystemVersion(
    QWidget *view, const std::optional<LayoutConstraintList> &constraints);
// The view's frame stops following its autoresizing mask: constraints place it.
QLXSHAREDMODERN_EXPORT void setupViewForAutoLayout(QWidget *view);
// Depth first, children in their order: every child gets
// removeAllConstraintsRecursive(), then the view removeAllConstraints().
QLXSHAREDMODERN_EXPORT void removeAllConstraintsRecursive(QWidget *view);

// Applies pending constraint layout of the view and everything inside it now.
QLXSHAREDMODERN_EXPORT void layoutSubtreeIfNeeded(QWidget *view);

} // namespace LayoutAdditions
