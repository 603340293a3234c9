#pragma once
// The asset segment over a movie or a sound file: which of the file's video
// and audio tracks it plays, its volume, its own small picture, the source
// range its tracks cover and its natural size. Re-resolution after the asset
// is replaced finds the same tracks in the new file by their names and
// identifiers.
//
// Track order: allAVAssetTracks() and combinedArrayOfTracks() put audio first,
// then video; avAssetTracksInTopDownVisualOrder() video first, then audio.
//
// Threads: the selected tracks, the cached valid source range and the
// thumbnail are guarded by m_trackMutex (a leaf lock); the thumbnail is made
// once on the background global queue and stored (and announced) on the main
// queue. Everything else runs where the project model runs it.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/AssetSegment.h"

#include "Platform/Media/MediaAssetTrack.h"

#include <QtGui/QImage>

#include <atomic>
#include <vector>

QLXSHAREDEDITING_EXPORT extern const QString kAssetVolumeKey; // "volume"
QLXSHAREDEDITING_EXPORT extern const QString kAssetVolumeWithoutNotificationKey; // "volumeWithoutNotification"

class BasicEffect;

class QLXSHAREDEDITING_EXPORT AudioVisualSegment : public AssetSegment
{
public:
    static const QString kClassName; // "AudioVisualSegment"
    using Tracks = std::vector<plat::MediaAssetTrackPtr>;
    static constexpr float kMaximumNonLinearVolume = 15.0f;

    AudioVisualSegment();
    ~AudioVisualSegment() override;

    // The asset segment's initialiser, then every track of the asset selected
    // (unless a kind selected some before).
    void initWithAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &source,
                       const plat::MediaTimeRange &target) override;

    static Tracks combinedArrayOfTracks(const Tracks &videoTracks, const Tracks &audioTracks);

    // --- Tracks ---------------------------------------------------------------------
    Tracks videoAVAssetTracks() const;
    Tracks audioAVAssetTracks() const;
    void setVideoAVAssetTracks(const Tracks &tracks);
    void setAudioAVAssetTracks(const Tracks &tracks);
    Tracks allAVAssetTracks() const;
    virtual Tracks avAssetTracksInTopDownVisualOrder() const;
    // The asset's video track with the largest picture (the first of equals).
    virtual plat::MediaAssetTrackPtr videoTrackForStillImageFrame() const;
    virtual plat::MediaTime minimumFrameDurationAcrossVideoTracks() const;
    // The frame shown at the target time; null with a warning without video.
    QImage createCGImageRefFromAVSegmentForTargetTime(const plat::MediaTime &time,
                                                      plat::ErrorPtr *error = nullptr) const;
    // The small picture, requested once per asset in the background; null
    // until made. A new asset lets the old picture go (announced), and a
    // picture still being made of the old asset is not kept.
    QImage thumbnailImage();
    void setAsset(const std::shared_ptr<Asset> &asset) override;
    bool replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error = nullptr) override;
    // One segment per selected track (audio tracks from the last to the
    // first, then video tracks likewise), each over its track's stretch of
    // this segment's mapping, with this segment's settings and track number;
    // the segment itself when it plays one track only.
    std::vector<std::shared_ptr<BasicSegment>> splitIntoParts();
    // The volume effect is made first, so both halves carry it.
    std::shared_ptr<BasicSegment> splitAtTargetTime(const plat::MediaTime &time, const plat::MediaTime &spacing,
                                                    plat::ErrorPtr *error = nullptr) override;

    // --- Volume ----------------------------------------------------------------------
    float volume() const;
    // Announced under "volume"; the same value leaves the bag untouched.
    void setVolume(float volume);
    float volumeWithoutNotification() const { return volume(); }
    void setVolumeWithoutNotification(float volume);
    // The square root of the gain (not the inverse of the setter).
    double nonLinearVolume() const;
    // 15 × (1 − (1 − x)^(1/3)) for x clamped into 0...1 (not a number: 1).
    void setNonLinearVolume(double x);
    // The volume effect ("kEffectNameVolume", type "volumeEffect", 1.0 at 0),
    // made on first use; its ramp holds the fades.
    std::shared_ptr<BasicEffect> volumeEffect();
    void setVolumeEffect(const std::shared_ptr<BasicEffect> &effect);
    double volumeEffectInDuration();
    double volumeEffectOutDuration();
    // The fades never overlap: in + out stays within the segment's duration.
    void setVolumeEffectInDuration(double seconds);
    void setVolumeEffectOutDuration(double seconds);
    // The segment's effects of the volume type.
    std::vector<std::shared_ptr<BasicEffect>> audioEffects() const;

    // --- Overrides --------------------------------------------------------------------
    void initWithTimeRange(const plat::MediaTimeRange &range) override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    bool resolveAssetReferences(plat::ErrorPtr *error = nullptr) override;
    void upgradeObjectProperties() override;
    // The colour space from the frame track's colour primaries: Rec. 709
    // gives "HDTV", SMPTE-C (NTSC) "SMPTE-C", EBU 3213 (PAL) "EBU3213_PAL";
    // other or missing primaries keep the space the segment has (the generic
    // RGB space unless one was set or decoded). Nothing without video.
    void deriveSourceColorSpaceProfile() override;
    plat::MediaTimeRange validSourceTimeRangeOfSegment() const override;
    plat::MediaTime latestStartTimeOfAnyTrack() const override;
    plat::MediaTime earliestEndTimeOfAnyTrack() const override;
    QSizeF naturalSize() const override;
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;
    bool hasVisualRepresentation() const override;
    QVariantMap projectIndependentDefaults() override;
    // "volume", "volumeEffectInDuration" and "volumeEffectOutDuration" by
    // key; reading the durations never makes the volume effect (a segment
    // without one answers a new effect's durations), writing them does.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    QStringList observablePropertiesAffectingVisualization() const override;
    QStringList effectPropertyNames() const override;
    // The base hash with the volume folded in exactly.
    quint64 complexHash() const override;
    // A full copy with the same tracks (the tracks shared).
    std::shared_ptr<BasicSegment> copySegment() const override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
    void resetValidSourceRange();
    // A change of the volume effect's fades goes to the audio as a redraw.
    void observeVolumeRamp();

private:
    mutable std::mutex m_trackMutex; // leaf
    Tracks m_videoTracks;
    Tracks m_audioTracks;
    mutable plat::MediaTimeRange m_validSourceRange = plat::MediaTimeRange::invalid();
    QImage m_transientThumbImage;
    std::atomic<bool> m_thumbnailRequested {false};
    std::atomic<unsigned> m_thumbnailGeneration {0}; // counts the assets the picture was made of
    void forgetThumbnail();
    plat::ObservationToken m_volumeRampToken;
};

using AudioVisualSegmentPtr = std::shared_ptr<AudioVisualSegment>;
