#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Geometry/TimeTolerance.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/UI/ImageQLXZephro.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QHash>

#include <cmath>
#include <cstring>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString kAssetVolumeKey = QStringLiteral("volume");
const QString kAssetVolumeWithoutNotificationKey = QStringLiteral("volumeWithoutNotification");
const QString AudioVisualSegment::kClassName = QStringLiteral("AudioVisualSegment");

namespace audio_visual_segment_detail {

[[maybe_unused]] const bool kAudioVisualSegmentRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<AudioVisualSegment>(QStringLiteral("AudioVisualSegment"),
                                                                           QStringLiteral("AssetSegment"));

MediaTime frameDurationOf(const plat::MediaAssetTrack &track)
{
    const double fps = track.nominalFrameRate();
    if (!(fps > 0))
        return MediaTime::invalid();
    const std::int32_t scale = track.naturalTimeScale() > 0 ? track.naturalTimeScale() : 600;
    return MediaTime::makeWithSeconds(1.0 / fps, scale);
}

} // namespace audio_visual_segment_detail

using namespace audio_visual_segment_detail;

AudioVisualSegment::AudioVisualSegment() = default;
AudioVisualSegment::~AudioVisualSegment() = default;

void AudioVisualSegment::initWithAsset(const std::shared_ptr<Asset> &asset, const MediaTimeRange &source,
                                       const MediaTimeRange &target)
{
    AssetSegment::initWithAsset(asset, source, target);
    upgradeObjectProperties();
}

void AudioVisualSegment::initWithTimeRange(const MediaTimeRange &range)
{
    AssetSegment::initWithTimeRange(range);
    volumeEffect();
    observeVolumeRamp();
}

bool AudioVisualSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!AssetSegment::initWithCoder(coder))
        return false;
    observeVolumeRamp();
    return true;
}

void AudioVisualSegment::observeVolumeRamp()
{
    // The segment announces "volumeEffect" whenever the effect or its ramp
    // changes (on the main queue); the audio hears of it as a redraw.
    m_volumeRampToken = observe(kSegmentVolumeEffect, {}, [](const plat::KeyValueChange &) {
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawAudioVolumeChangedIncludingDurations));
    });
}

std::shared_ptr<BasicEffect> AudioVisualSegment::volumeEffect()
{
    return getOrCreateEffectNamed<BasicEffect>(kEffectNameVolume, kEffectTypeVolume,
                                               Keyframe::doubleKeyframe(1.0, 0.0));
}

void AudioVisualSegment::setVolumeEffect(const std::shared_ptr<BasicEffect> &effect)
{
    replaceEffect(kEffectNameVolume, effect);
}

double AudioVisualSegment::volumeEffectInDuration()
{
    const auto ramp = volumeEffect()->ramp();
    return ramp ? ramp->inDuration() : 0.0;
}

double AudioVisualSegment::volumeEffectOutDuration()
{
    const auto ramp = volumeEffect()->ramp();
    return ramp ? ramp->outDuration() : 0.0;
}

void AudioVisualSegment::setVolumeEffectInDuration(double wanted)
{
    const auto ramp = volumeEffect()->ramp();
    if (!ramp)
        return;
    const double length = durationInSeconds();
    const plat::ChangeScope change(*this, QStringLiteral("volumeEffectOutDuration"));
    const double in = std::isnan(wanted) ? length : std::min(wanted, length);
    const double left = length - in;
    const double out = std::isnan(left) ? ramp->outDuration() : std::min(ramp->outDuration(), left);
    ramp->setInDuration(in);
    ramp->setOutDuration(out);
}

void AudioVisualSegment::setVolumeEffectOutDuration(double wanted)
{
    const auto ramp = volumeEffect()->ramp();
    if (!ramp)
        return;
    const double length = durationInSeconds();
    const plat::ChangeScope change(*this, QStringLiteral("volumeEffectInDuration"));
    const double out = std::isnan(wanted) ? length : std::min(wanted, length);
    const double left = length - out;
    const double in = std::isnan(left) ? ramp->inDuration() : std::min(ramp->inDuration(), left);
    ramp->setInDuration(in);
    ramp->setOutDuration(out);
}

