#pragma once
// A three-dimensional colour lookup table for a conversion between two colour
// spaces, which the renderer samples as a 3D texture: the scene items build
// one per media item, from the segment's colour space to the bundled profile
// "HDTV" or to the profile of the display the item is shown on.
//
// The table is sampled from a LittleCMS transform (relative colorimetric
// intent with black-point compensation, best precision) on a grid of 32
// points per input channel, 16-bit values: 32 x 32 x 32 entries of three
// components for RGB to RGB, 196,608 bytes. The first input channel varies
// slowest: the entry of grid indices (a, b, c) lies at a*n*n + b*n + c.
//
// The class also loads the library's bundled ICC profiles
// (ColourProfileResources), makes colour spaces from profiles, Qt colour
// spaces and images, and keeps a class-wide set of the descriptions of the
// destination profiles for which tables were built. The class initialises
// itself on first use: it clears that set and checks, for the log, every
// bundled profile against the primary display's profile in both directions.
//
// Failures that are programming errors throw plat::Exception with the names
// "NoSourceProfile", "NoDestProfile", "CannotCreateTransform",
// "CantLoadProfile", "NoProfile", "InvalidArgument" and "BadSourceProfile".
//
// Threads: an instance's properties are guarded by its mutex; the target set
// by a class-wide mutex. Every member may be called from any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Colour Correction/ColourTransformOptions.h"

#include "Platform/Display/DisplayIdentity.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColorSpace>

#include <memory>
#include <mutex>
#include <optional>

class QImage;

