#include "QLXSharedModern/DOTGraph/DOTGraphConnection.h"

#include "QLXSharedModern/DOTGraph/DOTGraphAttributes.h"
#include "QLXSharedModern/DOTGraph/DOTGraphNode.h"

DOTGraphConnection::DOTGraphConnection(std::shared_ptr<DOTGraphNode> from, std::shared_ptr<DOTGraphNode> to)
    : m_from(std::move(from))
    , m_to(std::move(to))
{}

QString DOTGraphConnection::dotString() const
{
    DOTAttributeList attributes;
    DOTGraphAttributes::addOptionalDotAttribute(attributes, QStringLiteral("label"), m_label);
    return m_from->identifier() + QStringLiteral(" -> ") + m_to->identifier() + QLatin1Char(' ')
           + DOTGraphAttributes::dotString(attributes) + QLatin1Char(';');
}
