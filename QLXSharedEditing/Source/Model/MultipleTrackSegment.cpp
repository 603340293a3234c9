#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cmath>
#include <mutex>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString MultipleTrackSegment::kClassName = QStringLiteral("MultipleTrackSegment");
const QString MultipleTrackSegment::kVideoTrackReferenceKey = QStringLiteral("self.videoTrackReference");
const QString MultipleTrackSegment::kAudioTrackReferencesKey = QStringLiteral("self.audioTrackReferences");
const QString TrackSegment::kClassName = QStringLiteral("TrackSegment");
const QString TrackSegment::kTrackNameKey = QStringLiteral("kTrackNameKey");

namespace multiple_track_segment_detail {

[[maybe_unused]] const bool kMultipleTrackSegmentRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<MultipleTrackSegment>(QStringLiteral("MultipleTrackSegment"),
                                                                             QStringLiteral("AudioVisualSegment"));
[[maybe_unused]] const bool kTrackSegmentRegistered = plat::ArchiveClassRegistry::shared().registerClass<TrackSegment>(
    QStringLiteral("TrackSegment"), QStringLiteral("AssetSegment"));

std::mutex gMakerMutex;
MultipleTrackSegment::Maker &screencastMaker()
{
    static MultipleTrackSegment::Maker maker;
    return maker;
}

QString className() { return QStringLiteral("MultipleTrackSegment"); }

} // namespace multiple_track_segment_detail

using namespace multiple_track_segment_detail;

// --- Factories ------------------------------------------------------------------------

