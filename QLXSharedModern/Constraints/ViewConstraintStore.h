#pragma once
// Which view holds which active constraints, and the per-view switch of
// whether its autoresizing mask stands for constraints.
//
// A view's "own" constraints are the ones it holds (LayoutConstraint::holder),
// in the order they were activated; they are not the constraints other views
// hold about it. The list of a view dies with the view (its constraints then
// read as inactive).
//
// Threads: the main thread (all of it is widget state).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Constraints/LayoutConstraint.h"

class QWidget;

class QLXSHAREDMODERN_EXPORT ViewConstraintStore
{
public:
    ViewConstraintStore() = delete;

    // The constraints the view holds, in activation order.
    static LayoutConstraintList constraintsHeldBy(const QWidget *view);
    // Every active constraint, holder by holder.
    static LayoutConstraintList allActiveConstraints();

    // Makes `holder` hold the constraint (taking it from its previous holder)
    // and lays out what it concerns. A null holder releases it.
    static void hold(QWidget *holder, const LayoutConstraintPtr &constraint);
    static void release(const LayoutConstraintPtr &constraint);

    // The nearest view that is, or contains, both; either may be null (then
    // the other answers). Null when they share no ancestor.
    static QWidget *nearestCommonAncestor(QWidget *first, QWidget *second);

    // The view whose children the constraint places: the superview for a
    // child-to-superview constraint, the common parent of two siblings. Null
    // for a constraint with one item (a size) and for items that are neither
    // siblings nor child and parent.
    static QWidget *containerOf(const LayoutConstraint &constraint);

    // Whether the view's frame is its own business (true, the default for
    // every widget) or the constraints' (false).
    static bool translatesAutoresizingMaskIntoConstraints(const QWidget *view);
    static void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates);
};
