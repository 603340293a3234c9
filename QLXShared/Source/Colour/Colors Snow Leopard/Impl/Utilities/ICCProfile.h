#pragma once
// An ICC colour profile opened with LittleCMS: raw tag reads, the description,
// copies, verification and a gamma estimate. Profiles are handed around as
// ICCProfileRef; whoever holds one keeps the profile open.
//
// Threads: each profile has its own LittleCMS context, whose messages are
// collected per operation; a mutex of the profile serialises its operations,
// so one profile may be used from several threads.
#include "Platform/Display/DisplayIdentity.h"
#include "Platform/Foundation/Error.h"
#include "QLXSharedExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

class ICCProfile;
using ICCProfileRef = std::shared_ptr<ICCProfile>;

// Domain and codes of the errors of this class.
QLXSHARED_EXPORT extern const QString kICCProfileErrorDomain;
enum ICCProfileErrorCode : qint64 {
    kICCProfileCannotOpen = 1, // the bytes are not a profile LittleCMS reads
    kICCProfileCannotWrite = 2, // the profile cannot be written out (copy, verify)
    kICCProfileNoGamma = 3, // no gamma can be estimated
    kICCProfileNoDisplayProfile = 4, // the display is unknown
    kICCProfileVerifyErrors = 5, // verification found problems that stop its use
    kICCProfileVerifyWarnings = 6, // verification found problems that do not
};

class QLXSHARED_EXPORT ICCProfile
{
public:
    ~ICCProfile();
    ICCProfile(const ICCProfile &) = delete;
    ICCProfile &operator=(const ICCProfile &) = delete;

    // Opens a profile from its ICC bytes; null (with an error) when they are
    // not a profile.
    static ICCProfileRef createWithData(const QByteArray &iccData, plat::ErrorPtr *error = nullptr);
    // LittleCMS's built-in sRGB profile (version 4: colorants and white point
    // stored adapted to the D50 connection space).
    static ICCProfileRef createSRGB();
    // The profile of a display: the ICC bytes its X session publishes for it
    // (plat::DisplayProfile), else sRGB. Null for a display ID that is neither
    // the main display nor shown by an active monitor.
    static ICCProfileRef createWithDisplayID(plat::DisplayID displayID);
    // createWithDisplayID(displayID)'s description ("" when null), without
    // building the sRGB profile again for each display that publishes none.
    static QString descriptionForDisplayID(plat::DisplayID displayID);

    // An independent copy of the profile, written to memory and read back.
    ICCProfileRef createMutableCopy(plat::ErrorPtr *error = nullptr) const;

    // The raw bytes of the tag with the four-character signature ("rXYZ");
    // none when the profile has no such tag or the signature is not four
    // Latin-1 characters. The bytes are exactly the tag's length.
    std::optional<QByteArray> copyTag(const QString &signature) const;

    // The English (else the first) profile description; null when there is none.
    QString copyDescriptionString() const;

    // Checks that the profile can be written, read back and used. Answers true
    // when no error was found; errors and warnings (when asked for) each get
    // one error value listing what was found, or null. See docs/colour.md.
    bool verify(plat::ErrorPtr *errors = nullptr, plat::ErrorPtr *warnings = nullptr) const;

    // The profile's gamma: the mean of the exponents fitted to its red, green
    // and blue tone curves (grey profiles: to the grey curve). 0 (with an
    // error) when a fit is too poor or a curve is missing. See docs/colour.md.
    float estimateGamma(plat::ErrorPtr *error = nullptr) const;
    // The same for the profile of a display.
    static float estimateGammaWithDisplayID(plat::DisplayID displayID, plat::ErrorPtr *error = nullptr);

private:
    struct Private;
    explicit ICCProfile(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
