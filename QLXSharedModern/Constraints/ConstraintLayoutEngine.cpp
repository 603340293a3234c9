#include "QLXSharedModern/Constraints/ConstraintLayoutEngine.h"

#include "QLXSharedModern/Constraints/ConstraintAxisPlan.h"
#include "QLXSharedModern/Constraints/ConstraintGridLayout.h"
#include "QLXSharedModern/Constraints/LayoutConstraint.h"
#include "QLXSharedModern/Constraints/ViewConstraintStore.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr char kUnconstrainedMinimumProperty[] = "_qlx_unconstrainedMinimumSize";
constexpr char kUnconstrainedMaximumProperty[] = "_qlx_unconstrainedMaximumSize";

enum class Axis { Horizontal, Vertical, None };
enum class Edge { Start, End, Center, Size, None };

Axis axisOf(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX: return Axis::Horizontal;
    case LayoutAttribute::Top:
    case LayoutAttribute::Bottom:
    case LayoutAttribute::Height:
    case LayoutAttribute::CenterY:
    case LayoutAttribute::Baseline: return Axis::Vertical;
    case LayoutAttribute::NotAnAttribute: break;
    }
    return Axis::None;
}

// Left-to-right text: leading is left. The baseline is taken as the centre
// line, which is what aligning single-line controls by it amounts to.
Edge edgeOf(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top: return Edge::Start;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom: return Edge::End;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
    case LayoutAttribute::Baseline: return Edge::Center;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height: return Edge::Size;
    case LayoutAttribute::NotAnAttribute: break;
    }
    return Edge::None;
}

// Main thread only.
QList<QPointer<QWidget>> &pendingContainers()
{
    static QList<QPointer<QWidget>> pending;
    return pending;
}

bool &flushQueued()
{
    static bool queued = false;
    return queued;
}

void warnIgnored(const LayoutConstraint &constraint, const char *why)
{
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Layout constraint %@ is left out of the layout: %s",
           constraint.description(), why);
}

using Relation = ConstraintAxisRelation;
using Kind = ConstraintAxisRelation::Kind;

// A child against its container: child.childEdge <relation> container.containerEdge + constant.
bool relationToContainer(const LayoutConstraint &constraint, QWidget *child, Edge childEdge, Edge containerEdge,
                         LayoutRelation relation, double constant, Relation &out)
{
    out.first = child;
    if (childEdge == Edge::Start && containerEdge == Edge::Start) {
        out.kind = Kind::Lead;
        out.relation = relation;
        out.constant = constant;
    } else if (childEdge == Edge::End && containerEdge == Edge::End) {
        // container.end - child.end is the inset: child.end <= end - k means inset >= k.
        out.kind = Kind::Trail;
        out.relation = reversedRelation(relation);
        out.constant = -constant;
    } else if (childEdge == Edge::Center && containerEdge == Edge::Center) {
        out.kind = Kind::Center;
        out.relation = relation;
        out.constant = constant;
    } else {
        warnIgnored(constraint, "a grid cannot tie these edges of a view and its container together");
        return false;
    }
    return true;
}

// Two siblings: first.firstEdge <relation> second.secondEdge + constant.
bool relationBetweenSiblings(const LayoutConstraint &constraint, Edge firstEdge, Edge secondEdge, Relation &out)
{
    QWidget *first = constraint.firstItem();
    QWidget *second = constraint.secondItem();
    if (firstEdge == Edge::Start && secondEdge == Edge::End) {
        out = Relation {Kind::Gap, second, first, constraint.constant(), constraint.relation()};
    } else if (firstEdge == Edge::End && secondEdge == Edge::Start) {
        out = Relation {Kind::Gap, first, second, -constraint.constant(), reversedRelation(constraint.relation())};
    } else if (firstEdge == secondEdge && firstEdge == Edge::Size) {
        out = Relation {Kind::EqualSize, first, second, 0, LayoutRelation::Equal};
    } else if (firstEdge == secondEdge) {
        out = Relation {Kind::SameTrack, first, second, 0, LayoutRelation::Equal};
    } else {
        warnIgnored(constraint, "a grid cannot tie these edges of two views together");
        return false;
    }
    return true;
}

bool axisRelation(const LayoutConstraint &constraint, QWidget *container, Relation &out, Axis &axis)
{
    const Axis firstAxis = axisOf(constraint.firstAttribute());
    axis = firstAxis;
    if (firstAxis == Axis::None || firstAxis != axisOf(constraint.secondAttribute())) {
        warnIgnored(constraint, "its attributes lie on different axes");
        return false;
    }
    if (std::fabs(constraint.multiplier() - 1.0) > 1e-9)
        warnIgnored(constraint, "its multiplier is taken as 1");
    const Edge firstEdge = edgeOf(constraint.firstAttribute());
    const Edge secondEdge = edgeOf(constraint.secondAttribute());
    if (firstEdge == Edge::Size && constraint.secondItem() == container) {
        warnIgnored(constraint, "a grid cannot size a view relative to its container");
        return false;
    }
    if (constraint.secondItem() == container)
        return relationToContainer(constraint, constraint.firstItem(), firstEdge, secondEdge, constraint.relation(),
                                   constraint.constant(), out);
    if (constraint.firstItem() == container)
        return relationToContainer(constraint, constraint.secondItem(), secondEdge, firstEdge,
                                   reversedRelation(constraint.relation()), -constraint.constant(), out);
    return relationBetweenSiblings(constraint, firstEdge, secondEdge, out);
}

