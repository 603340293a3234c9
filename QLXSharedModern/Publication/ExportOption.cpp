#include "QLXSharedModern/Publication/ExportOption.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/PublicationTexts.h"
#include "QLXSharedModern/Publication/StableHash.h"

#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <cmath>
#include <typeinfo>

const QString avf_AVVideoCodecHEVC = QStringLiteral("hvc1");
const QString avf_AVAssetExportPreset3840x2160 = QStringLiteral("AVAssetExportPreset3840x2160");
const QString avf_AVAssetExportPresetHEVC1920x1080 = QStringLiteral("AVAssetExportPresetHEVC1920x1080");
const QString avf_AVAssetExportPresetHEVC3840x2160 = QStringLiteral("AVAssetExportPresetHEVC3840x2160");
const QString kExportPreset640x480 = QStringLiteral("AVAssetExportPreset640x480");
const QString kExportPreset960x540 = QStringLiteral("AVAssetExportPreset960x540");
const QString kExportPreset1280x720 = QStringLiteral("AVAssetExportPreset1280x720");
const QString kExportPreset1920x1080 = QStringLiteral("AVAssetExportPreset1920x1080");
const QString kExportPresetAppleProRes422LPCM = QStringLiteral("AVAssetExportPresetAppleProRes422LPCM");
const QString kExportPresetAppleM4VCellular = QStringLiteral("AVAssetExportPresetAppleM4VCellular");
const QString kExportPresetAppleM4ViPod = QStringLiteral("AVAssetExportPresetAppleM4ViPod");
const QString kExportPresetAppleM4VWiFi = QStringLiteral("AVAssetExportPresetAppleM4VWiFi");
const QString kExportPresetAppleM4VAppleTV = QStringLiteral("AVAssetExportPresetAppleM4VAppleTV");
const QString kExportPresetAppleM4V480pSD = QStringLiteral("AVAssetExportPresetAppleM4V480pSD");
const QString kExportPresetAppleM4V720pHD = QStringLiteral("AVAssetExportPresetAppleM4V720pHD");
const QString kExportPresetAppleM4V1080pHD = QStringLiteral("AVAssetExportPresetAppleM4V1080pHD");
const QString kExportPresetPassthrough = QStringLiteral("AVAssetExportPresetPassthrough");
const QString kExportPresetPlaceholder = QStringLiteral("placeholder");

const QString ExportOption::kArchiveClassName = QStringLiteral("ExportOption");
const QString ExportOption::kCantDeriveException = QStringLiteral("CantDerive");

using publication_texts::localized;

