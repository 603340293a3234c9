#include "QLXSharedModern/Constraints/VisualFormatParser.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/Exception.h"

#include <QtWidgets/QWidget>

#include <utility>

VisualFormatParser::VisualFormatParser(const QString &format, const QVariantMap &metrics,
                                       const QHash<QString, QWidget *> &views)
    : m_format(format)
    , m_metrics(metrics)
    , m_views(views)
{}

void VisualFormatParser::fail(const QString &reason) const
{
    plat::Exception::raise(LayoutConstraint::kInvalidVisualFormatException,
                           "Unable to parse constraint format: %@\n%@\n%@^", reason, m_format,
                           QString(m_position, QLatin1Char(' ')));
}

void VisualFormatParser::skipSpaces()
{
    while (m_position < m_format.size() && m_format.at(m_position).isSpace())
        ++m_position;
}

bool VisualFormatParser::atEnd()
{
    skipSpaces();
    return m_position >= m_format.size();
}

bool VisualFormatParser::take(QChar character)
{
    skipSpaces();
    if (m_position < m_format.size() && m_format.at(m_position) == character) {
        ++m_position;
        return true;
    }
    return false;
}

QString VisualFormatParser::takeName()
{
    skipSpaces();
    const qsizetype start = m_position;
    while (m_position < m_format.size()) {
        const QChar c = m_format.at(m_position);
        const bool allowed = c == QLatin1Char('_') || (c.isLetterOrNumber() && c.unicode() < 128);
        if (!allowed || (m_position == start && c.isDigit()))
            break;
        ++m_position;
    }
    return m_format.mid(start, m_position - start);
}

std::optional<double> VisualFormatParser::takeNumber()
{
    skipSpaces();
    qsizetype end = m_position;
    if (end < m_format.size() && (m_format.at(end) == QLatin1Char('-') || m_format.at(end) == QLatin1Char('+')))
        ++end;
    const qsizetype digitsStart = end;
    while (end < m_format.size() && (m_format.at(end).isDigit() || m_format.at(end) == QLatin1Char('.')))
        ++end;
    if (end == digitsStart)
        return std::nullopt;
    bool ok = false;
    const double value = m_format.mid(m_position, end - m_position).toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("Expected a number"));
    m_position = end;
    return value;
}

double VisualFormatParser::constantNamed(const QString &name) const
{
    const auto found = m_metrics.constFind(name);
    if (found == m_metrics.constEnd())
        fail(plat::format("%@ is not a key in the metrics dictionary", name));
    bool ok = false;
    const double value = found.value().toDouble(&ok);
    if (!ok)
        fail(plat::format("The metric %@ is not a number", name));
    return value;
}

VisualFormatParser::Predicate VisualFormatParser::takePredicate(bool allowViews)
{
    Predicate predicate;
    skipSpaces();
    const QStringView rest = QStringView(m_format).mid(m_position);
    if (rest.startsWith(u"==")) {
        m_position += 2;
    } else if (rest.startsWith(u"<=")) {
        predicate.relation = LayoutRelation::LessThanOrEqual;
        m_position += 2;
    } else if (rest.startsWith(u">=")) {
        predicate.relation = LayoutRelation::GreaterThanOrEqual;
        m_position += 2;
    }
    if (const std::optional<double> number = takeNumber()) {
        predicate.constant = *number;
    } else {
        const QString name = takeName();
        if (name.isEmpty())
            fail(QStringLiteral("Expected a number, a metric or a view name"));
        if (allowViews && m_views.contains(name) && !m_metrics.contains(name)) {
            predicate.view = m_views.value(name);
            if (!predicate.view)
                fail(plat::format("The view named %@ is missing", name));
        } else {
            predicate.constant = constantNamed(name);
        }
    }
    if (take(QLatin1Char('@'))) {
        if (const std::optional<double> number = takeNumber()) {
            predicate.priority = float(*number);
        } else {
            const QString name = takeName();
            if (name.isEmpty())
                fail(QStringLiteral("Expected a priority"));
            predicate.priority = float(constantNamed(name));
        }
        if (predicate.priority <= 0 || predicate.priority > kLayoutPriorityRequired)
            fail(QStringLiteral("A priority must be above 0 and at most 1000"));
    }
    return predicate;
}

QList<VisualFormatParser::Predicate> VisualFormatParser::takePredicateList(bool allowViews)
{
    QList<Predicate> predicates;
    if (!take(QLatin1Char('(')))
        fail(QStringLiteral("Expected '('"));
    do {
        predicates.append(takePredicate(allowViews));
    } while (take(QLatin1Char(',')));
    if (!take(QLatin1Char(')')))
        fail(QStringLiteral("Expected ')' or ','"));
    return predicates;
}

