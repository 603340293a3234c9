#include "Platform/Layers/LayoutConstraint.h"

namespace plat {

const QString LayoutConstraint::kSuperlayerName = QStringLiteral("superlayer");

LayoutConstraint::LayoutConstraint(Attribute attribute, QString sourceName, Attribute sourceAttribute, double scale,
                                   double offset)
    : m_attribute(attribute)
    , m_sourceName(std::move(sourceName))
    , m_sourceAttribute(sourceAttribute)
    , m_scale(scale)
    , m_offset(offset)
{}

double LayoutConstraint::valueOf(Attribute attribute, const QRectF &r)
{
    switch (attribute) {
    case MinX: return r.x();
    case MidX: return r.x() + r.width() / 2;
    case MaxX: return r.x() + r.width();
    case Width: return r.width();
    case MinY: return r.y();
    case MidY: return r.y() + r.height() / 2;
    case MaxY: return r.y() + r.height();
    case Height: return r.height();
    }
    return 0;
}

bool LayoutConstraint::operator==(const LayoutConstraint &o) const
{
    return m_attribute == o.m_attribute && m_sourceName == o.m_sourceName && m_sourceAttribute == o.m_sourceAttribute
           && m_scale == o.m_scale && m_offset == o.m_offset;
}

QString LayoutConstraint::description() const
{
    static const char *names[] = {"MinX", "MidX", "MaxX", "Width", "MinY", "MidY", "MaxY", "Height"};
    return QStringLiteral("%1 = %2.%3 * %4 + %5")
        .arg(QLatin1String(names[m_attribute]), m_sourceName, QLatin1String(names[m_sourceAttribute]))
        .arg(m_scale)
        .arg(m_offset);
}

} // namespace plat
