#include "QLXSharedModern/Constraints/LayoutConstraint.h"

#include "QLXSharedModern/Constraints/ConstraintLayoutEngine.h"
#include "QLXSharedModern/Constraints/ViewConstraintStore.h"
#include "QLXSharedModern/Constraints/VisualFormatParser.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <QtWidgets/QWidget>

const QString LayoutConstraint::kInvalidVisualFormatException = QStringLiteral("InvalidVisualFormat");

namespace {

QString nameOfItem(const QWidget *item)
{
    if (!item)
        return QStringLiteral("nil");
    const QString name = item->objectName();
    return name.isEmpty() ? plat::format("%@(%p)", QString::fromLatin1(item->metaObject()->className()),
                                         static_cast<const void *>(item))
                          : name;
}

QString relationText(LayoutRelation relation)
{
    switch (relation) {
    case LayoutRelation::LessThanOrEqual: return QStringLiteral("<=");
    case LayoutRelation::Equal: return QStringLiteral("==");
    case LayoutRelation::GreaterThanOrEqual: return QStringLiteral(">=");
    }
    return QStringLiteral("==");
}

} // namespace

LayoutConstraintPtr LayoutConstraint::constraintWithItem(QWidget *firstItem, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, QWidget *secondItem,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant)
{
    return std::make_shared<LayoutConstraint>(firstItem, firstAttribute, relation, secondItem, secondAttribute,
                                              multiplier, constant);
}

LayoutConstraintList LayoutConstraint::constraintsWithVisualFormat(const QString &format, const QVariantMap &metrics,
                                                                   const QHash<QString, QWidget *> &views)
{
    VisualFormatParser parser(format, metrics, views);
    return parser.parse();
}

void LayoutConstraint::activateConstraints(const LayoutConstraintList &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints) {
        if (constraint)
            constraint->setActive(true);
    }
}

void LayoutConstraint::deactivateConstraints(const LayoutConstraintList &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints) {
        if (constraint)
            constraint->setActive(false);
    }
}

LayoutConstraint::LayoutConstraint(QWidget *firstItem, LayoutAttribute firstAttribute, LayoutRelation relation,
                                   QWidget *secondItem, LayoutAttribute secondAttribute, double multiplier,
                                   double constant)
    : m_firstItem(firstItem)
    , m_firstAttribute(firstAttribute)
    , m_relation(relation)
    , m_secondItem(secondItem)
    , m_secondAttribute(secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute)
    , m_multiplier(multiplier)
    , m_constant(constant)
{}

LayoutConstraint::~LayoutConstraint() = default;

void LayoutConstraint::setConstant(double constant)
{
    if (constant == m_constant)
        return;
    m_constant = constant;
    if (isActive())
        ConstraintLayoutEngine::constraintChanged(*this);
}

void LayoutConstraint::setActive(bool active)
{
    if (active == isActive())
        return;
    if (!active) {
        ViewConstraintStore::release(shared_from_this());
        return;
    }
    QWidget *holder = ViewConstraintStore::nearestCommonAncestor(firstItem(), secondItem());
    if (!holder) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to activate constraint %@: its items have no common ancestor",
               description());
        return;
    }
    ViewConstraintStore::hold(holder, shared_from_this());
}

QString LayoutConstraint::description() const
{
    QString text = plat::format("%@.%@ %@ ", nameOfItem(firstItem()), nameOfAttribute(m_firstAttribute),
                                relationText(m_relation));
    if (m_secondAttribute != LayoutAttribute::NotAnAttribute)
        text += plat::format("%@.%@ x %g + ", nameOfItem(secondItem()), nameOfAttribute(m_secondAttribute),
                             m_multiplier);
    text += plat::format("%g @%g", m_constant, double(m_priority));
    return text;
}

QString LayoutConstraint::nameOfAttribute(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::NotAnAttribute: return QStringLiteral("notAnAttribute");
    case LayoutAttribute::Left: return QStringLiteral("left");
    case LayoutAttribute::Right: return QStringLiteral("right");
    case LayoutAttribute::Top: return QStringLiteral("top");
    case LayoutAttribute::Bottom: return QStringLiteral("bottom");
    case LayoutAttribute::Leading: return QStringLiteral("leading");
    case LayoutAttribute::Trailing: return QStringLiteral("trailing");
    case LayoutAttribute::Width: return QStringLiteral("width");
    case LayoutAttribute::Height: return QStringLiteral("height");
    case LayoutAttribute::CenterX: return QStringLiteral("centerX");
    case LayoutAttribute::CenterY: return QStringLiteral("centerY");
    case LayoutAttribute::Baseline: return QStringLiteral("baseline");
    }
    return QStringLiteral("?");
}
