#pragma once
// Internal to LayoutConstraint: reads one visual-format string
//
//   (H:|V:)? (| connection)? [view(predicates)?] (connection [view(...)?])* (connection |)?
//   connection: nothing (touching), "-" (standard spacing), "-k-", "-(>=k@p,<=m)-"
//   predicate:  (== | <= | >=)? (number | metric name | view name) (@ priority)?
//
// into constraints. A connection to "|" ties the view to the superview of
// the first view named. "-" means the standard spacing between views and
// the standard inset next to the superview. Spaces are allowed between the
// parts. Errors throw plat::Exception named
// LayoutConstraint::kInvalidVisualFormatException with the string and the
// position.
//
// Threads: one parser reads one string once; main thread (it reads widget
// parents).
#include "QLXSharedModern/Constraints/LayoutConstraint.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class QWidget;

class VisualFormatParser
{
public:
    VisualFormatParser(const QString &format, const QVariantMap &metrics, const QHash<QString, QWidget *> &views);

    LayoutConstraintList parse();

private:
    struct Predicate
    {
        LayoutRelation relation = LayoutRelation::Equal;
        double constant = 0;
        QWidget *view = nullptr; // a view's size instead of a constant
        float priority = kLayoutPriorityRequired;
    };

    // A connection: the predicates of the gap; standard: "-" alone.
    struct Connection
    {
        bool present = false;
        bool standard = false;
        QList<Predicate> predicates;
    };

    [[noreturn]] void fail(const QString &reason) const;
    void skipSpaces();
    bool atEnd();
    bool take(QChar character);
    QString takeName();
    std::optional<double> takeNumber();
    double constantNamed(const QString &name) const;
    Predicate takePredicate(bool allowViews);
    QList<Predicate> takePredicateList(bool allowViews);
    Connection takeConnection();
    QWidget *takeView();
    QWidget *superviewOf(QWidget *view) const;

    void addGap(QWidget *before, QWidget *after, const Connection &connection, bool nextToSuperview);
    void addSizes(QWidget *view, const QList<Predicate> &predicates);
    void add(QWidget *first, LayoutAttribute firstAttribute, const Predicate &predicate, QWidget *second,
             LayoutAttribute secondAttribute);

    LayoutAttribute startAttribute() const;
    LayoutAttribute endAttribute() const;
    LayoutAttribute sizeAttribute() const;

    QString m_format;
    QVariantMap m_metrics;
    QHash<QString, QWidget *> m_views;
    qsizetype m_position = 0;
    bool m_vertical = false;
    LayoutConstraintList m_constraints;
    QList<Predicate> m_pendingSizes; // of the view just read, added after its leading gap
};
