#pragma once
// One layout relation between two views (or a view and a constant):
//
//   firstItem.firstAttribute  <relation>  secondItem.secondAttribute x multiplier + constant
//
// A constraint is a value until it is activated (or added to a view with
// LayoutAdditions::addConstraints): then a view holds it (the nearest common
// ancestor of its items, or the view it was added to) and the widgets of the
// container it concerns are laid out by Qt layouts built from every active
// constraint (see ConstraintLayoutEngine). Deactivating it takes it out of
// its holder's list and lays the container out again.
//
// Visual-format strings ("H:|-8-[label]-[field(>=100)]-|") are turned into
// constraints by constraintsWithVisualFormat(); a malformed string or an
// unknown view name throws plat::Exception named kInvalidVisualFormatException.
//
// Threads: the main thread, like the widgets it refers to. Items are held
// weakly (a deleted widget reads as null and its constraints are ignored).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Constraints/LayoutAttribute.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

#include <QtWidgets/QWidget>

class LayoutConstraint;
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;
using LayoutConstraintList = std::vector<LayoutConstraintPtr>;

class QLXSHAREDMODERN_EXPORT LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint>
{
public:
    // Name of the exception a visual-format string that cannot be read throws.
    static const QString kInvalidVisualFormatException; // "InvalidVisualFormat"

    // secondItem may be null (then secondAttribute is NotAnAttribute and the
    // constraint compares with the constant alone).
    static LayoutConstraintPtr constraintWithItem(QWidget *firstItem, LayoutAttribute firstAttribute,
                                                  LayoutRelation relation, QWidget *secondItem,
                                                  LayoutAttribute secondAttribute, double multiplier, double constant);

    // The constraints of one visual-format string, in the order the string
    // gives them. metrics maps names to numbers (QVariant convertible to
    // double); views maps names to widgets. Throws (see above).
    static LayoutConstraintList constraintsWithVisualFormat(const QString &format, const QVariantMap &metrics,
                                                            const QHash<QString, QWidget *> &views);

    // Activates / deactivates every constraint of the list.
    static void activateConstraints(const LayoutConstraintList &constraints);
    static void deactivateConstraints(const LayoutConstraintList &constraints);

    LayoutConstraint(QWidget *firstItem, LayoutAttribute firstAttribute, LayoutRelation relation, QWidget *secondItem,
                     LayoutAttribute secondAttribute, double multiplier, double constant);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint &) = delete;
    LayoutConstraint &operator=(const LayoutConstraint &) = delete;

    QWidget *firstItem() const { return m_firstItem.data(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    QWidget *secondItem() const { return m_secondItem.data(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }

    double constant() const { return m_constant; }
    // Changing the constant of an active constraint lays its container out again.
    void setConstant(double constant);

    float priority() const { return m_priority; }
    void setPriority(float priority) { m_priority = priority; }

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }

    // Placeholder constraints that a layout description added on its own,
    // not the ones its author wrote; helpers that take a view over remove them.
    bool isPrototyping() const { return m_prototyping; }
    void setPrototyping(bool prototyping) { m_prototyping = prototyping; }

    // Active: held by a view and applied. Activating holds it in the nearest
    // common ancestor of its items (the item itself for a constraint with one
    // item); a constraint whose items share no ancestor stays inactive, with
    // a warning in the log.
    bool isActive() const { return !m_holder.isNull(); }
    void setActive(bool active);
    // The view holding it; null while inactive.
    QWidget *holder() const { return m_holder.data(); }

    // "<first>.<attr> == <second>.<attr> x 1 + 8 @1000"
    QString description() const;

    static QString nameOfAttribute(LayoutAttribute attribute);

private:
    friend class ViewConstraintStore;
    void setHolder(QWidget *holder) { m_holder = holder; }

    QPointer<QWidget> m_firstItem;
    LayoutAttribute m_firstAttribute;
    LayoutRelation m_relation;
    QPointer<QWidget> m_secondItem;
    LayoutAttribute m_secondAttribute;
    double m_multiplier;
    double m_constant;
    float m_priority = kLayoutPriorityRequired;
    QString m_identifier;
    bool m_prototyping = false;
    QPointer<QWidget> m_holder;
};
