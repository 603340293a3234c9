#pragma once
// The live composition of the selected preset: the picture the live preview
// shows and a running recording writes into the movie. It holds references
// only: the preset, whose own project (archived with the preset) holds the
// live segments; the scene that renders that project; a resolver of its own;
// and the object that hears the scene's feedback (the recording controller).
//
// The live project holds a fixed set of named segments (names and z-orders
// below). Segments made in an earlier run come back with the preset's
// archive and are found again by name; a synchronisation never removes one,
// it only hides it. The screen and the iOS picture share z-order 1 and at
// most one of them is visible.
//
// Threads: main thread only (the recording controller's tasks, the scene's
// feedback, the drawing timer's main-queue part and the asset resolution's
// completion all run there). `feedback` is guarded by its own mutex, so it
// may be read from any thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

class BasicSegment;
class KelvaneAssetResolver;
class OSGRealtimeScreenMediaItem;
class OSGSceneViewDelegate;
class Preset;
class Project;
class ZephroSize;

// Names of the live segments.
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentScreen; // "screencast"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentIOS; // "ios"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentCamera; // "camera"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentKeys; // "keys"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentImageWatermark; // "imageWatermark"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentTextWatermark; // "textWatermark"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentTimestampWatermark; // "timestampWatermark"
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentStaticText; // "devicePlaceholderText"
// (kKelvaneSegmentMouseClickLabel, "mouseClickLabel", lives with RecordingOSGHelper.)

// Their z-orders (tracks): higher is drawn above lower.
inline constexpr int kKelvaneSegmentScreenZOrder = 1;
inline constexpr int kKelvaneSegmentIOSZOrder = 1;
inline constexpr int kKelvaneSegmentMouseClickLabelZOrder = 2;
inline constexpr int kKelvaneSegmentCameraZOrder = 10;
inline constexpr int kKelvaneSegmentKeysZOrder = 20;
inline constexpr int kKelvaneSegmentImageWatermarkZOrder = 30;
inline constexpr int kKelvaneSegmentTextWatermarkZOrder = 40;
inline constexpr int kKelvaneSegmentTimestampWatermarkZOrder = 50;
inline constexpr int kKelvaneSegmentStaticTextZOrder = 9001;

