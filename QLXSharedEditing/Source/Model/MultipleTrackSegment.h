#pragma once
// The audio-visual segment that plays at most one video track and any number
// of audio tracks of one asset, remembered as track references (track name
// first, track identifier second) so that a reopened project finds the same
// tracks again even when the movie lists its streams in another order.
//
// A segment made from an old archived TrackSegment carries only the name of
// its track until resolution turns it into references. When the file lacks
// that track the segment loads without it, keeps the archived name and
// resolution reports it; the rest of the project is not held up.
//
// The segment is named from its tracks: "screen|30fps, applicationAudio|44100Hz".
//
// Threads: the references and the migration name are guarded by m_refMutex (a
// leaf lock); the selected tracks by the audio-visual segment's lock.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"

#include <functional>

class QLXSHAREDEDITING_EXPORT MultipleTrackSegment : public AudioVisualSegment
{
public:
    static const QString kClassName; // "MultipleTrackSegment"
    static const QString kVideoTrackReferenceKey; // "self.videoTrackReference"
    static const QString kAudioTrackReferencesKey; // "self.audioTrackReferences"

    // The kind made for an asset: the screencast segment for a screencast
    // asset (once that kind registers its maker), else a multiple-track segment.
    using Maker = std::function<std::shared_ptr<MultipleTrackSegment>()>;
    static std::shared_ptr<MultipleTrackSegment> makeForAsset(const std::shared_ptr<Asset> &asset);
    static void setScreencastSegmentMaker(Maker maker);

    // --- Factories (named exceptions for misuse) ------------------------------------
    static std::shared_ptr<MultipleTrackSegment> segmentWithAsset(const std::shared_ptr<Asset> &asset,
                                                                  const plat::MediaAssetTrackPtr &videoTrack,
                                                                  const Tracks &audioTracks,
                                                                  const plat::MediaTime &targetStart);
    static std::shared_ptr<MultipleTrackSegment> segmentWithAssetTrackNames(const std::shared_ptr<Asset> &asset,
                                                                            const QStringList &trackNames);
    static std::shared_ptr<MultipleTrackSegment> segmentWithAssetSingleTrack(const std::shared_ptr<Asset> &asset,
                                                                             const plat::MediaAssetTrackPtr &track);
    static std::shared_ptr<MultipleTrackSegment> segmentWithAssetTrackName(const std::shared_ptr<Asset> &asset,
                                                                           const QString &trackName);
    // The asset's audio tracks and its first video track.
    static std::shared_ptr<MultipleTrackSegment> segmentWithAsset(const std::shared_ptr<Asset> &asset);
    // Over the given mapping, trimmed into the range of the selected tracks.
    static std::shared_ptr<MultipleTrackSegment> segmentWithAsset(const std::shared_ptr<Asset> &asset,
                                                                  const plat::MediaTimeRange &source,
                                                                  const plat::MediaTimeRange &target);
    static std::shared_ptr<MultipleTrackSegment> segmentWithAssetForMigration(const std::shared_ptr<Asset> &asset,
                                                                              const QString &trackName);
    // All audio tracks and the first video track (null without one); audio
    // first, then video.
    static Tracks selectVideoAndAudioFromAsset(const std::shared_ptr<Asset> &asset,
                                               plat::MediaAssetTrackPtr *videoTrack, Tracks *audioTracks);

    MultipleTrackSegment();
    ~MultipleTrackSegment() override;

    // The designated initialiser.
    void initWithAsset(const std::shared_ptr<Asset> &asset, const plat::MediaAssetTrackPtr &videoTrack,
                       const Tracks &audioTracks, const plat::MediaTimeRange &source,
                       const plat::MediaTimeRange &target);
    // Selects the asset's audio tracks and first video track and trims the
    // mapping into their range (keeping the speed).
    void initWithAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &source,
                       const plat::MediaTimeRange &target) override;
    // A bare segment over the asset that migrates the track name at resolution.
    void initWithAssetForMigration(const std::shared_ptr<Asset> &asset, const QString &trackName);
    // The plain time-range factory makes no sense here: raises.
    [[noreturn]] static std::shared_ptr<MultipleTrackSegment> segmentWithTimeRange(const plat::MediaTimeRange &range);

    // --- References and tracks ---------------------------------------------------
    QVariantMap videoTrackReference() const;
    QVariantList audioTrackReferences() const;
    QString trackNameToMigrate() const;
    plat::MediaAssetTrackPtr videoAVAssetTrack() const;
    bool isRepresenting(const plat::MediaAssetTrackPtr &track) const;
    bool isRepresentingTrackWithName(const QString &name) const;
    bool isRepresentingTracksWithNames(const QStringList &names) const;
    QStringList trackNames() const;
    static QString getVideoTrackName(const plat::MediaAssetTrack &track);
    static QString getAudioTrackName(const plat::MediaAssetTrack &track);
    void createNameFromTracks();
    // The same kind for the timeline's "select all of this kind": both
    // multiple-track segments agreeing on camera, video and audio.
    bool isSameKindOfMultipleTrackSegmentAs(const BasicSegment &other) const;

    // Takes the tracks and references of another multiple-track segment (a
    // track segment gives none), then its asset and source range; any other
    // kind raises "BadSegmentCopy".
    void copyMultipleTrackPropertiesFrom(const BasicSegment &other);

    // --- Overrides -------------------------------------------------------------------
    bool resolveAssetReferences(plat::ErrorPtr *error = nullptr) override;
    Tracks avAssetTracksInTopDownVisualOrder() const override;
    QSizeF naturalSize() const override;
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;
    bool hasVisualRepresentation() const override;
    bool containsVideo() const override;
    bool containsAudio() const override;
    plat::MediaTime minimumFrameDurationAcrossVideoTracks() const override;
    plat::MediaAssetTrackPtr videoTrackForStillImageFrame() const override;
    bool isUsingSameVideoTrack(const BasicSegment &other) const override;
    // A full copy with the same tracks and references.
    std::shared_ptr<BasicSegment> copySegment() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    void selectTracks(const plat::MediaAssetTrackPtr &videoTrack, const Tracks &audioTracks);

    mutable std::mutex m_refMutex; // leaf
    QVariantMap m_videoTrackReference;
    QVariantList m_audioTrackReferences;
    QString m_trackNameToMigrate;
};

// The older kind that stood for one named track of a movie. Only decoding
// makes one, and it is replaced at once by a multiple-track segment over the
// same asset and track (the archive class name stays "TrackSegment").
class QLXSHAREDEDITING_EXPORT TrackSegment : public AssetSegment
{
public:
    static const QString kClassName; // "TrackSegment"
    static const QString kTrackNameKey; // "kTrackNameKey"

    QString trackName() const;
    void setTrackName(const QString &name);

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    // The multiple-track (or screencast) segment that takes this one's place.
    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_nameMutex; // leaf
    QString m_trackName;
};

using MultipleTrackSegmentPtr = std::shared_ptr<MultipleTrackSegment>;