VisualFormatParser::Connection VisualFormatParser::takeConnection()
{
    Connection connection;
    connection.present = true;
    if (!take(QLatin1Char('-')))
        return connection; // touching: a gap of exactly 0
    skipSpaces();
    if (m_position < m_format.size()
        && (m_format.at(m_position) == QLatin1Char('[') || m_format.at(m_position) == QLatin1Char('|'))) {
        connection.standard = true;
        return connection;
    }
    if (m_position < m_format.size() && m_format.at(m_position) == QLatin1Char('('))
        connection.predicates = takePredicateList(false);
    else
        connection.predicates.append(takePredicate(false));
    if (!take(QLatin1Char('-')))
        fail(QStringLiteral("Expected '-' after the spacing"));
    return connection;
}

QWidget *VisualFormatParser::takeView()
{
    if (!take(QLatin1Char('[')))
        fail(QStringLiteral("Expected a view"));
    const QString name = takeName();
    if (name.isEmpty())
        fail(QStringLiteral("Expected a view name"));
    QWidget *view = m_views.value(name);
    if (!view)
        fail(plat::format("%@ is not a key in the views dictionary", name));
    skipSpaces();
    if (m_position < m_format.size() && m_format.at(m_position) == QLatin1Char('('))
        m_pendingSizes = takePredicateList(true);
    if (!take(QLatin1Char(']')))
        fail(QStringLiteral("Expected ']'"));
    return view;
}

QWidget *VisualFormatParser::superviewOf(QWidget *view) const
{
    QWidget *superview = view ? view->parentWidget() : nullptr;
    if (!superview)
        fail(QStringLiteral("Unable to interpret '|' because the related view doesn't have a superview"));
    return superview;
}

LayoutConstraintList VisualFormatParser::parse()
{
    skipSpaces();
    const QStringView rest = QStringView(m_format).mid(m_position);
    if (rest.startsWith(u"V:")) {
        m_vertical = true;
        m_position += 2;
    } else if (rest.startsWith(u"H:")) {
        m_position += 2;
    }
    const bool startsAtSuperview = take(QLatin1Char('|'));
    Connection leading;
    if (startsAtSuperview)
        leading = takeConnection();
    QWidget *first = takeView();
    if (startsAtSuperview)
        addGap(nullptr, first, leading, true);
    addSizes(first, std::exchange(m_pendingSizes, {}));
    QWidget *previous = first;
    while (!atEnd()) {
        const Connection connection = takeConnection();
        if (take(QLatin1Char('|'))) {
            addGap(previous, nullptr, connection, true);
            if (!atEnd())
                fail(QStringLiteral("Expected the end of the format after '|'"));
            break;
        }
        QWidget *next = takeView();
        addGap(previous, next, connection, false);
        addSizes(next, std::exchange(m_pendingSizes, {}));
        previous = next;
    }
    return m_constraints;
}

// before or after is null for the superview.
void VisualFormatParser::addGap(QWidget *before, QWidget *after, const Connection &connection, bool nextToSuperview)
{
    QList<Predicate> predicates = connection.predicates;
    if (predicates.isEmpty()) {
        Predicate predicate;
        if (connection.standard)
            predicate.constant = nextToSuperview ? UIConstants::kStandardInset : UIConstants::kStandardSpacing;
        predicates.append(predicate);
    }
    for (const Predicate &predicate : std::as_const(predicates)) {
        if (!before)
            add(after, startAttribute(), predicate, superviewOf(after), startAttribute());
        else if (!after)
            add(superviewOf(before), endAttribute(), predicate, before, endAttribute());
        else
            add(after, startAttribute(), predicate, before, endAttribute());
    }
}

void VisualFormatParser::addSizes(QWidget *view, const QList<Predicate> &predicates)
{
    for (const Predicate &predicate : predicates) {
        if (predicate.view)
            add(view, sizeAttribute(), predicate, predicate.view, sizeAttribute());
        else
            add(view, sizeAttribute(), predicate, nullptr, LayoutAttribute::NotAnAttribute);
    }
}

void VisualFormatParser::add(QWidget *first, LayoutAttribute firstAttribute, const Predicate &predicate,
                             QWidget *second, LayoutAttribute secondAttribute)
{
    const double constant = predicate.view ? 0.0 : predicate.constant;
    LayoutConstraintPtr constraint = LayoutConstraint::constraintWithItem(first, firstAttribute, predicate.relation,
                                                                          second, secondAttribute, 1.0, constant);
    constraint->setPriority(predicate.priority);
    m_constraints.push_back(std::move(constraint));
}

LayoutAttribute VisualFormatParser::startAttribute() const
{
    return m_vertical ? LayoutAttribute::Top : LayoutAttribute::Leading;
}

LayoutAttribute VisualFormatParser::endAttribute() const
{
    return m_vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
}

LayoutAttribute VisualFormatParser::sizeAttribute() const
{
    return m_vertical ? LayoutAttribute::Height : LayoutAttribute::Width;
}
