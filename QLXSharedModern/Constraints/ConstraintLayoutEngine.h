#pragma once
// Lays out the children of containers from their active constraints with Qt
// layouts: each container whose children are constrained gets a grid layout
// (ConstraintAxisPlan describes one axis of it), and each view with size
// constraints (width or height against a constant) gets the matching
// minimum and maximum sizes. No constraint solver: what a grid of tracks and
// spacers cannot express (multipliers other than 1 on positions, sizes
// relative to the container, constraints between views that are neither
// siblings nor child and parent, edges crossed with other edges) is left out
// with a warning in the log.
//
// Changes are collected and applied once per cycle of the main event loop;
// layoutSubtreeIfNeeded() applies them at once. A container that already has
// a layout set by hand keeps it (with a warning).
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

class LayoutConstraint;
class QWidget;

class QLXSHAREDMODERN_EXPORT ConstraintLayoutEngine
{
public:
    ConstraintLayoutEngine() = delete;

    // A constraint was activated, deactivated or changed: its container (and
    // for a size constraint its view) is laid out again.
    static void constraintChanged(const LayoutConstraint &constraint);

    // Lays the container's children out again at the end of this cycle.
    static void setNeedsLayout(QWidget *container);
    static bool needsLayout(const QWidget *container);

    // Applies pending layouts of the view and every view inside it now, and
    // activates the Qt layouts so that geometries are current.
    static void layoutSubtreeIfNeeded(QWidget *root);

private:
    static void flushPending();
    static void rebuild(QWidget *container);
    static void applySizeConstraints(QWidget *view);
};