namespace {

[[maybe_unused]] const bool kRegisteredWhenLoaded = plat::ArchiveClassRegistry::shared().registerClass<ExportOption>(
    ExportOption::kArchiveClassName);

const QString kPresetKey = QStringLiteral("_avExportSessionPreset");
const QString kWidthKey = QStringLiteral("_size.width");
const QString kHeightKey = QStringLiteral("_size.height");
const QString kCodecKey = QStringLiteral("_avfCodec");
const QString kVideoExtensionKey = QStringLiteral("_videoExtension");
const QString kAudioExtensionKey = QStringLiteral("_audioExtension");
const QString kScalingModeKey = QStringLiteral("_scalingMode");
const QString kQualityOptionsKey = QStringLiteral("_qualityOptions");
const QString kFileTypeKey = QStringLiteral("_avExportSessionOutputFileType");
const QString kFpsKey = QStringLiteral("_fps");
const QString kLabelKey = QStringLiteral("self.popUpDescription");
const QString kPassthroughKey = QStringLiteral("self.isPassthrough");
const QString kProfileKey = QStringLiteral("self.videoProfileLevel");
const QString kEndPointKey = QStringLiteral("self.publishingEndPoint");
const QString kIdentifierKey = QStringLiteral("self.identifier");
const QString kFrameDurationKey = QStringLiteral("_frameDuration");

const QString kVideoExtensionMov = QStringLiteral("mov");
const QString kVideoExtensionM4v = QStringLiteral("m4v");
const QString kAudioExtensionM4a = QStringLiteral("m4a");

// Absent on both sides, or present and equal ("" is not absent).
bool sameText(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }

bool sameEndPoint(const PublishingTargetPtr &a, const PublishingTargetPtr &b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || a->isEqual(b);
}

bool versionAtLeast(bool (Version::*check)() const)
{
    const std::shared_ptr<const Version> version = Utils::systemVersion();
    return !version || (version.get()->*check)();
}

struct PresetRow
{
    QStringList presets;
    const char *label;
    QSizeF size;
    bool needsYosemite;
};

const std::vector<PresetRow> &presetRows()
{
    static const std::vector<PresetRow> rows = {
        {{kExportPreset640x480}, "480p (640 x 480)", {640, 480}, false},
        {{kExportPreset960x540}, "540p (960 x 540)", {960, 540}, false},
        {{kExportPreset1280x720}, "720p (1280 x 720)", {1280, 720}, false},
        {{avf_AVAssetExportPreset3840x2160, avf_AVAssetExportPresetHEVC3840x2160},
         "4K (3840 x 2160)",
         {3840, 2160},
         true},
        {{kExportPreset1920x1080, avf_AVAssetExportPresetHEVC1920x1080}, "1080p (1920 x 1080)", {1920, 1080}, false},
        {{kExportPresetAppleM4VCellular}, "H.264 Cellular", {640, 480}, false},
        {{kExportPresetAppleM4ViPod}, "H.264 iPod", {640, 480}, false},
        {{kExportPresetAppleM4VWiFi}, "H.264 WiFi Suitable", {1280, 720}, false},
        {{kExportPresetAppleM4VAppleTV}, "H.264 WiFi AppleTV", {1280, 720}, false},
        {{kExportPresetAppleM4V480pSD}, "H.264 850 x 480", {640, 480}, false}, // the label's 850 is as shipped
        {{kExportPresetAppleM4V720pHD}, "H.264 1280 x 720 (720p Apple)", {1280, 720}, false},
        {{kExportPresetAppleM4V1080pHD}, "H.264 1920 x 1080 (1080p Apple)", {1920, 1080}, false},
    };
    return rows;
}

} // namespace

ExportOption::ExportOption() = default;
ExportOption::~ExportOption() = default;

// --- Writer options -------------------------------------------------------

ExportOptionPtr ExportOption::initWithSize(const QSizeF &size, const plat::MediaTime &frameDuration,
                                           const QString &avfCodec, const QString &scalingMode,
                                           const std::optional<QVariantMap> &additionalAVFOptions)
{
    auto option = std::make_shared<ExportOption>();
    option->m_size = size;
    option->m_fps = 0.0f;
    option->m_frameDuration = frameDuration;
    option->m_avfCodec = avfCodec;
    option->m_scalingMode = scalingMode;
    option->m_qualityOptions = additionalAVFOptions;
    option->m_videoExtension = kVideoExtensionMov;
    option->m_audioExtension = kAudioExtensionM4a;
    option->m_avExportSessionPreset = QString();
    option->m_outputFileType = plat::kFileTypeQuickTimeMovie;
    option->formatSpecificLabel();
    return option;
}

ExportOptionPtr ExportOption::initWithSize(const QSizeF &size, float fps, const QString &avfCodec,
                                           const QString &scalingMode,
                                           const std::optional<QVariantMap> &additionalAVFOptions)
{
    auto option = initWithSize(size, plat::MediaTime::invalid(), avfCodec, scalingMode, additionalAVFOptions);
    option->m_fps = fps;
    option->formatSpecificLabel();
    return option;
}

void ExportOption::formatSpecificLabel()
{
    const float rate = fps();
    const int wholeRate = std::isfinite(rate) ? static_cast<int>(rate) : 0;
    m_popUpDescription = plat::format(
        localized(QStringLiteral("Specific Export Description"), QStringLiteral("%d x %d, %dfps")),
        static_cast<int>(m_size.width()), static_cast<int>(m_size.height()), wholeRate);
}

ExportOptionPtr ExportOption::optionWithSize(const QSizeF &size, float fps, const QString &avfCodec,
                                             const QString &scalingMode, const QString &videoProfile,
                                             const std::optional<QVariantMap> &additionalAVFOptions)
{
    auto option = initWithSize(size, fps, avfCodec, scalingMode, additionalAVFOptions);
    option->m_videoProfileLevel = videoProfile;
    return option;
}