QSizePolicy::Policy policyOf(const ConstraintAxisPlan::Slot &slot)
{
    switch (slot.policy) {
    case ConstraintAxisPlan::SpacerPolicy::Fixed: return QSizePolicy::Fixed;
    case ConstraintAxisPlan::SpacerPolicy::AtLeast: return QSizePolicy::MinimumExpanding;
    case ConstraintAxisPlan::SpacerPolicy::AtMost: return QSizePolicy::Maximum;
    }
    return QSizePolicy::Fixed;
}

int pixels(double points) { return int(std::lround(points)); }

QSpacerItem *spacerFor(const ConstraintAxisPlan::Slot &slot, Qt::Orientation orientation)
{
    if (orientation == Qt::Horizontal)
        return new QSpacerItem(pixels(slot.size), 0, policyOf(slot), QSizePolicy::Minimum);
    return new QSpacerItem(0, pixels(slot.size), QSizePolicy::Minimum, policyOf(slot));
}

void addSpacer(QBoxLayout &box, const ConstraintAxisPlan::Slot &slot, Qt::Orientation orientation)
{
    box.addSpacerItem(spacerFor(slot, orientation));
    box.setStretch(box.count() - 1, slot.stretch);
}

void addOffset(QBoxLayout &box, double offset, Qt::Orientation orientation)
{
    const ConstraintAxisPlan::Slot slot {ConstraintAxisPlan::SlotKind::Spacer, 2 * std::fabs(offset),
                                         ConstraintAxisPlan::SpacerPolicy::Fixed, 0};
    addSpacer(box, slot, orientation);
}

// The view with its own insets on both axes: a row inside a column.
QLayout *cellFor(const ConstraintAxisPlan::Placement &column, const ConstraintAxisPlan::Placement &row)
{
    auto *across = new QHBoxLayout;
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    addSpacer(*across, column.lead, Qt::Horizontal);
    if (column.centreOffset > 0)
        addOffset(*across, column.centreOffset, Qt::Horizontal);
    across->addWidget(column.view);
    if (column.centreOffset < 0)
        addOffset(*across, column.centreOffset, Qt::Horizontal);
    addSpacer(*across, column.trail, Qt::Horizontal);

    auto *down = new QVBoxLayout;
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(0);
    addSpacer(*down, row.lead, Qt::Vertical);
    if (row.centreOffset > 0)
        addOffset(*down, row.centreOffset, Qt::Vertical);
    down->addLayout(across);
    if (row.centreOffset < 0)
        addOffset(*down, row.centreOffset, Qt::Vertical);
    addSpacer(*down, row.trail, Qt::Vertical);
    return down;
}

void fillGrid(ConstraintGridLayout &grid, const ConstraintAxisPlan &columns, const ConstraintAxisPlan &rows)
{
    for (size_t i = 0; i < columns.placements().size(); ++i) {
        const auto &column = columns.placements()[i];
        const auto &row = rows.placements()[i];
        grid.addLayout(cellFor(column, row), row.firstSlot, column.firstSlot, row.lastSlot - row.firstSlot + 1,
                       column.lastSlot - column.firstSlot + 1);
    }
    for (size_t j = 0; j < columns.slotList().size(); ++j) {
        const auto &slot = columns.slotList()[j];
        grid.setColumnStretch(int(j), slot.stretch);
        if (slot.kind == ConstraintAxisPlan::SlotKind::Spacer)
            grid.addItem(spacerFor(slot, Qt::Horizontal), 0, int(j));
    }
    for (size_t i = 0; i < rows.slotList().size(); ++i) {
        const auto &slot = rows.slotList()[i];
        grid.setRowStretch(int(i), slot.stretch);
        if (slot.kind == ConstraintAxisPlan::SlotKind::Spacer)
            grid.addItem(spacerFor(slot, Qt::Vertical), int(i), 0);
    }
}

void addView(std::vector<QWidget *> &views, QWidget *view, QWidget *container)
{
    if (view && view != container && std::find(views.begin(), views.end(), view) == views.end())
        views.push_back(view);
}

} // namespace

