#pragma once
// The export format every offline encode is handed: either an encode by the
// export session with a named preset, or an encode by the movie writer with a
// codec, size, scaling mode, writer settings and frame rate; in both cases the
// container's file type, the file extensions, a menu label, an identifier and
// optionally the publishing end point that receives the result.
//
// The project keeps hashAffectingEncoding() to decide whether it must be
// encoded again, so that value is the same from one run of the program to
// the next (its strings, numbers and dictionaries hash with FNV-1a, never
// with a per-process seed).
//
// A frame duration that is not a positive number of seconds (invalid, zero,
// negative or infinite) counts as unset: the frame rate is then the stored
// fps. (A zero duration used to read as an infinite frame rate.)
//
// Threads: identifier and publishingEndPoint are read and written under the
// option's own lock; every other field is plain and belongs to whoever holds
// the option (set it up before handing it to another thread).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Publication/PublishingTarget.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The HEVC codec identifier the application and the capture library share.
QLXSHAREDMODERN_EXPORT extern const QString avf_AVVideoCodecHEVC; // "hvc1"

// Export-session preset names (stored in presets and archives as they stand).
QLXSHAREDMODERN_EXPORT extern const QString avf_AVAssetExportPreset3840x2160; // "AVAssetExportPreset3840x2160"
QLXSHAREDMODERN_EXPORT extern const QString avf_AVAssetExportPresetHEVC1920x1080;
QLXSHAREDMODERN_EXPORT extern const QString avf_AVAssetExportPresetHEVC3840x2160;
QLXSHAREDMODERN_EXPORT extern const QString kExportPreset640x480; // "AVAssetExportPreset640x480"
QLXSHAREDMODERN_EXPORT extern const QString kExportPreset960x540;
QLXSHAREDMODERN_EXPORT extern const QString kExportPreset1280x720;
QLXSHAREDMODERN_EXPORT extern const QString kExportPreset1920x1080;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleProRes422LPCM;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4VCellular;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4ViPod;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4VWiFi;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4VAppleTV;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4V480pSD;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4V720pHD;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetAppleM4V1080pHD;
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetPassthrough; // "AVAssetExportPresetPassthrough"
QLXSHAREDMODERN_EXPORT extern const QString kExportPresetPlaceholder; // "placeholder"

class ExportOption;
using ExportOptionPtr = std::shared_ptr<ExportOption>;

class QLXSHAREDMODERN_EXPORT ExportOption : public plat::Coding
{
public:
    static const QString kArchiveClassName; // "ExportOption"
    // The named exception of deriving a size from the pass-through preset.
    static const QString kCantDeriveException; // "CantDerive"

    // Everything empty: no preset, size 0 x 0, fps 0, invalid frame duration.
    ExportOption();
    ~ExportOption() override;

    // --- Writer options ----------------------------------------------------
    // Size, frame duration, codec, scaling mode and writer settings; "mov",
    // "m4a", the QuickTime movie type and the label "%d x %d, %dfps".
    static ExportOptionPtr initWithSize(const QSizeF &size, const plat::MediaTime &frameDuration,
                                        const QString &avfCodec, const QString &scalingMode,
                                        const std::optional<QVariantMap> &additionalAVFOptions);
    // The same defined by a frame rate (no frame duration).
    static ExportOptionPtr initWithSize(const QSizeF &size, float fps, const QString &avfCodec,
                                        const QString &scalingMode,
                                        const std::optional<QVariantMap> &additionalAVFOptions);
    // The two above, then the H.264 profile and level (a null text for none).
    static ExportOptionPtr optionWithSize(const QSizeF &size, float fps, const QString &avfCodec,
                                          const QString &scalingMode, const QString &videoProfile,
                                          const std::optional<QVariantMap> &additionalAVFOptions);
    static ExportOptionPtr optionWithSize(const QSizeF &size, const plat::MediaTime &frameDuration,
                                          const QString &avfCodec, const QString &scalingMode,
                                          const QString &videoProfile,
                                          const std::optional<QVariantMap> &additionalAVFOptions);
    // The size scaled, resize-aspect, labelled with the percentage ("Retina, "
    // above 1.0) and identified as "absolute-<percentage>%".
    static ExportOptionPtr absoluteOptionWithSize(const QSizeF &size, float fps, const QString &avfCodec, double scale);
    // Motion JPEG at quality 0.9.
    static ExportOptionPtr constructSimpleJPEGAVAssetFormat(const QSizeF &size, float fps);

    // --- Export-session options --------------------------------------------
    // The preset with its size and label derived; "m4v" and the M4V type,
    // except for the plain-size and ProRes presets ("mov", QuickTime).
    static ExportOptionPtr initWithExportPreset(const QString &preset, const QString &avfCodec, int fps);
    static ExportOptionPtr initWithExportPreset(const QString &preset, int fps);
    static ExportOptionPtr optionWithExportSessionPresetName(const QString &preset, const QString &avfCodec, int fps);
    static ExportOptionPtr optionWithExportSessionPresetName(const QString &preset, int fps);
    static ExportOptionPtr optionAsPlaceholder();
    static ExportOptionPtr optionAsPassthrough();
    // A pass-through option with this option's size, extensions, file type
    // and end point.
    ExportOptionPtr constructPassthroughForThisFormat() const;