ExportOptionPtr ExportOption::optionWithSize(const QSizeF &size, const plat::MediaTime &frameDuration,
                                             const QString &avfCodec, const QString &scalingMode,
                                             const QString &videoProfile,
                                             const std::optional<QVariantMap> &additionalAVFOptions)
{
    auto option = initWithSize(size, frameDuration, avfCodec, scalingMode, additionalAVFOptions);
    option->m_videoProfileLevel = videoProfile;
    return option;
}

ExportOptionPtr ExportOption::absoluteOptionWithSize(const QSizeF &size, float fps, const QString &avfCodec,
                                                     double scale)
{
    const QSizeF scaled(size.width() * scale, size.height() * scale);
    auto option = initWithSize(scaled, fps, avfCodec, plat::kVideoScalingModeResizeAspect, std::nullopt);
    const int percentage = static_cast<int>(scale * 100.0);
    const QString label = scale > 1.0 ? localized(QStringLiteral("Absolute Export Description (retina)"),
                                                  QStringLiteral("Retina, %2d%% (%d x %d)"))
                                      : localized(QStringLiteral("Absolute Export Description"),
                                                  QStringLiteral("%2d%% (%d x %d)"));
    option->m_popUpDescription = plat::format(label, percentage, static_cast<int>(scaled.width()),
                                              static_cast<int>(scaled.height()));
    option->setIdentifier(plat::format("absolute-%2d%%", percentage));
    return option;
}

ExportOptionPtr ExportOption::constructSimpleJPEGAVAssetFormat(const QSizeF &size, float fps)
{
    return optionWithSize(size, fps, plat::kVideoCodecJPEG, plat::kVideoScalingModeResizeAspect, QString(),
                          QVariantMap {{QStringLiteral("kAWRParameterQuality"), 0.9}});
}

// --- Export-session options -----------------------------------------------

ExportOptionPtr ExportOption::initWithExportPreset(const QString &preset, const QString &avfCodec, int fps)
{
    auto option = std::make_shared<ExportOption>();
    option->m_avExportSessionPreset = preset;
    option->m_fps = static_cast<float>(fps);
    option->m_frameDuration = plat::MediaTime::invalid();
    option->m_videoExtension = kVideoExtensionM4v;
    option->m_audioExtension = kAudioExtensionM4a;
    option->m_outputFileType = plat::kFileTypeAppleM4V;
    option->m_scalingMode = plat::kVideoScalingModeResizeAspect;
    option->m_avfCodec = avfCodec;
    option->setIdentifier(preset);
    option->deriveFrameSizeFromExportSessionPresetName();
    static const QStringList moviePresets = {kExportPreset640x480,
                                             kExportPreset960x540,
                                             kExportPreset1280x720,
                                             kExportPreset1920x1080,
                                             avf_AVAssetExportPreset3840x2160,
                                             kExportPresetAppleProRes422LPCM};
    if (moviePresets.contains(preset)) {
        option->m_videoExtension = kVideoExtensionMov;
        option->m_outputFileType = plat::kFileTypeQuickTimeMovie;
    }
    return option;
}

ExportOptionPtr ExportOption::initWithExportPreset(const QString &preset, int fps)
{
    return initWithExportPreset(preset, plat::kVideoCodecH264, fps);
}

ExportOptionPtr ExportOption::optionWithExportSessionPresetName(const QString &preset, const QString &avfCodec, int fps)
{
    return initWithExportPreset(preset, avfCodec, fps);
}

ExportOptionPtr ExportOption::optionWithExportSessionPresetName(const QString &preset, int fps)
{
    return initWithExportPreset(preset, fps);
}

ExportOptionPtr ExportOption::optionAsPlaceholder()
{
    return optionWithExportSessionPresetName(kExportPresetPlaceholder, 30);
}

ExportOptionPtr ExportOption::optionAsPassthrough()
{
    auto option = std::make_shared<ExportOption>();
    option->m_avExportSessionPreset = kExportPresetPassthrough;
    return option;
}

ExportOptionPtr ExportOption::constructPassthroughForThisFormat() const
{
    auto option = optionAsPassthrough();
    option->m_size = m_size;
    option->m_videoExtension = m_videoExtension;
    option->m_audioExtension = m_audioExtension;
    option->m_outputFileType = m_outputFileType;
    option->setPublishingEndPoint(publishingEndPoint());
    return option;
}