std::vector<std::shared_ptr<BasicEffect>> AudioVisualSegment::audioEffects() const
{
    // Compared by value: a decoded effect carries an equal, separate text.
    std::vector<std::shared_ptr<BasicEffect>> audio;
    for (const auto &effect : effects()) {
        if (effect && effect->type() == kEffectTypeVolume)
            audio.push_back(effect);
    }
    return audio;
}

AudioVisualSegment::Tracks AudioVisualSegment::combinedArrayOfTracks(const Tracks &videoTracks,
                                                                     const Tracks &audioTracks)
{
    Tracks all = audioTracks;
    all.insert(all.end(), videoTracks.begin(), videoTracks.end());
    return all;
}

AudioVisualSegment::Tracks AudioVisualSegment::videoAVAssetTracks() const
{
    std::lock_guard lock(m_trackMutex);
    return m_videoTracks;
}

AudioVisualSegment::Tracks AudioVisualSegment::audioAVAssetTracks() const
{
    std::lock_guard lock(m_trackMutex);
    return m_audioTracks;
}

void AudioVisualSegment::setVideoAVAssetTracks(const Tracks &tracks)
{
    {
        std::lock_guard lock(m_trackMutex);
        m_videoTracks = tracks;
    }
    noteContentChanged();
}

void AudioVisualSegment::setAudioAVAssetTracks(const Tracks &tracks)
{
    {
        std::lock_guard lock(m_trackMutex);
        m_audioTracks = tracks;
    }
    noteContentChanged();
}

AudioVisualSegment::Tracks AudioVisualSegment::allAVAssetTracks() const
{
    return combinedArrayOfTracks(videoAVAssetTracks(), audioAVAssetTracks());
}

AudioVisualSegment::Tracks AudioVisualSegment::avAssetTracksInTopDownVisualOrder() const
{
    const std::shared_ptr<Asset> current = asset();
    if (!current)
        return {};
    Tracks ordered = current->videoTracks();
    const Tracks audio = current->audioTracks();
    ordered.insert(ordered.end(), audio.begin(), audio.end());
    return ordered;
}

plat::MediaAssetTrackPtr AudioVisualSegment::videoTrackForStillImageFrame() const
{
    const std::shared_ptr<Asset> current = asset();
    plat::MediaAssetTrackPtr best;
    double bestArea = -1.0;
    for (const plat::MediaAssetTrackPtr &track : current ? current->videoTracks() : Tracks()) {
        const double area = track->naturalSize().width() * track->naturalSize().height();
        if (area > bestArea) {
            best = track;
            bestArea = area;
        }
    }
    return best;
}

MediaTime AudioVisualSegment::minimumFrameDurationAcrossVideoTracks() const
{
    const std::shared_ptr<Asset> current = asset();
    MediaTime smallest = MediaTime::invalid();
    for (const plat::MediaAssetTrackPtr &track : current ? current->videoTracks() : Tracks()) {
        const MediaTime frame = frameDurationOf(*track);
        if (frame.isValid() && (!smallest.isValid() || frame.compare(smallest) < 0))
            smallest = frame;
    }
    return smallest;
}

void AudioVisualSegment::deriveSourceColorSpaceProfile()
{
    const plat::MediaAssetTrackPtr track = videoTrackForStillImageFrame();
    if (!track)
        return;
    static const QHash<QString, QString> profileForPrimaries = {
        {plat::kVideoColor_ITU_R_709_2, QStringLiteral("HDTV")},
        {plat::kVideoColorPrimaries_SMPTE_C, QStringLiteral("SMPTE-C")},
        {plat::kVideoColorPrimaries_EBU_3213, QStringLiteral("EBU3213_PAL")},
    };
    for (const plat::FormatDescriptionPtr &format : track->formatDescriptions()) {
        const QString primaries = format->extensions().value(plat::kVideoColorPrimariesKey).toString();
        QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "Color Information for %@ = %@",
                     description(), primaries);
        if (const QString profile = profileForPrimaries.value(primaries); !profile.isEmpty()) {
            plat::ErrorPtr error;
            if (const ColourSpacePtr space = ColourCorrection::colorSpaceforICCColourSyncProfile(profile, &error))
                setColorSpace(space);
            else
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot load the colour profile %@: %@", profile, error);
        }
        if (colorSpace())
            break;
    }
    if (!colorSpace()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Can't figure out colour space for segment %@ - reverting to generic RGB", description());
        setColorSpace(ColourSpace::colourSpaceWithProfile(ColourProfile::createSRGB()));
    }
}