    // Size and label from the preset (1280 x 720 and no label for presets it
    // does not know); the pass-through preset raises kCantDeriveException.
    void deriveFrameSizeFromExportSessionPresetName();

    // --- Queries -----------------------------------------------------------
    static QString nameOfCodec(const QString &codec);
    QString nameOfCodec() const;
    // The first option matching the target's identifier or preset, else the
    // one nearest in area (the earlier on a tie); null for an empty list.
    static ExportOptionPtr chooseOptionFrom(const std::vector<ExportOptionPtr> &options,
                                            const std::shared_ptr<const ExportOption> &target);
    // False with *error when the movie writer cannot use the option (no codec;
    // no frame duration and no fps).
    bool verifyIsSuitableForAVAssetWriterUsage(plat::ErrorPtr *error = nullptr) const;
    QString addVideoExtensionToPath(const QString &path) const;
    QString addAudioExtensionToPath(const QString &path) const;
    // Asks the end point to stop publishing (nothing without one).
    void cancelPublishing() const;

    std::uint64_t hashAffectingEncoding() const;
    std::uint64_t hash() const;
    bool isEqual(const std::shared_ptr<const ExportOption> &other) const;
    bool isEqualToOption(const std::shared_ptr<const ExportOption> &other) const;
    QString description() const;
    QString exportSessionDescription() const;
    QString avfAssetWriterDescription() const;
    // An equal option of its own (the end point is shared).
    ExportOptionPtr copy() const;

    // --- Fields ------------------------------------------------------------
    bool isAVExportSession() const { return !m_avExportSessionPreset.isNull(); }
    bool isPassthrough() const;
    bool isPlaceholder() const;
    // Stored but never read back: the flags are always derived from the preset.
    void setIsPassthrough(bool) {}
    void setIsPlaceholder(bool) {}

    const QString &avExportSessionPreset() const { return m_avExportSessionPreset; }
    void setAvExportSessionPreset(const QString &preset) { m_avExportSessionPreset = preset; }
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF &size) { m_size = size; }
    const QString &avfCodec() const { return m_avfCodec; }
    void setAvfCodec(const QString &codec) { m_avfCodec = codec; }
    const QString &videoExtension() const { return m_videoExtension; }
    void setVideoExtension(const QString &extension) { m_videoExtension = extension; }
    const QString &audioExtension() const { return m_audioExtension; }
    void setAudioExtension(const QString &extension) { m_audioExtension = extension; }
    const QString &scalingMode() const { return m_scalingMode; }
    void setScalingMode(const QString &mode) { m_scalingMode = mode; }
    const std::optional<QVariantMap> &qualityOptions() const { return m_qualityOptions; }
    void setQualityOptions(const std::optional<QVariantMap> &options) { m_qualityOptions = options; }
    const QString &avExportSessionOutputFileType() const { return m_outputFileType; }
    void setAvExportSessionOutputFileType(const QString &type) { m_outputFileType = type; }
    // The frame duration's rate when it is a positive time, else the stored fps.
    float fps() const;
    void setFps(float fps) { m_fps = fps; }
    const plat::MediaTime &frameDuration() const { return m_frameDuration; }
    void setFrameDuration(const plat::MediaTime &duration) { m_frameDuration = duration; }
    QString identifier() const;
    void setIdentifier(const QString &identifier);
    PublishingTargetPtr publishingEndPoint() const;
    void setPublishingEndPoint(const PublishingTargetPtr &endPoint);
    const QString &popUpDescription() const { return m_popUpDescription; }
    void setPopUpDescription(const QString &label) { m_popUpDescription = label; }
    const QString &videoProfileLevel() const { return m_videoProfileLevel; }
    void setVideoProfileLevel(const QString &profile) { m_videoProfileLevel = profile; }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    // Whether the frame duration is a positive number of seconds.
    bool hasUsableFrameDuration() const;
    // The frame duration in seconds as the hashes take it (0 when unset).
    float frameDurationSeconds() const;
    void formatSpecificLabel();

    QString m_avExportSessionPreset;
    QSizeF m_size {0.0, 0.0};
    QString m_avfCodec;
    QString m_videoExtension;
    QString m_audioExtension;
    QString m_scalingMode;
    std::optional<QVariantMap> m_qualityOptions;
    QString m_outputFileType;
    float m_fps = 0.0f;
    plat::MediaTime m_frameDuration;
    QString m_popUpDescription;
    QString m_videoProfileLevel;

    mutable std::mutex m_atomicLock; // guards m_identifier and m_publishingEndPoint only
    QString m_identifier;
    PublishingTargetPtr m_publishingEndPoint;
};