class VORTIQKELVANEAPP_EXPORT RecordingSceneAndProject : public OSGProjectSceneFeedback,
                                                         public std::enable_shared_from_this<RecordingSceneAndProject>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Where the preview window shows the live picture, in global desktop
    // points (empty while the preview is not shown). The preview window sets
    // it; without one the preview is taken as not shown.
    using PreviewPositionProvider = std::function<QRectF()>;
    static void setPreviewPositionProvider(PreviewPositionProvider provider);
    // Whether the connected iOS device's screen is available; without a
    // provider the application's recording controller answers it (and
    // without one, it is not).
    using DeviceAvailabilityProvider = std::function<bool()>;
    static void setIOSDeviceAvailabilityProvider(DeviceAvailabilityProvider provider);

    // The live composition of the preset, online (preview) or offline
    // (recording); null with *error when the preset or its project is
    // missing or the scene cannot be built.
    static std::shared_ptr<RecordingSceneAndProject> recordingSceneWith(const std::shared_ptr<Preset> &preset,
                                                                        bool offline, plat::ErrorPtr *error = nullptr);
    explicit RecordingSceneAndProject(ConstructionKey);
    ~RecordingSceneAndProject() override;
    RecordingSceneAndProject(const RecordingSceneAndProject &) = delete;
    RecordingSceneAndProject &operator=(const RecordingSceneAndProject &) = delete;

    std::shared_ptr<Preset> preset() const { return m_preset; }
    std::shared_ptr<OSGProjectScene> scene() const { return m_scene; }
    std::shared_ptr<KelvaneAssetResolver> resolver() const { return m_resolver; }
    std::shared_ptr<Project> project() const;
    bool offline() const { return m_offline; }
    bool isSceneOffline() const;
    std::shared_ptr<OSGProjectSceneFeedback> feedback() const;
    void setFeedback(const std::shared_ptr<OSGProjectSceneFeedback> &feedback);

    // --- Synchronisation -------------------------------------------------------
    // Makes the preset the live one and synchronises. The same preset only
    // synchronises; a nil one hides every live segment of the old preset's
    // project (its segments are kept: the user's overlays are never lost)
    // and leaves the old scene in place; a new one gets a new asset manager
    // and undo manager, resolves its assets and a new scene is built.
    bool setPresetAndSynchronizeToProject(const std::shared_ptr<Preset> &preset, plat::ErrorPtr *error = nullptr);
    // Brings the project and the scene in line with the preset's settings.
    bool synchronizeProjectFromPreset(plat::ErrorPtr *error = nullptr);
    bool updateScreencastSegment(plat::ErrorPtr *error = nullptr);
    bool updateIOSSegment(bool deviceScreenAvailable, plat::ErrorPtr *error = nullptr);
    bool updateCameraSegment(bool applyCameraDefaults, plat::ErrorPtr *error = nullptr);
    bool updateKeypressSegment(plat::ErrorPtr *error = nullptr);
    bool updateMouseLabelVisualization(plat::ErrorPtr *error = nullptr);
    // Watermarks and the device placeholder (RecordingSceneAndProjectWatermarks.cpp).
    bool updateTextWatermark(plat::ErrorPtr *error = nullptr);
    bool updateImageWatermark(plat::ErrorPtr *error = nullptr);
    bool updateTimestampWatermark(plat::ErrorPtr *error = nullptr);
    // Sets the timestamp's text to the time of day (medium style) when it
    // differs; runs before every drawn frame.
    void updateTimestampValue();
    // The placeholder shown over the canvas while an iOS capture waits for
    // its device: with a text, made when missing, given the text and fitted
    // inside the canvas; without one, hidden (opacity 0).
    bool updateStaticText(const QString &text, float opacity, const QSizeF &canvasPoints,
                          plat::ErrorPtr *error = nullptr);
    // The segment's selectability; a segment made unselectable is unselected.
    static void setIsSelectable(const std::shared_ptr<BasicSegment> &segment, bool selectable);
    // Moves and scales the overlays after the captured size changed.
    bool resizeAllSegmentsFromScreenSize(const ZephroSize &oldSize, const ZephroSize &newSize,
                                         plat::ErrorPtr *error = nullptr);

    // --- Scene state ---------------------------------------------------------------
    bool setOffline(bool offline, plat::ErrorPtr *error = nullptr);
    // The scene item of the captured screen, or null.
    std::shared_ptr<OSGRealtimeScreenMediaItem> screenMediaItem() const;
    // Covers the part of the captured picture where the preview window lies
    // (online and capturing a display only).
    void updateCoverPosition();

    // --- Scene feedback ------------------------------------------------------------
    void osgProjectSceneRedrawCompleted() override;
    void updatePlayheadPositionBasedONAVPlayerPositionChange() override;
    void osgHostViewScreenChanged() override;

private:
    bool initWith(const std::shared_ptr<Preset> &preset, bool offline, plat::ErrorPtr *error);
    std::shared_ptr<BasicSegment> lookup(const QString &name) const;
    bool addLiveSegment(const std::shared_ptr<BasicSegment> &segment, const QString &name, int zOrder,
                        plat::ErrorPtr *error);
    void hideLiveSegments(Project &project);

    std::shared_ptr<Preset> m_preset;
    std::shared_ptr<OSGProjectScene> m_scene;
    std::shared_ptr<KelvaneAssetResolver> m_resolver;
    bool m_offline = false;

    mutable std::mutex m_feedbackMutex; // guards m_feedback (a leaf lock)
    std::weak_ptr<OSGProjectSceneFeedback> m_feedback;
    // Hears the scene view's redraws while the scene has no view delegate.
    std::shared_ptr<OSGSceneViewDelegate> m_viewDelegate;
};