QImage AudioVisualSegment::createCGImageRefFromAVSegmentForTargetTime(const MediaTime &time,
                                                                      plat::ErrorPtr *error) const
{
    if (!time.isValid())
        return {};
    const MediaTime sourceTime = convertTimeFromTargetToSource(time);
    const plat::MediaAssetTrackPtr track = videoTrackForStillImageFrame();
    const std::shared_ptr<Asset> current = asset();
    if (!track || !current) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Cannot create still image from %@ at source time %@ because the segment has no video tracks",
               readableUID(), StringCMTimeAdditions::niceStringForCMTime(sourceTime));
        return {};
    }
    MediaTimeRange trackRange = current->timeRangeForTrack(track);
    // Some containers tell no stream duration: the track then spans the file.
    if (!trackRange.isValid() && current->assetDuration().isNumeric())
        trackRange = MediaTimeRange(MediaTime::zero(), current->assetDuration());
    const MediaTime clamped = CMTimeClampToRangeWithoutProducingInvalid(sourceTime, trackRange);
    const plat::CompositionPtr composition = ZephroGeometryUtils::avCompositionForSingleTrack(current->avasset(), track,
                                                                                              trackRange, error);
    if (!composition) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Cannot create still image from %@ at source time %@, could not create a single track composition of %@",
               readableUID(), StringCMTimeAdditions::niceStringForCMTime(sourceTime),
               QString::number(track->trackID()));
        return {};
    }
    QImage image = Asset::imageFromPixelBuffer(composition->copyImageAtTime(clamped, error));
    // The end of a track shows no frame of its own: take the one just before.
    if (image.isNull() && clamped == trackRange.end())
        image = Asset::imageFromPixelBuffer(composition->copyImageAtTime(clamped - MediaTime::make(1, 100), error));
    return image;
}

QImage AudioVisualSegment::thumbnailImage()
{
    {
        std::lock_guard lock(m_trackMutex);
        if (!m_transientThumbImage.isNull())
            return m_transientThumbImage;
    }
    if (videoTrackForStillImageFrame() && !m_thumbnailRequested.exchange(true)) {
        const std::weak_ptr<BasicSegment> weakSelf = weak_from_this();
        const MediaTime at = start();
        const unsigned generation = m_thumbnailGeneration.load();
        plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background)->async([weakSelf, at, generation] {
            const auto self = std::dynamic_pointer_cast<AudioVisualSegment>(weakSelf.lock());
            if (!self)
                return;
            plat::ErrorPtr error;
            const QImage frame = self->createCGImageRefFromAVSegmentForTargetTime(at, &error);
            if (error || frame.isNull()) {
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to thumbnail for %@, error %@", self->description(),
                       error ? error->localizedDescription() : QStringLiteral("no picture"));
                return;
            }
            const QImage small = ImageQLXZephro::drawImageIntoSmallerThumb(frame);
            Serializer::asyncOnMain([weakSelf, small, generation] {
                const auto segment = std::dynamic_pointer_cast<AudioVisualSegment>(weakSelf.lock());
                if (!segment || segment->m_thumbnailGeneration.load() != generation)
                    return; // made of an asset the segment no longer shows
                const plat::ChangeScope change(*segment, kSegmentThumbnailImage);
                std::lock_guard lock(segment->m_trackMutex);
                segment->m_transientThumbImage = small;
            });
        });
    }
    std::lock_guard lock(m_trackMutex);
    return m_transientThumbImage;
}

