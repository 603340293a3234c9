#pragma once
// An ICC colour profile as the colour-correction code hands it around: the
// profile's bytes (checked to be a profile LittleCMS reads) and its
// description. Displays' profiles come from the X session ("_ICC_PROFILE"
// root-window properties), falling back to sRGB.
//
// Threads: immutable once made; shared between threads as ColourProfilePtr.
#include "QLXSharedModernExport.h"

#include "Platform/Display/DisplayIdentity.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

class ColourProfile;
using ColourProfilePtr = std::shared_ptr<const ColourProfile>;

// Domain of the errors of profiles that cannot be read or made.
QLXSHAREDMODERN_EXPORT extern const QString kColourProfileErrorDomain;
enum ColourProfileErrorCode : qint64 {
    kColourProfileNotAProfile = 1, // the bytes are not an ICC profile
    kColourProfileCannotMake = 2, // a built-in profile could not be made
};

class QLXSHAREDMODERN_EXPORT ColourProfile
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    ColourProfile(ConstructionKey, QByteArray iccData, QString descriptionString, int channelCount);

    // The profile of the ICC bytes; null and an error (with what LittleCMS
    // reported) when they are not a profile.
    static ColourProfilePtr createWithData(const QByteArray &iccData, plat::ErrorPtr *error = nullptr);
    // LittleCMS's sRGB profile.
    static ColourProfilePtr createSRGB();
    // Rec. 709 primaries, D65 white and the display curve of sRGB (a
    // movie's values are shown as a display shows them), described "HDTV".
    static ColourProfilePtr createHDTV();
    // The standard-definition video profiles: SMPTE 170M primaries
    // ("SMPTE-C") and EBU 3213 primaries ("EBU3213_PAL"), D65 white and the
    // same display curve.
    static ColourProfilePtr createSMPTEC();
    static ColourProfilePtr createEBU3213PAL();
    // The profile a display publishes (0: the main display), else sRGB; null
    // for a display that is neither the main display nor shown by an active
    // monitor.
    static ColourProfilePtr createWithDisplayID(plat::DisplayID displayID);

    const QByteArray &iccData() const { return m_iccData; }
    // The profile's description; empty when it has none.
    const QString &descriptionString() const { return m_descriptionString; }
    // Colour channels of the profile's device side (3 for RGB).
    int channelCount() const { return m_channelCount; }

    // "<ColourProfile: <description>>"
    QString description() const;

private:
    // createWithData() without the reuse of the profile last read.
    static ColourProfilePtr readWithData(const QByteArray &iccData, plat::ErrorPtr *error);

    const QByteArray m_iccData;
    const QString m_descriptionString;
    const int m_channelCount;
};