void ExportOption::deriveFrameSizeFromExportSessionPresetName()
{
    m_size = QSizeF(1280, 720);
    if (m_avExportSessionPreset == kExportPresetPassthrough)
        plat::Exception::raise(kCantDeriveException,
                               "Cannot specify this as an export option yet - because we've no way to derive the "
                               "frame size. Consider special alternate constructor?");
    for (const PresetRow &row : presetRows()) {
        if (!row.presets.contains(m_avExportSessionPreset))
            continue;
        if (row.needsYosemite && !versionAtLeast(&Version::isYosemiteOrAbove))
            continue;
        m_size = row.size;
        m_popUpDescription = localized(QString::fromUtf8(row.label));
        return;
    }
}

// --- Queries ----------------------------------------------------------------

QString ExportOption::nameOfCodec(const QString &codec)
{
    QString name = QStringLiteral("Unknown Codec");
    if (codec == plat::kVideoCodecH264)
        name = QStringLiteral("H.264");
    else if (codec == plat::kVideoCodecJPEG)
        name = QStringLiteral("Motion JPEG");
    else if (codec == plat::kVideoCodecProRes422)
        name = QStringLiteral("ProRes 422");
    else if (codec == plat::kVideoCodecProRes4444)
        name = QStringLiteral("ProRes 4444");
    else if (codec == avf_AVVideoCodecHEVC && versionAtLeast(&Version::isHighSierraOrAbove))
        name = QStringLiteral("HEVC");
    return localized(name);
}

QString ExportOption::nameOfCodec() const { return nameOfCodec(m_avfCodec); }

ExportOptionPtr ExportOption::chooseOptionFrom(const std::vector<ExportOptionPtr> &options,
                                               const std::shared_ptr<const ExportOption> &target)
{
    const QString targetIdentifier = target ? target->identifier() : QString();
    const QString targetPreset = target ? target->m_avExportSessionPreset : QString();
    const double targetArea = target ? target->m_size.width() * target->m_size.height() : 0.0;
    ExportOptionPtr best;
    double bestDistance = 0.0;
    for (const ExportOptionPtr &option : options) {
        if (!option)
            continue;
        const QString identifier = option->identifier();
        if (!targetIdentifier.isNull() && !identifier.isNull() && identifier == targetIdentifier)
            return option;
        if (!option->m_avExportSessionPreset.isNull() && option->m_avExportSessionPreset == targetPreset
            && !targetPreset.isNull())
            return option;
        const double distance = std::fabs(option->m_size.width() * option->m_size.height() - targetArea);
        if (!best || distance < bestDistance) {
            best = option;
            bestDistance = distance;
        }
    }
    return best;
}

bool ExportOption::verifyIsSuitableForAVAssetWriterUsage(plat::ErrorPtr *error) const
{
    if (m_avfCodec.isEmpty()) {
        ErrorDomain::setError(error, "Codec hasn't been specified. Can't use %@ on an AVAssetWriter", description());
        return false;
    }
    if (hasUsableFrameDuration() || fps() > 0.0f)
        return true;
    ErrorDomain::setError(error, "FPS/frameDuration hasn't been specified. Can't use %@ on an AVAssetWriter",
                          description());
    return false;
}

namespace {

QString withPathExtension(QString path, const QString &extension)
{
    if (extension.isEmpty())
        return path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('.') + extension;
}

} // namespace

QString ExportOption::addVideoExtensionToPath(const QString &path) const
{
    return withPathExtension(path, m_videoExtension);
}

QString ExportOption::addAudioExtensionToPath(const QString &path) const
{
    return withPathExtension(path, m_audioExtension);
}

void ExportOption::cancelPublishing() const
{
    if (const PublishingTargetPtr endPoint = publishingEndPoint())
        endPoint->cancelPublishingOperation();
}

bool ExportOption::hasUsableFrameDuration() const
{
    return m_frameDuration.isNumeric() && m_frameDuration.seconds() > 0.0;
}

float ExportOption::frameDurationSeconds() const
{
    return hasUsableFrameDuration() ? static_cast<float>(m_frameDuration.seconds()) : 0.0f;
}

float ExportOption::fps() const
{
    if (hasUsableFrameDuration())
        return static_cast<float>(1.0 / m_frameDuration.seconds());
    return m_fps;
}

bool ExportOption::isPassthrough() const
{
    return isAVExportSession() && m_avExportSessionPreset == kExportPresetPassthrough;
}