void AudioVisualSegment::setAsset(const std::shared_ptr<Asset> &asset)
{
    const bool changed = asset != this->asset();
    AssetSegment::setAsset(asset);
    if (changed)
        forgetThumbnail();
}

bool AudioVisualSegment::replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error)
{
    const bool changed = asset != this->asset();
    const bool replaced = AssetSegment::replaceAssetReference(asset, error);
    if (changed)
        forgetThumbnail();
    return replaced;
}

void AudioVisualSegment::forgetThumbnail()
{
    ++m_thumbnailGeneration;
    {
        const plat::ChangeScope change(*this, kSegmentThumbnailImage);
        std::lock_guard lock(m_trackMutex);
        m_transientThumbImage = QImage();
    }
    m_thumbnailRequested = false;
}

std::vector<std::shared_ptr<BasicSegment>> AudioVisualSegment::splitIntoParts()
{
    const Tracks video = videoAVAssetTracks();
    const Tracks audio = audioAVAssetTracks();
    if (video.size() + audio.size() == 1)
        return {shared_from_this()};
    const std::shared_ptr<Asset> current = asset();
    const GroupSegment::TimeMapping mapping {sourceTimeRange(), targetTimeRange()};
    std::vector<std::shared_ptr<BasicSegment>> parts;
    const auto createIndependentTracks = [&](const Tracks &tracks, bool areAudio) {
        for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
            const plat::MediaAssetTrackPtr &track = *it;
            const GroupSegment::TimeMapping clamped = GroupSegment::clampTimeMapping(
                mapping, current ? current->timeRangeForTrack(track) : MediaTimeRange());
            std::shared_ptr<MultipleTrackSegment> part;
            try {
                part = MultipleTrackSegment::makeForAsset(current);
                if (areAudio)
                    part->initWithAsset(current, nullptr, {track}, clamped.source, clamped.target);
                else
                    part->initWithAsset(current, track, {}, clamped.source, clamped.target);
            } catch (const plat::Exception &exception) {
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot make a segment of %@ for track %@: %@", description(),
                       QString::number(track->trackID()), exception.reason());
                continue;
            }
            part->copySegmentPropertiesForSplitIntoPartsFrom(*this);
            part->setZOrderWithNoValidation(zOrder());
            parts.push_back(part);
        }
    };
    createIndependentTracks(audio, true);
    createIndependentTracks(video, false);
    return parts;
}

std::shared_ptr<BasicSegment> AudioVisualSegment::splitAtTargetTime(const MediaTime &time, const MediaTime &spacing,
                                                                    plat::ErrorPtr *error)
{
    volumeEffect();
    return AssetSegment::splitAtTargetTime(time, spacing, error);
}

float AudioVisualSegment::volume() const { return getFloatProperty(kAssetVolumeKey); }

void AudioVisualSegment::setVolume(float newVolume)
{
    if (hasProperty(kAssetVolumeKey) && volume() == newVolume)
        return;
    const plat::ChangeScope change(*this, kAssetVolumeKey);
    setProperty(kAssetVolumeKey, newVolume);
}

void AudioVisualSegment::setVolumeWithoutNotification(float newVolume) { setProperty(kAssetVolumeKey, newVolume); }

double AudioVisualSegment::nonLinearVolume() const { return std::sqrt(double(volume())); }

void AudioVisualSegment::setNonLinearVolume(double x)
{
    if (std::isnan(x))
        x = 1.0;
    x = std::clamp(x, 0.0, 1.0);
    const float gain = static_cast<float>(kMaximumNonLinearVolume * (1.0 - std::cbrt(1.0 - x)));
    if (gain != volume())
        setVolume(gain);
}

