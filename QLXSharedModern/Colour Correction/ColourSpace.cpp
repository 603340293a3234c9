#include "QLXSharedModern/Colour Correction/ColourSpace.h"

ColourSpace::ColourSpace(ConstructionKey, ColourProfilePtr profile, QString localizedName)
    : m_profile(std::move(profile))
    , m_localizedName(std::move(localizedName))
{}

ColourSpacePtr ColourSpace::colourSpaceWithProfile(const ColourProfilePtr &profile)
{
    if (!profile)
        return nullptr;
    return std::make_shared<ColourSpace>(ConstructionKey(), profile, profile->descriptionString());
}

ColourSpacePtr ColourSpace::colourSpaceWithoutProfile(const QString &localizedName)
{
    return std::make_shared<ColourSpace>(ConstructionKey(), nullptr, localizedName);
}

QString ColourSpace::description() const
{
    if (!m_profile)
        return QStringLiteral("<ColourSpace: %1, no profile>").arg(m_localizedName);
    return QStringLiteral("<ColourSpace: %1>").arg(m_localizedName);
}