bool ExportOption::isPlaceholder() const { return m_avExportSessionPreset == kExportPresetPlaceholder; }

std::uint64_t ExportOption::hashAffectingEncoding() const
{
    using namespace stable_hash;
    std::uint64_t h = ofString(m_avExportSessionPreset);
    h = fold(h, ofNumber(m_size.width()));
    h = fold(h, ofNumber(m_size.height()));
    h = fold(h, ofString(m_avfCodec));
    h = fold(h, ofString(m_scalingMode));
    h = fold(h, ofMap(m_qualityOptions));
    h = fold(h, ofString(m_outputFileType));
    h = fold(h, ofNumber(fps()));
    h = fold(h, ofNumber(frameDurationSeconds()));
    return h;
}

std::uint64_t ExportOption::hash() const
{
    using namespace stable_hash;
    const PublishingTargetPtr endPoint = publishingEndPoint();
    std::uint64_t h = ofString(m_avExportSessionPreset);
    h = fold(h, ofNumber(m_size.width()));
    h = fold(h, ofNumber(m_size.height()));
    h = fold(h, ofString(m_avfCodec));
    h = fold(h, ofString(m_videoExtension));
    h = fold(h, ofString(m_audioExtension));
    h = fold(h, ofString(identifier()));
    h = fold(h, ofString(m_scalingMode));
    h = fold(h, ofMap(m_qualityOptions));
    h = fold(h, ofString(m_outputFileType));
    h = fold(h, ofNumber(fps()));
    h = fold(h, ofNumber(frameDurationSeconds()));
    h = fold(h, endPoint ? endPoint->hash() : 0);
    h = fold(h, ofString(m_popUpDescription));
    h = fold(h, isPassthrough() ? 1 : 0);
    h = fold(h, ofString(m_videoProfileLevel));
    return h;
}

bool ExportOption::isEqual(const std::shared_ptr<const ExportOption> &other) const
{
    if (other.get() == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToOption(other);
}

bool ExportOption::isEqualToOption(const std::shared_ptr<const ExportOption> &other) const
{
    if (!other)
        return false;
    if (other.get() == this)
        return true;
    return sameText(m_avExportSessionPreset, other->m_avExportSessionPreset)
           && sameText(identifier(), other->identifier()) && m_size.width() == other->m_size.width()
           && m_size.height() == other->m_size.height() && sameText(m_avfCodec, other->m_avfCodec)
           && sameText(m_videoExtension, other->m_videoExtension) && sameText(m_audioExtension, other->m_audioExtension)
           && sameText(m_scalingMode, other->m_scalingMode) && m_qualityOptions == other->m_qualityOptions
           && sameText(m_outputFileType, other->m_outputFileType) && fps() == other->fps()
           && m_frameDuration == other->m_frameDuration
           && sameEndPoint(publishingEndPoint(), other->publishingEndPoint())
           && sameText(m_popUpDescription, other->m_popUpDescription) && isPassthrough() == other->isPassthrough()
           && sameText(m_videoProfileLevel, other->m_videoProfileLevel);
}

QString ExportOption::description() const
{
    return isAVExportSession() ? exportSessionDescription() : avfAssetWriterDescription();
}

QString ExportOption::exportSessionDescription() const
{
    return plat::format("<%@: self.avExportSessionPreset=%@, self.size.width=%f, self.size.height=%f, "
                        "self.videoExtension=%@, self.audioExtension=%@, self.avExportSessionOutputFileType=%@>",
                        kArchiveClassName, m_avExportSessionPreset, m_size.width(), m_size.height(), m_videoExtension,
                        m_audioExtension, m_outputFileType);
}

QString ExportOption::avfAssetWriterDescription() const
{
    return plat::format("<%@: self.avfCodec=%@, self.scalingMode=%@, self.fps=%f, self.size.width=%f, "
                        "self.size.height=%f>",
                        kArchiveClassName, m_avfCodec, m_scalingMode, static_cast<double>(fps()), m_size.width(),
                        m_size.height());
}

ExportOptionPtr ExportOption::copy() const
{
    auto option = std::make_shared<ExportOption>();
    option->m_avExportSessionPreset = m_avExportSessionPreset;
    option->m_size = m_size;
    option->m_avfCodec = m_avfCodec;
    option->m_videoExtension = m_videoExtension;
    option->m_audioExtension = m_audioExtension;
    option->setIdentifier(identifier());
    option->m_scalingMode = m_scalingMode;
    option->m_qualityOptions = m_qualityOptions;
    option->m_outputFileType = m_outputFileType;
    option->m_fps = m_fps;
    option->m_frameDuration = m_frameDuration;
    option->setPublishingEndPoint(publishingEndPoint()); // an end point's copy is the same end point
    option->m_popUpDescription = m_popUpDescription;
    option->m_videoProfileLevel = m_videoProfileLevel;
    return option;
}

QString ExportOption::identifier() const
{
    std::lock_guard lock(m_atomicLock);
    return m_identifier;
}

void ExportOption::setIdentifier(const QString &identifier)
{
    std::lock_guard lock(m_atomicLock);
    m_identifier = identifier;
}

PublishingTargetPtr ExportOption::publishingEndPoint() const
{
    std::lock_guard lock(m_atomicLock);
    return m_publishingEndPoint;
}

void ExportOption::setPublishingEndPoint(const PublishingTargetPtr &endPoint)
{
    PublishingTargetPtr previous;
    std::lock_guard lock(m_atomicLock);
    previous.swap(m_publishingEndPoint); // released after the lock, in case it was the last reference
    m_publishingEndPoint = endPoint;
}

// --- Archive -----------------------------------------------------------------

void ExportOption::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_avExportSessionPreset, kPresetKey);
    coder.encodeDouble(m_size.width(), kWidthKey);
    coder.encodeDouble(m_size.height(), kHeightKey);
    coder.encodeString(m_avfCodec, kCodecKey);
    coder.encodeString(m_videoExtension, kVideoExtensionKey);
    coder.encodeString(m_audioExtension, kAudioExtensionKey);
    coder.encodeString(m_scalingMode, kScalingModeKey);
    coder.encodeVariant(m_qualityOptions ? QVariant(*m_qualityOptions) : QVariant(), kQualityOptionsKey);
    coder.encodeString(m_outputFileType, kFileTypeKey);
    coder.encodeFloat(fps(), kFpsKey);
    coder.encodeString(m_popUpDescription, kLabelKey);
    coder.encodeBool(isPassthrough(), kPassthroughKey);
    coder.encodeString(m_videoProfileLevel, kProfileKey);
    coder.encodeObject(publishingEndPoint(), kEndPointKey);
    coder.encodeString(identifier(), kIdentifierKey);
    plat::encodeMediaTime(coder, m_frameDuration, kFrameDurationKey);
}

