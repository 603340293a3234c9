#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"

#include "Platform/Display/DisplayProfile.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/LogErrorDescription.h"

#include <QtCore/QStringList>

#include <lcms2.h>

#include <cwchar>
#include <mutex>
#include <vector>

const QString kICCProfileErrorDomain = QStringLiteral("QLXICCProfileErrorDomain");

namespace {

// Largest standard deviation of the exponents fitted along a tone curve that
// still counts as one gamma. The sRGB curve fits 2.2 with about 0.03-0.08.
constexpr double kGammaFitPrecision = 0.1;

struct LittleCMSMessage
{
    cmsUInt32Number code;
    QString text;
};

// Receives what LittleCMS reports on one context; owned by the profile whose
// context it serves and read under that profile's mutex.
struct MessageCollector
{
    std::vector<LittleCMSMessage> messages;

    QStringList texts() const
    {
        QStringList all;
        for (const LittleCMSMessage &message : messages)
            all << message.text;
        return all;
    }
};

void collectMessage(cmsContext context, cmsUInt32Number code, const char *text)
{
    auto *collector = static_cast<MessageCollector *>(cmsGetContextUserData(context));
    if (collector)
        collector->messages.push_back({code, QString::fromUtf8(text)});
}

plat::ErrorPtr makeError(qint64 code, const QString &description, const QStringList &details = {})
{
    QString text = description;
    if (!details.isEmpty())
        text += QStringLiteral(": ") + details.join(QStringLiteral("; "));
    return plat::Error::make(kICCProfileErrorDomain, code, text);
}

bool signatureFromText(const QString &text, cmsTagSignature *signature)
{
    if (text.size() != 4)
        return false;
    cmsUInt32Number value = 0;
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
        value = (value << 8) | c.unicode();
    }
    *signature = static_cast<cmsTagSignature>(value);
    return true;
}

QString signatureText(cmsUInt32Number signature)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((signature >> shift) & 0xff));
    return text;
}

// The profile's bytes as LittleCMS writes them; empty when it cannot.
QByteArray savedBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.truncate(qsizetype(size));
    return bytes;
}

// An XYZType tag holds whole XYZ numbers: 'XYZ ', 4 reserved bytes, then 12
// bytes per value. LittleCMS itself reads a shorter one past its end.
bool xyzTagLengthFits(cmsHPROFILE profile, cmsTagSignature tag)
{
    const cmsUInt32Number size = cmsReadRawTag(profile, tag, nullptr, 0);
    unsigned char head[4] = {};
    if (size < sizeof head || cmsReadRawTag(profile, tag, head, sizeof head) != sizeof head)
        return true;
    if (!(head[0] == 'X' && head[1] == 'Y' && head[2] == 'Z' && head[3] == ' '))
        return true;
    return size >= 20 && (size - 8) % 12 == 0;
}

bool isDeviceLink(cmsHPROFILE profile) { return cmsGetDeviceClass(profile) == cmsSigLinkClass; }

bool convertsColours(cmsHPROFILE profile)
{
    switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass: {
        const cmsUInt32Number intent = cmsGetHeaderRenderingIntent(profile);
        return cmsIsIntentSupported(profile, intent, LCMS_USED_AS_INPUT)
               || cmsIsIntentSupported(profile, intent, LCMS_USED_AS_OUTPUT);
    }
    default: return true;
    }
}

} // namespace

struct ICCProfile::Private
{
    MessageCollector collector;
    cmsContext context = nullptr;
    cmsHPROFILE profile = nullptr;
    std::mutex mutex; // guards collector and every LittleCMS call on profile

    Private()
        : context(cmsCreateContext(nullptr, &collector))
    {
        if (context)
            cmsSetLogErrorHandlerTHR(context, collectMessage);
    }
    ~Private()
    {
        if (profile)
            cmsCloseProfile(profile);
        if (context)
            cmsDeleteContext(context);
    }

    QStringList takeMessages()
    {
        const QStringList texts = collector.texts();
        collector.messages.clear();
        return texts;
    }
};

ICCProfile::ICCProfile(std::unique_ptr<Private> d)
    : d(std::move(d))
{}

ICCProfile::~ICCProfile() = default;