class QLXSHAREDMODERN_EXPORT ColourCorrection : public std::enable_shared_from_this<ColourCorrection>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr int kRequestedGridPoints = 32;
    static constexpr int kLUTValueRange = 65536;

    // --- Making tables --------------------------------------------------------
    // Builds the table from source to destination at once and registers the
    // object for deallocation tracking. A null source throws
    // "NoSourceProfile", a null destination "NoDestProfile"; a table that
    // cannot be built throws "CannotCreateTransform" ("Could not setup
    // ColourCorrection: <error>"); a colour space without a profile throws
    // "BadSourceProfile".
    static std::shared_ptr<ColourCorrection> withSourceAndDestinationProfile(const ColourSpacePtr &source,
                                                                             const ColourSpacePtr &destination);
    // Destination: the bundled profile with that name (extension "icc"); a
    // profile that does not load throws "NoProfile" (when the data is not a
    // profile) or "CantLoadProfile" (when there is no such resource).
    static std::shared_ptr<ColourCorrection> withSourceAndKnownAndBundledProfile(const ColourSpacePtr &source,
                                                                                 const QString &profileName);
    // Destination: the display's profile; 0 means the primary display.
    static std::shared_ptr<ColourCorrection> withSourceAndDisplay(const ColourSpacePtr &source,
                                                                  plat::DisplayID displayID);

    ColourCorrection(ConstructionKey, ColourSpacePtr source, ColourSpacePtr destination);
    ~ColourCorrection();
    ColourCorrection(const ColourCorrection &) = delete;
    ColourCorrection &operator=(const ColourCorrection &) = delete;

    // Rebuilds the table from the two colour spaces' profiles, with
    // black-point compensation.
    bool regenerateLookups(plat::ErrorPtr *error = nullptr);
    // Logs every entry whose first component is not 0 as
    // "R: a, b, c = r,g,b" (verbose, colour-correction area).
    void printCLUTData() const;
    // Builds and stores the table; false with *error when the transform
    // cannot be made. A null profile throws "BadSourceProfile".
    bool setupTransformation3DLUTFrom(const ColourProfilePtr &source, const ColourProfilePtr &destination,
                                      bool blackPointCompensation, plat::ErrorPtr *error = nullptr);
    // The same flag again: true without work; else stores it and rebuilds.
    bool setForEncoding(bool forEncoding, plat::ErrorPtr *error = nullptr);

    ColourSpacePtr sourceProfile() const;
    void setSourceProfile(const ColourSpacePtr &source);
    ColourSpacePtr destinationProfile() const;
    void setDestinationProfile(const ColourSpacePtr &destination);
    // Empty until built.
    QByteArray colourCorrection3DLUTData() const;
    void setColourCorrection3DLUTData(const QByteArray &data);
    int colourCorrectionInputChannels() const;
    int colourCorrectionOutputChannels() const;
    int colourCorrectionLUTGridPointSize() const;
    // Whether the table gives every 8-bit colour back within half a level
    // (ColourConversionStep::leavesColoursUnchanged): a renderer may then
    // leave it out. False until built.
    bool leavesColoursUnchanged() const;

    // --- Class-wide -----------------------------------------------------------
    // Runs the class's one-time set-up now unless it has run (it otherwise
    // runs on first use): clears the targets and checks the bundled profiles.
    static void initialize();

    // Whether a transform (with black-point compensation) can be made.
    static bool canTransformFrom(const ColourProfilePtr &source, const ColourProfilePtr &destination);
    // A Qt colour space made from the profile; invalid when Qt cannot read
    // the profile or it is null. The error is never set.
    static QColorSpace createCGColorSpaceFromColorSyncProfile(const ColourProfilePtr &profile,
                                                              plat::ErrorPtr *error = nullptr);
    // The Rec. 709 colour space: Rec. 709 primaries, D65 white and the
    // Rec. 709 transfer curve, described "Rec. 709".
    static QColorSpace rec709ColorSpace();
    // The colour space of the bundled profile; null when it did not load
    // (with *error when the data is not a profile).
    static ColourSpacePtr colorSpaceforICCColourSyncProfile(const QString &name, plat::ErrorPtr *error = nullptr);
    // The bundled profile; null when there is no such resource (no error) or
    // the data is not a profile (*error). Logs "Loaded color sync profile: %@".
    static ColourProfilePtr loadICCColourSyncProfile(const QString &name, plat::ErrorPtr *error = nullptr);
    // The bytes of the bundled resource "<name>.icc"; empty when missing.
    static QByteArray loadColourProfileData(const QString &name);
    // As loadICCColourSyncProfile(), throwing "NoProfile" ("Can't load
    // profile %@ - %@") when the data is not a profile.
    static ColourProfilePtr loadICCColourSyncProfileOrThrowException(const QString &name);
    // The colour space rebuilt from a Qt colour space's ICC data; null when it
    // has none LittleCMS reads. An invalid colour space throws "InvalidArgument".
    static ColourSpacePtr createColorSyncProfileFromCGColorSpaceRef(const QColorSpace &colourSpace);
    // The same for an image's colour space; null when it has none. A null
    // image throws "InvalidArgument".
    static ColourSpacePtr createColorSyncProfileFromImage(const QImage &image);
    // The options of one profile in a transform: relative colorimetric with
    // black-point compensation, else perceptual.
    static ColourTransformProfileOptions constructProfileOptions(const ColourProfilePtr &profile,
                                                                 ColourTransformTag transformTag,
                                                                 bool blackPointCompensation);
    // The transform sampled into conversion data (one step, 32 grid points);
    // nullopt with the error "Cannot transform from %@ to %@" when the
    // transform cannot be made or sampled.
    static std::optional<ColourConversionData> createSyncTransformCodeFragment(const ColourProfilePtr &source,
                                                                               const ColourProfilePtr &destination,
                                                                               bool blackPointCompensation,
                                                                               plat::ErrorPtr *error = nullptr);

    static void clearCurrentCorrectionTargets();
    static void addColourCorrectionTargetNamed(const QString &name);
    // A copy of the target set.
    static QSet<QString> currentCorrectionTargets();

    // "<ColourCorrection: <source> -> <destination>>"
    QString description() const;

private:
    static void ensureClassInitialised();
    static void runClassSetUp();
    static void checkBundledProfiles();

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    ColourSpacePtr m_sourceProfile;
    ColourSpacePtr m_destinationProfile;
    QByteArray m_colourCorrection3DLUTData;
    int m_inputChannels = 0;
    int m_outputChannels = 0;
    int m_gridPointSize = 0;
    bool m_leavesColoursUnchanged = false;
    bool m_forEncoding = false;
};

using ColourCorrectionPtr = std::shared_ptr<ColourCorrection>;