bool ExportOption::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_avExportSessionPreset = coder.decodeString(kPresetKey);
    m_size = QSizeF(coder.decodeDouble(kWidthKey), coder.decodeDouble(kHeightKey));
    m_avfCodec = coder.decodeString(kCodecKey);
    m_videoExtension = coder.decodeString(kVideoExtensionKey);
    m_audioExtension = coder.decodeString(kAudioExtensionKey);
    m_scalingMode = coder.decodeString(kScalingModeKey);
    const QVariant quality = coder.decodeVariant(kQualityOptionsKey);
    if (quality.isNull())
        m_qualityOptions.reset();
    else if (quality.metaType() == QMetaType::fromType<QVariantMap>())
        m_qualityOptions = quality.toMap();
    else
        coder.failWithError(plat::Error::make(
            plat::kPlatformErrorDomain, 0, QStringLiteral("The export option's quality options are not a dictionary")));
    m_outputFileType = coder.decodeString(kFileTypeKey);
    m_fps = coder.decodeFloat(kFpsKey);
    m_popUpDescription = coder.decodeString(kLabelKey);
    coder.decodeBool(kPassthroughKey); // always derived from the preset
    m_videoProfileLevel = coder.decodeString(kProfileKey);
    const QVariant endPoint = coder.decodeObjectOfClasses(kEndPointKey, {PublishingTarget::kArchiveClassName});
    setPublishingEndPoint(plat::objectFromVariant<PublishingTarget>(endPoint));
    if (!endPoint.isNull() && !publishingEndPoint())
        coder.failWithError(plat::Error::make(plat::kPlatformErrorDomain, 0,
                                              QStringLiteral("The export option's end point is not an end point")));
    setIdentifier(coder.decodeString(kIdentifierKey));
    m_frameDuration = plat::decodeMediaTime(coder, kFrameDurationKey);
    return !coder.error();
}