ICCProfileRef ICCProfile::createWithData(const QByteArray &iccData, plat::ErrorPtr *error)
{
    auto d = std::make_unique<Private>();
    if (!d->context) {
        plat::fail(error, makeError(kICCProfileCannotOpen, QStringLiteral("No colour management context")));
        return nullptr;
    }
    if (!iccData.isEmpty())
        d->profile = cmsOpenProfileFromMemTHR(d->context, iccData.constData(), cmsUInt32Number(iccData.size()));
    if (!d->profile) {
        plat::fail(error, makeError(kICCProfileCannotOpen, QStringLiteral("The data is not an ICC profile"),
                                    d->takeMessages()));
        return nullptr;
    }
    d->takeMessages();
    return ICCProfileRef(new ICCProfile(std::move(d)));
}

ICCProfileRef ICCProfile::createSRGB()
{
    auto d = std::make_unique<Private>();
    if (!d->context)
        return nullptr;
    d->profile = cmsCreate_sRGBProfileTHR(d->context);
    if (!d->profile)
        return nullptr;
    return ICCProfileRef(new ICCProfile(std::move(d)));
}

namespace {

// The screen whose published profile belongs to the display; none for a
// display ID that is neither the main display nor an active monitor's.
std::optional<int> profileScreenOfDisplay(plat::DisplayID displayID)
{
    const int screen = plat::DisplayIdentity::screenIndexOfDisplay(displayID);
    if (screen >= 0)
        return screen;
    // The main display of a session without monitor information (or without
    // an X display) is screen 0.
    if (displayID != plat::DisplayIdentity::mainDisplayID())
        return std::nullopt;
    return 0;
}

// The profile the X session publishes for the screen; null when it publishes
// none or bytes that are no profile (logged).
ICCProfileRef publishedProfileOfScreen(int screen)
{
    const QByteArray published = plat::DisplayProfile::iccProfileForScreen(screen);
    if (published.isEmpty())
        return nullptr;
    plat::ErrorPtr error;
    if (ICCProfileRef profile = ICCProfile::createWithData(published, &error))
        return profile;
    LogErrorDescription(error);
    return nullptr;
}

} // namespace

ICCProfileRef ICCProfile::createWithDisplayID(plat::DisplayID displayID)
{
    const std::optional<int> screen = profileScreenOfDisplay(displayID);
    if (!screen)
        return nullptr;
    if (ICCProfileRef profile = publishedProfileOfScreen(*screen))
        return profile;
    return createSRGB();
}

QString ICCProfile::descriptionForDisplayID(plat::DisplayID displayID)
{
    const std::optional<int> screen = profileScreenOfDisplay(displayID);
    if (!screen)
        return QString();
    if (const ICCProfileRef profile = publishedProfileOfScreen(*screen))
        return profile->copyDescriptionString();
    // Building sRGB tabulates its tone curves: once is enough for its name.
    static const QString sRGB = [] {
        const ICCProfileRef profile = createSRGB();
        return profile ? profile->copyDescriptionString() : QString();
    }();
    return sRGB;
}

ICCProfileRef ICCProfile::createMutableCopy(plat::ErrorPtr *error) const
{
    QByteArray bytes;
    QStringList messages;
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->takeMessages();
        bytes = savedBytes(d->profile);
        messages = d->takeMessages();
    }
    if (bytes.isEmpty()) {
        plat::fail(error, makeError(kICCProfileCannotWrite, QStringLiteral("The profile cannot be written"), messages));
        return nullptr;
    }
    return createWithData(bytes, error);
}

std::optional<QByteArray> ICCProfile::copyTag(const QString &signature) const
{
    cmsTagSignature tag {};
    if (!signatureFromText(signature, &tag))
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(d->mutex);
    const cmsUInt32Number size = cmsReadRawTag(d->profile, tag, nullptr, 0);
    std::optional<QByteArray> bytes;
    if (size > 0) {
        QByteArray raw(qsizetype(size), '\0');
        const cmsUInt32Number read = cmsReadRawTag(d->profile, tag, raw.data(), size);
        if (read > 0 && read <= size) {
            raw.truncate(qsizetype(read));
            bytes = raw;
        }
    }
    d->takeMessages();
    return bytes;
}

QString ICCProfile::copyDescriptionString() const
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    const cmsUInt32Number bytes = cmsGetProfileInfo(d->profile, cmsInfoDescription, "en", "US", nullptr, 0);
    QString description;
    if (bytes > 0) {
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
        cmsGetProfileInfo(d->profile, cmsInfoDescription, "en", "US", text.data(),
                          cmsUInt32Number(text.size() * sizeof(wchar_t)));
        description = QString::fromWCharArray(text.data(), qsizetype(std::wcslen(text.data())));
    }
    d->takeMessages();
    return description;
}