bool AudioVisualSegment::resolveAssetReferences(plat::ErrorPtr *error)
{
    const Tracks previous = allAVAssetTracks();
    const std::shared_ptr<Asset> current = asset();
    // References of the tracks chosen in the previous file, audio first.
    QVariantList references;
    for (const plat::MediaAssetTrackPtr &track : previous)
        references.append(Asset::createTrackReferenceFrom(track));
    if (!AssetSegment::resolveAssetReferences(error))
        return false;
    resetValidSourceRange();
    const MediaTimeRange source = sourceTimeRange();
    const auto usable = [](const MediaTimeRange &range) {
        return range.start().isNumeric() && range.duration().isNumeric();
    };
    if (!usable(source)) {
        const MediaTimeRange derived = validSourceTimeRangeOfSegment();
        if (!usable(derived)) {
            ErrorDomain::setError(error,
                                  "Unable to derive the correct source time range for %@, this segment/underlying "
                                  "asset cannot be used",
                                  description());
            return false;
        }
        setSourceTimeRange(derived);
    }
    if (previous.empty())
        return true;
    // The tracks of the new file that the references name. Tracks of the old
    // file are never kept: a reference the new file lacks leaves its kind
    // without that track, and is reported.
    Tracks video;
    Tracks audio;
    QStringList missing;
    for (const QVariant &reference : references) {
        const QVariantMap map = reference.toMap();
        const plat::MediaAssetTrackPtr track = current ? current->resolveAssetTrackReference(map) : nullptr;
        if (track && track->isVideo())
            video.push_back(track);
        else if (track && track->isAudio())
            audio.push_back(track);
        else
            missing.append(map.value(Asset::kTrackReferenceNameKey).toString().isEmpty()
                               ? QStringLiteral("#") + map.value(Asset::kTrackReferenceTrackIDKey).toString()
                               : map.value(Asset::kTrackReferenceNameKey).toString());
    }
    setVideoAVAssetTracks(video);
    setAudioAVAssetTracks(audio);
    resetValidSourceRange();
    if (!missing.isEmpty()) {
        ErrorDomain::setError(error, "Cannot find the tracks %@ of %@ in %@", missing.join(QStringLiteral(", ")),
                              description(), current ? current->description() : QStringLiteral("(null)"));
        return false;
    }
    return true;
}

void AudioVisualSegment::upgradeObjectProperties()
{
    const std::shared_ptr<Asset> current = asset();
    if (!current)
        return;
    {
        std::lock_guard lock(m_trackMutex);
        if (!m_videoTracks.empty() || !m_audioTracks.empty())
            return;
        m_videoTracks = current->videoTracks();
        m_audioTracks = current->audioTracks();
        m_validSourceRange = MediaTimeRange::invalid();
    }
    noteContentChanged();
}

void AudioVisualSegment::resetValidSourceRange()
{
    std::lock_guard lock(m_trackMutex);
    m_validSourceRange = MediaTimeRange::invalid();
}

MediaTimeRange AudioVisualSegment::validSourceTimeRangeOfSegment() const
{
    {
        std::lock_guard lock(m_trackMutex);
        if (m_validSourceRange.isValid())
            return m_validSourceRange;
    }
    const std::shared_ptr<Asset> current = asset();
    const Tracks tracks = allAVAssetTracks();
    MediaTimeRange range = tracks.empty() || !current ? assetRangeOf(current) : current->timeRangeForTracks(tracks);
    std::lock_guard lock(m_trackMutex);
    m_validSourceRange = range;
    return range;
}

MediaTime AudioVisualSegment::latestStartTimeOfAnyTrack() const
{
    const Tracks video = videoAVAssetTracks();
    if (video.empty())
        return AssetSegment::latestStartTimeOfAnyTrack();
    MediaTime latest = MediaTime::zero();
    for (const plat::MediaAssetTrackPtr &track : video) {
        const MediaTimeRange range = track->timeRange();
        if (!range.isValid() || range.isEmpty() || !range.start().isNumeric())
            continue;
        const MediaTime inTarget = convertTimeFromSourceToTarget(range.start());
        if (inTarget.isValid() && inTarget.compare(latest) > 0)
            latest = inTarget;
    }
    return latest;
}

