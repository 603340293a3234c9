#include "QLXSharedModern/DOTGraph/DOTGraphNode.h"

#include "QLXSharedModern/DOTGraph/DOTGraphAttributes.h"

#include <QtCore/QHash>

DOTGraphNode::DOTGraphNode()
    : m_color(QStringLiteral("black"))
{}

void DOTGraphNode::setLabel(const std::optional<QString> &label)
{
    if (!label) {
        m_label.reset();
        return;
    }
    QString text = *label;
    text.replace(QStringLiteral("\\["), QStringLiteral("["));
    text.replace(QStringLiteral("\\]"), QStringLiteral("]"));
    text.replace(QStringLiteral("["), QStringLiteral("\\["));
    text.replace(QStringLiteral("]"), QStringLiteral("\\]"));
    m_label = text;
}

bool DOTGraphNode::isEqualToNode(const DOTGraphNode &other) const { return object().get() == other.object().get(); }

size_t DOTGraphNode::hash() const { return qHash(QString::asprintf("%p", object().get())); }

QString DOTGraphNode::dotString() const
{
    DOTAttributeList attributes;
    DOTGraphAttributes::addOptionalDotAttribute(attributes, QStringLiteral("label"), m_label);
    DOTGraphAttributes::addOptionalDotAttribute(attributes, QStringLiteral("shape"), m_shape);
    DOTGraphAttributes::addOptionalDotAttribute(attributes, QStringLiteral("color"), m_color);
    return m_identifier + DOTGraphAttributes::dotString(attributes);
}