bool ICCProfile::verify(plat::ErrorPtr *errors, plat::ErrorPtr *warnings) const
{
    QStringList problems;
    QStringList notes;

    QByteArray bytes;
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->takeMessages();
        bytes = savedBytes(d->profile);
        if (bytes.isEmpty())
            problems << QStringLiteral("The profile cannot be written") << d->takeMessages();
        d->takeMessages();
    }

    if (!bytes.isEmpty()) {
        plat::ErrorPtr openError;
        const ICCProfileRef reread = createWithData(bytes, &openError);
        if (!reread) {
            problems << openError->localizedDescription();
        } else {
            Private &r = *reread->d;
            const std::lock_guard<std::mutex> lock(r.mutex);
            cmsHPROFILE profile = r.profile;
            const cmsInt32Number tagCount = cmsGetTagCount(profile);
            for (cmsInt32Number i = 0; i < tagCount; ++i) {
                const cmsTagSignature tag = cmsGetTagSignature(profile, cmsUInt32Number(i));
                if (!xyzTagLengthFits(profile, tag)) {
                    problems << QStringLiteral("Tag '%1' is not a whole XYZ tag").arg(signatureText(tag));
                    r.collector.messages.clear();
                    continue;
                }
                const bool read = cmsReadTag(profile, tag) != nullptr;
                bool reported = false;
                for (const LittleCMSMessage &message : r.collector.messages) {
                    // Private tag types LittleCMS does not know are allowed.
                    (message.code == cmsERROR_UNKNOWN_EXTENSION ? notes : problems) << message.text;
                    reported = true;
                }
                r.collector.messages.clear();
                if (!read && !reported)
                    problems << QStringLiteral("Tag '%1' cannot be read").arg(signatureText(tag));
            }
            if (!isDeviceLink(profile)) {
                for (cmsTagSignature required :
                     {cmsSigProfileDescriptionTag, cmsSigCopyrightTag, cmsSigMediaWhitePointTag}) {
                    if (!cmsIsTag(profile, required))
                        notes << QStringLiteral("Required tag '%1' is missing").arg(signatureText(required));
                }
            }
            if (!convertsColours(profile))
                problems << QStringLiteral("The profile has no tags to convert colours with");
            r.collector.messages.clear();
        }
    }

    if (errors)
        *errors = problems.isEmpty()
                      ? nullptr
                      : makeError(kICCProfileVerifyErrors, QStringLiteral("Profile verification failed"), problems);
    if (warnings)
        *warnings = notes.isEmpty()
                        ? nullptr
                        : makeError(kICCProfileVerifyWarnings, QStringLiteral("Profile verification warnings"), notes);
    return problems.isEmpty();
}

float ICCProfile::estimateGamma(plat::ErrorPtr *error) const
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->takeMessages();
    std::vector<cmsTagSignature> curveTags;
    const cmsColorSpaceSignature space = cmsGetColorSpace(d->profile);
    if (space == cmsSigRgbData)
        curveTags = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    else if (space == cmsSigGrayData)
        curveTags = {cmsSigGrayTRCTag};

    double sum = 0;
    bool estimated = !curveTags.empty();
    for (cmsTagSignature tag : curveTags) {
        const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(d->profile, tag));
        const double gamma = curve ? cmsEstimateGamma(curve, kGammaFitPrecision) : -1;
        estimated = estimated && gamma > 0;
        sum += gamma;
    }
    const QStringList messages = d->takeMessages();
    if (!estimated) {
        plat::fail(error, makeError(kICCProfileNoGamma, QStringLiteral("The gamma of the profile cannot be estimated"),
                                    messages));
        return 0;
    }
    return float(sum / double(curveTags.size()));
}

float ICCProfile::estimateGammaWithDisplayID(plat::DisplayID displayID, plat::ErrorPtr *error)
{
    const ICCProfileRef profile = createWithDisplayID(displayID);
    if (!profile) {
        plat::fail(error,
                   makeError(kICCProfileNoDisplayProfile, QStringLiteral("No display has the ID %1").arg(displayID)));
        return 0;
    }
    return profile->estimateGamma(error);
}