void ConstraintLayoutEngine::constraintChanged(const LayoutConstraint &constraint)
{
    if (!constraint.secondItem()) {
        applySizeConstraints(constraint.firstItem());
        return;
    }
    if (QWidget *container = ViewConstraintStore::containerOf(constraint))
        setNeedsLayout(container);
    else if (constraint.isActive())
        warnIgnored(constraint, "its views are neither siblings nor a view and its container");
}

void ConstraintLayoutEngine::setNeedsLayout(QWidget *container)
{
    if (!container)
        return;
    auto &pending = pendingContainers();
    if (!pending.contains(container))
        pending.append(container);
    if (flushQueued())
        return;
    if (QCoreApplication *application = QCoreApplication::instance()) {
        flushQueued() = true;
        QMetaObject::invokeMethod(
            application, [] { flushPending(); }, Qt::QueuedConnection);
    }
}

bool ConstraintLayoutEngine::needsLayout(const QWidget *container)
{
    for (const QPointer<QWidget> &pending : std::as_const(pendingContainers())) {
        if (pending.data() == container)
            return true;
    }
    return false;
}

void ConstraintLayoutEngine::layoutSubtreeIfNeeded(QWidget *root)
{
    if (!root)
        return;
    const QList<QPointer<QWidget>> pending = pendingContainers();
    for (const QPointer<QWidget> &container : pending) {
        if (container && (container == root || root->isAncestorOf(container))) {
            pendingContainers().removeAll(container);
            rebuild(container);
        }
    }
    QList<QWidget *> containers = root->findChildren<QWidget *>();
    containers.prepend(root);
    for (QWidget *container : std::as_const(containers)) {
        if (QLayout *layout = container->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
}

void ConstraintLayoutEngine::flushPending()
{
    flushQueued() = false;
    const QList<QPointer<QWidget>> pending = std::exchange(pendingContainers(), {});
    for (const QPointer<QWidget> &container : pending) {
        if (container)
            rebuild(container);
    }
}

void ConstraintLayoutEngine::rebuild(QWidget *container)
{
    QLayout *existing = container->layout();
    if (existing && !qobject_cast<ConstraintGridLayout *>(existing)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "View %@ has a layout of its own; its constraints do not replace it",
               container->objectName());
        return;
    }
    std::vector<QWidget *> views;
    std::vector<ConstraintAxisRelation> horizontal;
    std::vector<ConstraintAxisRelation> vertical;
    for (const LayoutConstraintPtr &constraint : ViewConstraintStore::allActiveConstraints()) {
        if (!constraint->secondItem() || ViewConstraintStore::containerOf(*constraint) != container)
            continue;
        ConstraintAxisRelation relation;
        Axis axis = Axis::None;
        if (!axisRelation(*constraint, container, relation, axis))
            continue;
        addView(views, relation.first, container);
        addView(views, relation.second, container);
        (axis == Axis::Horizontal ? horizontal : vertical).push_back(relation);
    }
    delete existing;
    if (views.empty())
        return;
    const ConstraintAxisPlan columns(views, horizontal);
    const ConstraintAxisPlan rows(views, vertical);
    if (columns.hadCycle() || rows.hadCycle())
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "The constraints of view %@ order its views in a circle; they are stacked in order instead",
               container->objectName());
    auto *grid = new ConstraintGridLayout(container);
    fillGrid(*grid, columns, rows);
}

void ConstraintLayoutEngine::applySizeConstraints(QWidget *view)
{
    if (!view)
        return;
    if (!view->property(kUnconstrainedMinimumProperty).isValid()) {
        view->setProperty(kUnconstrainedMinimumProperty, view->minimumSize());
        view->setProperty(kUnconstrainedMaximumProperty, view->maximumSize());
    }
    QSize minimum = view->property(kUnconstrainedMinimumProperty).toSize();
    QSize maximum = view->property(kUnconstrainedMaximumProperty).toSize();
    for (const LayoutConstraintPtr &constraint : ViewConstraintStore::allActiveConstraints()) {
        if (constraint->firstItem() != view || constraint->secondItem())
            continue;
        const Edge edge = edgeOf(constraint->firstAttribute());
        if (edge != Edge::Size) {
            warnIgnored(*constraint, "only a width or a height can be set to a constant");
            continue;
        }
        const bool width = constraint->firstAttribute() == LayoutAttribute::Width;
        const int value = std::max(0, pixels(constraint->constant()));
        int &low = width ? minimum.rwidth() : minimum.rheight();
        int &high = width ? maximum.rwidth() : maximum.rheight();
        if (constraint->relation() != LayoutRelation::LessThanOrEqual)
            low = value;
        if (constraint->relation() != LayoutRelation::GreaterThanOrEqual)
            high = value;
    }
    view->setMinimumSize(minimum);
    view->setMaximumSize(maximum.expandedTo(minimum));
    if (QWidget *parent = view->parentWidget(); parent && parent->layout())
        parent->layout()->invalidate();
}