void MultipleTrackSegment::setScreencastSegmentMaker(Maker maker)
{
    std::lock_guard lock(gMakerMutex);
    screencastMaker() = std::move(maker);
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::makeForAsset(const std::shared_ptr<Asset> &asset)
{
    Maker maker;
    {
        std::lock_guard lock(gMakerMutex);
        maker = screencastMaker();
    }
    if (maker && std::dynamic_pointer_cast<ScreencastAsset>(asset))
        return maker();
    return std::make_shared<MultipleTrackSegment>();
}

MultipleTrackSegment::Tracks MultipleTrackSegment::selectVideoAndAudioFromAsset(const std::shared_ptr<Asset> &asset,
                                                                                plat::MediaAssetTrackPtr *videoTrack,
                                                                                Tracks *audioTracks)
{
    if (!videoTrack || !audioTracks)
        plat::Exception::raise(QStringLiteral("BadCall"), "Must supply video and audio track(s) ptrs");
    *audioTracks = asset ? asset->audioTracks() : Tracks();
    const Tracks video = asset ? asset->videoTracks() : Tracks();
    *videoTrack = video.empty() ? nullptr : video.front();
    Tracks all = *audioTracks;
    if (*videoTrack)
        all.push_back(*videoTrack);
    return all;
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAsset(const std::shared_ptr<Asset> &asset,
                                                                             const plat::MediaAssetTrackPtr &videoTrack,
                                                                             const Tracks &audioTracks,
                                                                             const MediaTime &targetStart)
{
    if (!videoTrack && audioTracks.empty())
        plat::Exception::raise(className(), "No video track and audio track names specified");
    Tracks all = audioTracks;
    if (videoTrack)
        all.push_back(videoTrack);
    const MediaTimeRange source = asset ? asset->timeRangeForTracks(all) : MediaTimeRange::invalid();
    auto segment = makeForAsset(asset);
    segment->initWithAsset(asset, videoTrack, audioTracks, source, MediaTimeRange(targetStart, source.duration()));
    return segment;
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAssetTrackNames(
    const std::shared_ptr<Asset> &asset, const QStringList &trackNames)
{
    if (trackNames.isEmpty())
        plat::Exception::raise(className(), "No track names specified");
    const Tracks video = asset ? asset->videoTracksMatchingNames(trackNames) : Tracks();
    const Tracks audio = asset ? asset->audioTracksMatchingNames(trackNames) : Tracks();
    if (video.size() > 1)
        plat::Exception::raise(QStringLiteral("TooManyVideoTracks"),
                               plat::format("Trying to add more than one video track to a multi-segment. Used names "
                                            "%@. More than one of these is a video track. Can only have one vid track.",
                                            trackNames.join(QStringLiteral(", "))));
    const plat::MediaAssetTrackPtr videoTrack = video.empty() ? nullptr : video.front();
    Tracks all = audio;
    if (videoTrack)
        all.push_back(videoTrack);
    const MediaTimeRange range = asset ? asset->timeRangeForTracks(all) : MediaTimeRange::invalid();
    auto segment = makeForAsset(asset);
    segment->initWithAsset(asset, videoTrack, audio, range, range);
    return segment;
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAssetSingleTrack(
    const std::shared_ptr<Asset> &asset, const plat::MediaAssetTrackPtr &track)
{
    if (!track || (!track->isVideo() && !track->isAudio()))
        plat::Exception::raise(
            QStringLiteral("CantDo"),
            plat::format(
                "Cannot create MultipleTrackSegment with %@, can't handle the type '%@'",
                track ? QString::number(track->trackID()) : QStringLiteral("(null)"),
                track ? Asset::createTrackReferenceFrom(track).value(Asset::kTrackReferenceMediaTypeKey).toString()
                      : QString()));
    const MediaTimeRange range = asset ? asset->timeRangeForTrack(track) : MediaTimeRange::invalid();
    auto segment = makeForAsset(asset);
    if (track->isVideo())
        segment->initWithAsset(asset, track, {}, range, range);
    else
        segment->initWithAsset(asset, nullptr, {track}, range, range);
    return segment;
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAssetTrackName(
    const std::shared_ptr<Asset> &asset, const QString &trackName)
{
    const plat::MediaAssetTrackPtr track = asset ? asset->trackWithQLXTrackName(trackName) : nullptr;
    if (!track)
        plat::Exception::raise(QStringLiteral("NoTrack"),
                               plat::format("Cannot create segment referencing track %@, no track exists with this "
                                            "name in %@",
                                            trackName, asset ? asset->description() : QStringLiteral("(null)")));
    return segmentWithAssetSingleTrack(asset, track);
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAsset(const std::shared_ptr<Asset> &asset)
{
    plat::MediaAssetTrackPtr video;
    Tracks audio;
    const Tracks all = selectVideoAndAudioFromAsset(asset, &video, &audio);
    const MediaTimeRange range = asset ? asset->timeRangeForTracks(all) : MediaTimeRange::invalid();
    return segmentWithAsset(asset, range, range);
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAsset(const std::shared_ptr<Asset> &asset,
                                                                             const MediaTimeRange &source,
                                                                             const MediaTimeRange &target)
{
    auto segment = makeForAsset(asset);
    segment->initWithAsset(asset, source, target);
    return segment;
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithAssetForMigration(
    const std::shared_ptr<Asset> &asset, const QString &trackName)
{
    auto segment = makeForAsset(asset);
    segment->initWithAssetForMigration(asset, trackName);
    return segment;
}

// --- Initialisers ----------------------------------------------------------------------

MultipleTrackSegment::MultipleTrackSegment() = default;
MultipleTrackSegment::~MultipleTrackSegment() = default;

void MultipleTrackSegment::selectTracks(const plat::MediaAssetTrackPtr &videoTrack, const Tracks &audioTracks)
{
    setAudioAVAssetTracks(audioTracks);
    setVideoAVAssetTracks(videoTrack ? Tracks {videoTrack} : Tracks());
    QVariantMap videoReference = Asset::createTrackReferenceFrom(videoTrack);
    if (!videoTrack) {
        // No video: a reference that resolves to nothing.
        videoReference.insert(Asset::kTrackReferenceIsVideoKey, false);
        videoReference.insert(Asset::kTrackReferenceTrackIDKey, 0);
    }
    std::lock_guard lock(m_refMutex);
    m_videoTrackReference = videoReference;
    m_audioTrackReferences = Asset::createTrackReferencesFrom(audioTracks);
}

void MultipleTrackSegment::initWithAsset(const std::shared_ptr<Asset> &asset,
                                         const plat::MediaAssetTrackPtr &videoTrack, const Tracks &audioTracks,
                                         const MediaTimeRange &source, const MediaTimeRange &target)
{
    selectTracks(videoTrack, audioTracks);
    AudioVisualSegment::initWithAsset(asset, source, target);
    createNameFromTracks();
}

void MultipleTrackSegment::initWithAsset(const std::shared_ptr<Asset> &asset, const MediaTimeRange &source,
                                         const MediaTimeRange &target)
{
    plat::MediaAssetTrackPtr video;
    Tracks audio;
    const Tracks all = selectVideoAndAudioFromAsset(asset, &video, &audio);
    const MediaTimeRange within = asset ? asset->timeRangeForTracks(all) : MediaTimeRange::invalid();
    const TimeMapping trimmed = within.isValid() ? ZephroGeometryUtils::trimMapping({source, target}, within)
                                                 : TimeMapping {source, target};
    initWithAsset(asset, video, audio, trimmed.source, trimmed.target);
}

void MultipleTrackSegment::initWithAssetForMigration(const std::shared_ptr<Asset> &asset, const QString &trackName)
{
    AudioVisualSegment::initWithTimeRange(MediaTimeRange(MediaTime::zero(), MediaTime::zero()));
    setAsset(asset);
    std::lock_guard lock(m_refMutex);
    m_trackNameToMigrate = trackName;
}

std::shared_ptr<MultipleTrackSegment> MultipleTrackSegment::segmentWithTimeRange(const MediaTimeRange &)
{
    plat::Exception::raise(className(),
                           "This method cannot be called on MultipleTrackSegment. You must specify track names");
}

std::shared_ptr<BasicSegment> MultipleTrackSegment::copySegment() const
{
    const auto copy = AudioVisualSegment::copySegment();
    if (const auto multiple = std::dynamic_pointer_cast<MultipleTrackSegment>(copy)) {
        const QVariantMap video = videoTrackReference();
        const QVariantList audio = audioTrackReferences();
        std::lock_guard lock(multiple->m_refMutex);
        multiple->m_videoTrackReference = video;
        multiple->m_audioTrackReferences = audio;
    }
    return copy;
}

// --- References and tracks ---------------------------------------------------------------

QVariantMap MultipleTrackSegment::videoTrackReference() const
{
    std::lock_guard lock(m_refMutex);
    return m_videoTrackReference;
}

QVariantList MultipleTrackSegment::audioTrackReferences() const
{
    std::lock_guard lock(m_refMutex);
    return m_audioTrackReferences;
}

QString MultipleTrackSegment::trackNameToMigrate() const
{
    std::lock_guard lock(m_refMutex);
    return m_trackNameToMigrate;
}

plat::MediaAssetTrackPtr MultipleTrackSegment::videoAVAssetTrack() const
{
    const Tracks video = videoAVAssetTracks();
    return video.empty() ? nullptr : video.front();
}

bool MultipleTrackSegment::isRepresenting(const plat::MediaAssetTrackPtr &track) const
{
    const Tracks all = allAVAssetTracks();
    return track && std::find(all.begin(), all.end(), track) != all.end();
}

bool MultipleTrackSegment::isRepresentingTrackWithName(const QString &name) const
{
    return trackNames().contains(name);
}

bool MultipleTrackSegment::isRepresentingTracksWithNames(const QStringList &names) const
{
    const QStringList own = trackNames();
    return std::any_of(names.begin(), names.end(), [&](const QString &name) { return own.contains(name); });
}

QStringList MultipleTrackSegment::trackNames() const
{
    QStringList names;
    for (const plat::MediaAssetTrackPtr &track : allAVAssetTracks()) {
        const QString name = MediaAssetTrackAdditions::qlxMetadataTrackName(*track);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString MultipleTrackSegment::getVideoTrackName(const plat::MediaAssetTrack &track)
{
    const QString name = MediaAssetTrackAdditions::qlxMetadataTrackName(track);
    return name.isEmpty() ? QStringLiteral("video") : name;
}

QString MultipleTrackSegment::getAudioTrackName(const plat::MediaAssetTrack &track)
{
    const QString name = MediaAssetTrackAdditions::qlxMetadataTrackName(track);
    return name.isEmpty() ? QStringLiteral("audio") : name;
}

void MultipleTrackSegment::createNameFromTracks()
{
    QStringList parts;
    if (const plat::MediaAssetTrackPtr video = videoAVAssetTrack())
        parts.append(plat::format("%@|%dfps", getVideoTrackName(*video), static_cast<int>(video->nominalFrameRate())));
    for (const plat::MediaAssetTrackPtr &audio : audioAVAssetTracks())
        parts.append(plat::format("%@|%liHz", getAudioTrackName(*audio), static_cast<long>(audio->sampleRate())));
    setName(parts.join(QStringLiteral(", ")));
}

bool MultipleTrackSegment::isSameKindOfMultipleTrackSegmentAs(const BasicSegment &other) const
{
    const auto *multiple = dynamic_cast<const MultipleTrackSegment *>(&other);
    return multiple
           && multiple->isRepresentingTrackWithName(kTrackNameCamera) == isRepresentingTrackWithName(kTrackNameCamera)
           && multiple->containsVideo() == containsVideo() && multiple->containsAudio() == containsAudio();
}

void MultipleTrackSegment::copyMultipleTrackPropertiesFrom(const BasicSegment &other)
{
    if (const auto *multiple = dynamic_cast<const MultipleTrackSegment *>(&other)) {
        setName(multiple->name());
        setVideoAVAssetTracks(multiple->videoAVAssetTracks());
        setAudioAVAssetTracks(multiple->audioAVAssetTracks());
        const QVariantMap video = multiple->videoTrackReference();
        const QVariantList audio = multiple->audioTrackReferences();
        std::lock_guard lock(m_refMutex);
        m_videoTrackReference = video;
        m_audioTrackReferences = audio;
    } else if (!dynamic_cast<const TrackSegment *>(&other)) {
        plat::Exception::raise(kBadSegmentCopyException,
                               plat::format("Trying to copy segment %@ to segment %@. Other segment isn't of type "
                                            "MultipleTrackSegment.",
                                            other.description(), description()));
    }
    copyAssetPropertiesFrom(other);
    resetValidSourceRange();
}

// --- Overrides ---------------------------------------------------------------------------

bool MultipleTrackSegment::resolveAssetReferences(plat::ErrorPtr *error)
{
    if (!AudioVisualSegment::resolveAssetReferences(error))
        return false;
    const std::shared_ptr<Asset> current = asset();
    if (!current) {
        ErrorDomain::setError(error, "Cannot resolve references. No asset assigned to track");
        return false;
    }
    const QString migrate = trackNameToMigrate();
    if (!migrate.isEmpty()) {
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "Migrating from track name \"%@\" to asset", migrate);
        const plat::MediaAssetTrackPtr track = current->trackWithQLXTrackName(migrate);
        if (!track) {
            // The segment stays without the track and keeps the archived name;
            // resolution reports it and goes on with the rest of the project.
            ErrorDomain::setError(error, "Cannot migrate track with name %@, can't find it in %@", migrate,
                                  current->description());
            return false;
        }
        if (track->isAudio()) {
            selectTracks(nullptr, {track});
        } else if (track->isVideo()) {
            selectTracks(track, {});
        } else {
            ErrorDomain::setError(
                error, "Cannot migrate track with name %@, can't convert media type: %@", migrate,
                Asset::createTrackReferenceFrom(track).value(Asset::kTrackReferenceMediaTypeKey).toString());
            return false;
        }
        createNameFromTracks();
        std::lock_guard lock(m_refMutex);
        m_trackNameToMigrate.clear();
    } else {
        const QVariantMap videoReference = videoTrackReference();
        const QVariantList audioReferences = audioTrackReferences();
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "Resolving video and audio track references, vide: %@, audio: %@",
                     QString::number(videoReference.value(Asset::kTrackReferenceTrackIDKey).toInt()),
                     QString::number(audioReferences.size()));
        // The reference of a segment without video names no track (stream 0
        // is a real track here, so its identifier alone must not be followed).
        const plat::MediaAssetTrackPtr video = videoReference.value(Asset::kTrackReferenceIsVideoKey).toBool()
                                                   ? current->resolveAssetTrackReference(videoReference)
                                                   : nullptr;
        if (video && video->isVideo())
            setVideoAVAssetTracks({video});
        Tracks audio;
        for (const QVariant &reference : audioReferences) {
            const plat::MediaAssetTrackPtr track = current->resolveAssetTrackReference(reference.toMap());
            if (!track) {
                ErrorDomain::setError(error, "Cannot resolve %@ from %@",
                                      reference.toMap().value(Asset::kTrackReferenceNameKey).toString(),
                                      current->description());
                return false;
            }
            audio.push_back(track);
        }
        if (!audio.empty())
            setAudioAVAssetTracks(audio);
    }
    resetValidSourceRange();
    // The timeline colour follows the tracks now found.
    setColor(SegmentColor::colourForSegment(*this));
    deriveSourceColorSpaceProfile();
    return true;
}

MultipleTrackSegment::Tracks MultipleTrackSegment::avAssetTracksInTopDownVisualOrder() const
{
    Tracks ordered = videoAVAssetTracks();
    if (ordered.size() > 1)
        ordered.resize(1);
    const Tracks audio = audioAVAssetTracks();
    ordered.insert(ordered.end(), audio.begin(), audio.end());
    return ordered;
}

QSizeF MultipleTrackSegment::naturalSize() const
{
    const plat::MediaAssetTrackPtr video = videoAVAssetTrack();
    return video ? video->naturalSize() : QSizeF(0, 0);
}

std::shared_ptr<ZephroSize> MultipleTrackSegment::defaultSizeForSegment()
{
    if (const plat::MediaAssetTrackPtr video = videoAVAssetTrack())
        return ZephroSize::sizeWithPixels(video->naturalSize(), 1.0);
    return AudioVisualSegment::defaultSizeForSegment();
}

bool MultipleTrackSegment::hasVisualRepresentation() const { return videoAVAssetTrack() != nullptr; }

bool MultipleTrackSegment::containsVideo() const { return videoAVAssetTrack() != nullptr; }

bool MultipleTrackSegment::containsAudio() const { return !audioAVAssetTracks().empty(); }

MediaTime MultipleTrackSegment::minimumFrameDurationAcrossVideoTracks() const
{
    const plat::MediaAssetTrackPtr video = videoAVAssetTrack();
    if (!video || !(video->nominalFrameRate() > 0))
        return MediaTime::invalid();
    const std::int32_t scale = video->naturalTimeScale() > 0 ? video->naturalTimeScale() : 600;
    return MediaTime::makeWithSeconds(1.0 / video->nominalFrameRate(), scale);
}

plat::MediaAssetTrackPtr MultipleTrackSegment::videoTrackForStillImageFrame() const { return videoAVAssetTrack(); }

bool MultipleTrackSegment::isUsingSameVideoTrack(const BasicSegment &other) const
{
    const auto *multiple = dynamic_cast<const MultipleTrackSegment *>(&other);
    // The other must be of this segment's own class or a kind of it.
    if (!multiple || !other.segmentClassHierarchy().contains(segmentClassName()))
        return false;
    const std::shared_ptr<Asset> own = asset();
    const std::shared_ptr<Asset> theirs = multiple->asset();
    if (!own || !theirs || !own->isEqualToAsset(theirs.get()))
        return false;
    const QVariantMap reference = videoTrackReference();
    if (!reference.isEmpty())
        return reference == multiple->videoTrackReference();
    return videoAVAssetTrack() == multiple->videoAVAssetTrack();
}

void MultipleTrackSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    AudioVisualSegment::encodeWithCoder(coder);
    coder.encodeVariantMap(videoTrackReference(), kVideoTrackReferenceKey);
    coder.encodeVariantList(audioTrackReferences(), kAudioTrackReferencesKey);
}

bool MultipleTrackSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!AudioVisualSegment::initWithCoder(coder))
        return false;
    const QVariantMap video = coder.decodeVariantMap(kVideoTrackReferenceKey);
    const QVariantList audio = coder.decodeVariantList(kAudioTrackReferencesKey);
    std::lock_guard lock(m_refMutex);
    m_videoTrackReference = video;
    m_audioTrackReferences = audio;
    return true;
}

// --- TrackSegment --------------------------------------------------------------------------

QString TrackSegment::trackName() const
{
    std::lock_guard lock(m_nameMutex);
    return m_trackName;
}

void TrackSegment::setTrackName(const QString &name)
{
    std::lock_guard lock(m_nameMutex);
    m_trackName = name;
}

void TrackSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    AssetSegment::encodeWithCoder(coder);
    coder.encodeString(trackName(), kTrackNameKey);
}

bool TrackSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!AssetSegment::initWithCoder(coder))
        return false;
    setTrackName(coder.decodeString(kTrackNameKey));
    return true;
}

plat::CodingPtr TrackSegment::awakeAfterDecoding(plat::KeyedUnarchiver &coder)
{
    const auto replacement = MultipleTrackSegment::segmentWithAssetForMigration(asset(), trackName());
    // The identity, the bag (target range included), the effects and the
    // asset with its source range pass over; the tracks come from the migration.
    replacement->setUid(uid());
    replacement->copySegmentPropertiesFrom(*this);
    replacement->copyMultipleTrackPropertiesFrom(*this);
    // The replacement is what the archive holds now: it gets the steps every
    // decoded segment gets (upgrades of older bags, the markers it now owns).
    replacement->BasicSegment::awakeAfterDecoding(coder);
    return replacement;
}
