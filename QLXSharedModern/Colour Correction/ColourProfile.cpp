#include "QLXSharedModern/Colour Correction/ColourProfile.h"

#include "QLXSharedModern/Colour Correction/LittleCMSContext.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/DisplayProfile.h"

#include <QtCore/QStringList>

#include <memory>
#include <mutex>

const QString kColourProfileErrorDomain = QStringLiteral("QLXColourProfileErrorDomain");

namespace {

// The display curve of the video profiles, the sRGB curve (IEC 61966-2-1):
// V / 12.92 below 0.04045, else ((V + 0.055) / 1.055)^2.4. A movie's decoded
// values are shown as the values a display shows: players, decoders and
// FFmpeg's conversions pass them through and never undo a camera's
// Rec. 709 curve. With the camera curve here, a screen recorded into a
// movie lost its dark tones (grey 31 came out 17) and a movie's dark tones
// were lifted in the editor; with this curve a screen keeps its values in
// the movie and a movie looks in the editor as any player shows it.
constexpr cmsFloat64Number kVideoDisplayCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
// LittleCMS's parametric curve type 4: (aX + b)^g for X >= d, else cX.
constexpr cmsInt32Number kParametricCurveWithLinearSegment = 4;

bool setDescription(cmsContext context, cmsHPROFILE profile, const wchar_t *text)
{
    std::unique_ptr<cmsMLU, void (*)(cmsMLU *)> description(cmsMLUalloc(context, 1), cmsMLUfree);
    return description && cmsMLUsetWide(description.get(), "en", "US", text)
           && cmsWriteTag(profile, cmsSigProfileDescriptionTag, description.get());
}

// A D65 RGB profile of the primaries with the video display curve.
QByteArray videoProfileBytes(const cmsCIExyYTRIPLE &primaries, const wchar_t *description)
{
    LittleCMSContext context;
    const cmsCIExyY white {0.3127, 0.3290, 1.0}; // D65
    std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve *)> curve(
        cmsBuildParametricToneCurve(context.handle(), kParametricCurveWithLinearSegment, kVideoDisplayCurve),
        cmsFreeToneCurve);
    if (!curve)
        return QByteArray();
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    const LittleCMSContext::Profile profile(cmsCreateRGBProfileTHR(context.handle(), &white, &primaries, curves));
    if (!profile || !setDescription(context.handle(), profile.get(), description))
        return QByteArray();
    return LittleCMSContext::savedBytes(profile.get());
}

QByteArray hdtvProfileBytes()
{
    return videoProfileBytes({{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, L"HDTV");
}

// SMPTE 170M (NTSC) primaries.
QByteArray smpteCProfileBytes()
{
    return videoProfileBytes({{0.630, 0.340, 1.0}, {0.310, 0.595, 1.0}, {0.155, 0.070, 1.0}}, L"SMPTE-C");
}

// EBU Tech. 3213 (PAL) primaries.
QByteArray ebu3213ProfileBytes()
{
    return videoProfileBytes({{0.64, 0.33, 1.0}, {0.29, 0.60, 1.0}, {0.15, 0.06, 1.0}}, L"EBU3213_PAL");
}

QByteArray sRGBProfileBytes()
{
    LittleCMSContext context;
    const LittleCMSContext::Profile profile(cmsCreate_sRGBProfileTHR(context.handle()));
    return LittleCMSContext::savedBytes(profile.get());
}

ColourProfilePtr fromBuiltInBytes(const QByteArray &bytes, const char *name)
{
    plat::ErrorPtr error;
    ColourProfilePtr profile = ColourProfile::createWithData(bytes, &error);
    if (!profile)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot make the built-in profile %s: %@", name, error);
    return profile;
}

} // namespace

ColourProfile::ColourProfile(ConstructionKey, QByteArray iccData, QString descriptionString, int channelCount)
    : m_iccData(std::move(iccData))
    , m_descriptionString(std::move(descriptionString))
    , m_channelCount(channelCount)
{}

namespace {

// The profile last read from bytes: a project's segments carry one
// display's profile each, so loading a project reads the same bytes again
// and again. Profiles are immutable, so the same object serves every
// reader of the same bytes.
struct LastReadProfile
{
    std::mutex mutex; // a leaf: held only to read or replace `profile`
    ColourProfilePtr profile;
};

LastReadProfile &lastReadProfile()
{
    static auto *last = new LastReadProfile; // never destroyed: profiles are read during exit
    return *last;
}

} // namespace

ColourProfilePtr ColourProfile::createWithData(const QByteArray &iccData, plat::ErrorPtr *error)
{
    LastReadProfile &last = lastReadProfile();
    {
        std::lock_guard lock(last.mutex);
        if (last.profile && last.profile->iccData() == iccData)
            return last.profile;
    }
    ColourProfilePtr made = readWithData(iccData, error);
    if (made) {
        std::lock_guard lock(last.mutex);
        last.profile = made;
    }
    return made;
}

ColourProfilePtr ColourProfile::readWithData(const QByteArray &iccData, plat::ErrorPtr *error)
{
    LittleCMSContext context;
    const LittleCMSContext::Profile profile = context.openProfile(iccData);
    if (!profile) {
        QString text = QStringLiteral("The data is not an ICC profile");
        const QStringList messages = context.takeMessages();
        if (!messages.isEmpty())
            text += QStringLiteral(": ") + messages.join(QStringLiteral("; "));
        plat::fail(error, plat::Error::make(kColourProfileErrorDomain, kColourProfileNotAProfile, text));
        return nullptr;
    }
    const int channels = int(cmsChannelsOf(cmsGetColorSpace(profile.get())));
    return std::make_shared<ColourProfile>(ConstructionKey(), iccData, LittleCMSContext::descriptionOf(profile.get()),
                                           channels);
}

ColourProfilePtr ColourProfile::createSRGB()
{
    static const QByteArray bytes = sRGBProfileBytes();
    return fromBuiltInBytes(bytes, "sRGB");
}

ColourProfilePtr ColourProfile::createHDTV()
{
    static const QByteArray bytes = hdtvProfileBytes();
    return fromBuiltInBytes(bytes, "HDTV");
}

ColourProfilePtr ColourProfile::createSMPTEC()
{
    static const QByteArray bytes = smpteCProfileBytes();
    return fromBuiltInBytes(bytes, "SMPTE-C");
}

ColourProfilePtr ColourProfile::createEBU3213PAL()
{
    static const QByteArray bytes = ebu3213ProfileBytes();
    return fromBuiltInBytes(bytes, "EBU3213_PAL");
}

ColourProfilePtr ColourProfile::createWithDisplayID(plat::DisplayID displayID)
{
    const plat::DisplayID mainDisplay = plat::DisplayIdentity::mainDisplayID();
    int screen = displayID == 0 ? 0 : plat::DisplayIdentity::screenIndexOfDisplay(displayID);
    if (screen < 0) {
        // A session without monitor information shows its main display as screen 0.
        if (displayID != mainDisplay)
            return nullptr;
        screen = 0;
    }
    const QByteArray published = plat::DisplayProfile::iccProfileForScreen(screen);
    if (!published.isEmpty()) {
        plat::ErrorPtr error;
        if (ColourProfilePtr profile = createWithData(published, &error))
            return profile;
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "The profile of display %u is not usable, using sRGB: %@", displayID,
               error);
    }
    return createSRGB();
}

QString ColourProfile::description() const { return QStringLiteral("<ColourProfile: %1>").arg(m_descriptionString); }
