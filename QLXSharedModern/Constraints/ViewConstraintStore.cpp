#include "QLXSharedModern/Constraints/ViewConstraintStore.h"

#include "QLXSharedModern/Constraints/ConstraintLayoutEngine.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

constexpr char kTranslatesProperty[] = "_qlx_translatesAutoresizingMask";

// Main thread only.
QHash<const QWidget *, LayoutConstraintList> &heldLists()
{
    static QHash<const QWidget *, LayoutConstraintList> lists;
    return lists;
}

void forgetWhenDestroyed(QWidget *holder)
{
    QObject::connect(holder, &QObject::destroyed, [holder](QObject *) { heldLists().remove(holder); });
}

} // namespace

LayoutConstraintList ViewConstraintStore::constraintsHeldBy(const QWidget *view) { return heldLists().value(view); }

LayoutConstraintList ViewConstraintStore::allActiveConstraints()
{
    LayoutConstraintList all;
    for (const LayoutConstraintList &list : std::as_const(heldLists()))
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

void ViewConstraintStore::hold(QWidget *holder, const LayoutConstraintPtr &constraint)
{
    if (!constraint)
        return;
    if (!holder) {
        release(constraint);
        return;
    }
    if (constraint->holder() == holder)
        return;
    if (constraint->holder())
        release(constraint);
    auto &lists = heldLists();
    if (!lists.contains(holder))
        forgetWhenDestroyed(holder);
    lists[holder].push_back(constraint);
    constraint->setHolder(holder);
    ConstraintLayoutEngine::constraintChanged(*constraint);
}

void ViewConstraintStore::release(const LayoutConstraintPtr &constraint)
{
    if (!constraint || !constraint->holder())
        return;
    auto found = heldLists().find(constraint->holder());
    if (found != heldLists().end()) {
        LayoutConstraintList &list = found.value();
        list.erase(std::remove(list.begin(), list.end(), constraint), list.end());
    }
    constraint->setHolder(nullptr);
    ConstraintLayoutEngine::constraintChanged(*constraint);
}

QWidget *ViewConstraintStore::nearestCommonAncestor(QWidget *first, QWidget *second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    for (QWidget *candidate = first; candidate; candidate = candidate->parentWidget()) {
        if (candidate == second || candidate->isAncestorOf(second))
            return candidate;
    }
    return nullptr;
}

QWidget *ViewConstraintStore::containerOf(const LayoutConstraint &constraint)
{
    QWidget *first = constraint.firstItem();
    QWidget *second = constraint.secondItem();
    if (!first || !second)
        return nullptr;
    if (first == second)
        return nullptr;
    if (first->parentWidget() == second)
        return second;
    if (second->parentWidget() == first)
        return first;
    if (first->parentWidget() && first->parentWidget() == second->parentWidget())
        return first->parentWidget();
    return nullptr;
}

bool ViewConstraintStore::translatesAutoresizingMaskIntoConstraints(const QWidget *view)
{
    if (!view)
        return true;
    const QVariant value = view->property(kTranslatesProperty);
    return !value.isValid() || value.toBool();
}

void ViewConstraintStore::setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates)
{
    if (view)
        view->setProperty(kTranslatesProperty, translates);
}
