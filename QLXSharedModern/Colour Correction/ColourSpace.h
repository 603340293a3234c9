#pragma once
// A colour space as the scene items and segments name them: a name and,
// usually, the ICC profile that defines it. A colour space without a profile
// (a device space that only has a name) cannot take part in a colour
// correction.
//
// Threads: immutable once made; shared between threads as ColourSpacePtr.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"

#include <QtCore/QString>

#include <memory>

class ColourSpace;
using ColourSpacePtr = std::shared_ptr<const ColourSpace>;

class QLXSHAREDMODERN_EXPORT ColourSpace
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    ColourSpace(ConstructionKey, ColourProfilePtr profile, QString localizedName);

    // The colour space a profile defines, named by the profile's
    // description; null for a null profile.
    static ColourSpacePtr colourSpaceWithProfile(const ColourProfilePtr &profile);
    // A colour space known only by its name, without a profile.
    static ColourSpacePtr colourSpaceWithoutProfile(const QString &localizedName);

    // Null for a colour space without a profile.
    const ColourProfilePtr &colourProfile() const { return m_profile; }
    const QString &localizedName() const { return m_localizedName; }

    // "<ColourSpace: <name>>" ("<ColourSpace: <name>, no profile>").
    QString description() const;

private:
    const ColourProfilePtr m_profile;
    const QString m_localizedName;
};