MediaTime AudioVisualSegment::earliestEndTimeOfAnyTrack() const
{
    const Tracks all = allAVAssetTracks();
    const std::shared_ptr<Asset> current = asset();
    if (all.empty() || !current)
        return AssetSegment::earliestEndTimeOfAnyTrack();
    MediaTime earliest = MediaTime::positiveInfinity();
    for (const plat::MediaAssetTrackPtr &track : all) {
        const MediaTime end = convertTimeRangeFromSourceToTarget(current->timeRangeForTrack(track)).end();
        if (end.isValid() && end.compare(earliest) < 0)
            earliest = end;
    }
    return earliest;
}

QSizeF AudioVisualSegment::naturalSize() const
{
    const std::shared_ptr<Asset> current = asset();
    double width = 0;
    double height = 0;
    for (const plat::MediaAssetTrackPtr &track : current ? current->tracks() : Tracks()) {
        width = std::max(width, track->naturalSize().width());
        height = std::max(height, track->naturalSize().height());
    }
    return QSizeF(width, height);
}

std::shared_ptr<ZephroSize> AudioVisualSegment::defaultSizeForSegment()
{
    return ZephroSize::sizeWithPixels(naturalSize(), 1.0);
}

bool AudioVisualSegment::hasVisualRepresentation() const { return containsVideo(); }

QVariantMap AudioVisualSegment::projectIndependentDefaults()
{
    QVariantMap defaults = AssetSegment::projectIndependentDefaults();
    defaults.insert(kAssetVolumeWithoutNotificationKey, 1.0);
    defaults.insert(kAssetVolumeKey, 1.0);
    return defaults;
}

QStringList AudioVisualSegment::observablePropertiesAffectingVisualization() const
{
    return AssetSegment::observablePropertiesAffectingVisualization() << kAssetVolumeKey;
}

QStringList AudioVisualSegment::effectPropertyNames() const
{
    return AssetSegment::effectPropertyNames() << kSegmentVolumeEffect;
}

quint64 AudioVisualSegment::complexHash() const
{
    const float gain = volume();
    quint32 bits = 0;
    std::memcpy(&bits, &gain, sizeof bits);
    return AssetSegment::complexHash() * 31 + bits;
}

std::shared_ptr<BasicSegment> AudioVisualSegment::copySegment() const
{
    const auto copy = AssetSegment::copySegment();
    if (const auto audioVisual = std::dynamic_pointer_cast<AudioVisualSegment>(copy)) {
        audioVisual->setVideoAVAssetTracks(videoAVAssetTracks());
        audioVisual->setAudioAVAssetTracks(audioAVAssetTracks());
        audioVisual->resetValidSourceRange();
        audioVisual->observeVolumeRamp();
    }
    return copy;
}

QVariant AudioVisualSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kAssetVolumeKey)
        return volume();
    const bool in = key == QLatin1String("volumeEffectInDuration");
    if (in || key == QLatin1String("volumeEffectOutDuration")) {
        const auto effect = effectHavingName(kEffectNameVolume);
        const auto ramp = effect ? effect->ramp() : nullptr;
        if (!ramp)
            return 1.0; // what the volume effect starts with
        return in ? ramp->inDuration() : ramp->outDuration();
    }
    return AssetSegment::valueForKey(key, error);
}

bool AudioVisualSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kAssetVolumeKey) {
        setVolume(value.toFloat());
        return true;
    }
    const bool in = key == QLatin1String("volumeEffectInDuration");
    if (in || key == QLatin1String("volumeEffectOutDuration")) {
        const plat::ChangeScope change(*this, key);
        if (in)
            setVolumeEffectInDuration(value.toDouble());
        else
            setVolumeEffectOutDuration(value.toDouble());
        return true;
    }
    return AssetSegment::setValueForKey(value, key, error);
}

void AudioVisualSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kAssetVolumeKey)
        setVolume(value.toFloat());
    else if (key == kAssetVolumeWithoutNotificationKey)
        setVolumeWithoutNotification(value.toFloat());
    else
        AssetSegment::applyDefaultValue(key, value);
}
