#pragma once
// One complete recording set-up: what to capture, which sound, when to start
// and stop, what to draw into the picture, how the movie is named and
// encoded, and what happens after the recording.
//
// The record. Ninety-one stored properties, listed once in
// storedProperties() in archive order with their type, archive coder type
// and whether they are atomic. Every value lives in one slot of m_values;
// the typed accessors below read and write those slots. The archive writer,
// the copy and the tests walk the table.
//
// Derived values (devices found from stored identifiers, durations, dates,
// file names, output sizes, rates and codecs, summaries) are computed on each
// read from the stored ones and never cached; keyPathsForValuesAffecting…
// (the property table's dependsOn declarations) says which stored keys
// change which derived key.
//
// Owned by: the main thread. Atomic properties (the table's column) are read
// and written under m_lock and may be read from any thread; the others are
// main-thread only (checked in debug builds). Change announcements are made
// on the writing thread. The lock is never held while observers run or while
// another object is asked anything.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Desktop/SharingService.h"
#include "Platform/Display/Screen.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QColor>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AssetManagerResolver;
class AudioDevice;
class BookmarkablePath;
class PresetAudioMapping;
class Project;
class QLXAudioChannelLayout;
class QLXAudioFormat;
class QLXVector3;
class ScheduledKelvaneRecording;
class ZephroRect;
class ZephroSize;

// Keys of the stored picture-in-picture dictionary.
VORTIQKELVANEAPP_EXPORT extern const QString kCameraPIPStateScale; // "kCameraPIPStateScale"
VORTIQKELVANEAPP_EXPORT extern const QString kCameraPIPStateTranslation; // "kCameraPIPStateTranslation"
VORTIQKELVANEAPP_EXPORT extern const QString kCameraPIPStateRotation; // "kCameraPIPStateRotation"
VORTIQKELVANEAPP_EXPORT extern const QString kCameraPIPStateOpacity; // "kCameraPIPStateOpacity"
// The name of the main recording segment of a recording's project.
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentMainProjectSegment; // "mainSegment"

class VORTIQKELVANEAPP_EXPORT Preset : public plat::Observable,
                                       public plat::Coding,
                                       public std::enable_shared_from_this<Preset>
{
public:
    static const QString kClassName; // "Preset"

    // --- The stored record ----------------------------------------------
    enum class ValueType {
        String,
        ProjectObject,
        Bool,
        Dictionary,
        Rect,
        Int32,
        StringArray,
        Size,
        Float,
        UInt64,
        Bookmark,
        Colour,
        Date,
        Pattern,
        AudioFormat,
        ChannelLayout,
        Mapping,
    };
    enum class CoderType { Bool, Int, Int64, Float, Object, Rect, Size };
    struct StoredProperty
    {
        QString key; // the property name
        ValueType type;
        CoderType coder;
        bool atomic;
        QString archiveKey() const; // "self.<key>", or the bare key of the click animation
    };
    enum Field : int {
        Name,
        ProjectField,
        CaptureFromDisplay,
        SelectedScreenID,
        SelectedArea,
        SelectedAreaIsFullscreen,
        RecordCamera,
        RecordCameraStartPosition,
        RecordCameraPIPState,
        SelectedCameraIDStack,
        SelectedIOSDeviceIDStack,
        LastKnownIOSDeviceScreenSize,
        SelectedVideoCaptureFrameRate,
        CustomVideoCaptureFrameRate,
        CustomVideoCaptureFrameRateFrequency,
        ChangeDesktopBackgroundType,
        DesktopBackground,
        DesktopBackgroundSolidColor,
        HideDesktopIcons,
        MinimizeWindowsWhenStartingRecording,
        RecordApplicationAudio,
        ApplicationAudioVolume,
        MonitorApplicationAudio,
        RecordAudioInputDevice,
        SelectedAudioInputDeviceIDStack,
        AudioInputDeviceVolume,
        MonitorAudioInputDevice,
        ApplyDynamics,
        DynamicsSettings,
        ApplyCompressor,
        CompressorSettings,
        ApplyGraphicEQ,
        GraphicEQSettings,
        StartRecordingTimerType,
        StartRecordingDurationQuantity,
        StartRecordingDurationMultiplier,
        StartRecordingTimeTime,
        StartRecordingTimeDay,
        StopRecordingTimerType,
        StopRecordingDurationQuantity,
        StopRecordingDurationMultiplier,
        StopRecordingTimeTime,
        StopRecordingTimeDay,
        PlayStopRecordingHintSound,
        StopRecordingHintSecondsBefore,
        StopRecordingHintSound,
        ShowMousePointer,
        AnimateMouseClicks,
        AnimateMouseClicksAnimationIdentifier,
        MouseClickAnimationColor,
        ShowMouseClickModifiers,
        ShowMouseClickName,
        ShowMouseClickCount,
        ShowKeypressesNearMouse,
        VisualiseMouseWheelScroll,
        MakeSoundOnMouseClick,
        VisualiseTrackpadGestures,
        VisualiseKeyPresses,
        VisualiseKeyPressesType,
        ForceKeysToUppercase,
        RemoveDuplicateKeyPresses,
        UseTextWatermark,
        WatermarkText,
        UseImageWatermark,
        WatermarkImage,
        UseTimestampWatermark,
        OutputFileDestination,
        OutputFileNamePattern,
        AutomaticallyAppendNumberToFileName,
        OutputFileNameNumberCount,
        OutputFileNameNumberPadding,
        OutputFileContainer,
        OutputVideoCodec,
        SelectedOutputVideoFrameRate,
        CustomOutputVideoFrameRate,
        CustomOutputVideoFrameRateFrequency,
        OutputVideoSize,
        OutputUseRetinaResolution,
        AutomaticallyReencodeAfterRecording,
        OutputVideoQuality,
        OutputAudioEncodingFormat,
        OutputAudioBitRate,
        OutputAudioSampleRate,
        OutputAudioChannelLayout,
        AudioInputDeviceChannelMapping,
        MergeAudioTracks,
        PreviousOutputAudioSettings,
        PostRecordingAction,
        PostRecordAppLocation,
        NsSharingServiceNameToShareTo,
        ShowCountdownTimer,
        FieldCount
    };
    static const std::array<StoredProperty, FieldCount> &storedProperties();

    // The stored value of a field as it is kept (QString, bool, qint32,
    // quint64, float, QRectF, QSizeF, QStringList, QVariantMap, QVariantList,
    // QColor, QDateTime, or a plat::CodingPtr for objects; invalid for nil).
    QVariant storedValue(Field field) const;
    // Stores through the property's own setter (side effects included).
    void setStoredValue(Field field, const QVariant &value);

    // --- Life ------------------------------------------------------------
    Preset(); // the reader's blank preset; use the factories
    ~Preset() override;
    static std::shared_ptr<Preset> initWithName(const QString &name);
    static std::shared_ptr<Preset> init(); // "New preset"
    // A copy of the stored properties; the copy is not active.
    std::shared_ptr<Preset> copy() const;
    void activate();
    void deactivate();
    bool active() const;

    // A preset describing an existing movie: the handler runs once, on the
    // thread that finishes reading the movie, with (ok, preset, error).
    using FakePresetHandler = std::function<void(bool ok, std::shared_ptr<Preset> preset, plat::ErrorPtr error)>;
    static void createFakePresetFor(const QString &moviePath, FakePresetHandler handler);

    // --- Archive -----------------------------------------------------------
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    // The classes a preset archive may hold (allow-list of the reader).
    static QStringList archiveClasses();

    // --- Plain stored properties ------------------------------------------
#define VK_PRESET_PLAIN(Type, getter, setter, field)                                                                   \
    Type getter() const { return storedValue(field).value<Type>(); }                                                   \
    void setter(Type value) { store(field, QVariant::fromValue(value)); }
    VK_PRESET_PLAIN(QString, name, setName, Name)
    VK_PRESET_PLAIN(QVariantMap, selectedScreenID, setSelectedScreenID, SelectedScreenID)
    VK_PRESET_PLAIN(bool, selectedAreaIsFullscreen, setSelectedAreaIsFullscreen, SelectedAreaIsFullscreen)
    VK_PRESET_PLAIN(bool, recordCamera, setRecordCamera, RecordCamera)
    VK_PRESET_PLAIN(QVariantMap, recordCameraPIPState, setRecordCameraPIPState, RecordCameraPIPState)
    VK_PRESET_PLAIN(QStringList, selectedCameraIDStack, setSelectedCameraIDStack, SelectedCameraIDStack)
    VK_PRESET_PLAIN(QStringList, selectedIOSDeviceIDStack, setSelectedIOSDeviceIDStack, SelectedIOSDeviceIDStack)
    VK_PRESET_PLAIN(QSizeF, lastKnownIOSDeviceScreenSize, setLastKnownIOSDeviceScreenSize, LastKnownIOSDeviceScreenSize)
    VK_PRESET_PLAIN(float, selectedVideoCaptureFrameRate, setSelectedVideoCaptureFrameRate,
                    SelectedVideoCaptureFrameRate)
    VK_PRESET_PLAIN(qint32, customVideoCaptureFrameRate, setCustomVideoCaptureFrameRate, CustomVideoCaptureFrameRate)
    VK_PRESET_PLAIN(qint32, customVideoCaptureFrameRateFrequency, setCustomVideoCaptureFrameRateFrequency,
                    CustomVideoCaptureFrameRateFrequency)
    VK_PRESET_PLAIN(quint64, changeDesktopBackgroundType, setChangeDesktopBackgroundType, ChangeDesktopBackgroundType)
    VK_PRESET_PLAIN(QColor, desktopBackgroundSolidColor, setDesktopBackgroundSolidColor, DesktopBackgroundSolidColor)
    VK_PRESET_PLAIN(bool, hideDesktopIcons, setHideDesktopIcons, HideDesktopIcons)
    VK_PRESET_PLAIN(bool, minimizeWindowsWhenStartingRecording, setMinimizeWindowsWhenStartingRecording,
                    MinimizeWindowsWhenStartingRecording)
    VK_PRESET_PLAIN(bool, recordApplicationAudio, setRecordApplicationAudio, RecordApplicationAudio)
    VK_PRESET_PLAIN(float, applicationAudioVolume, setApplicationAudioVolume, ApplicationAudioVolume)
    VK_PRESET_PLAIN(bool, monitorApplicationAudio, setMonitorApplicationAudio, MonitorApplicationAudio)
    VK_PRESET_PLAIN(bool, recordAudioInputDevice, setRecordAudioInputDevice, RecordAudioInputDevice)
    VK_PRESET_PLAIN(QStringList, selectedAudioInputDeviceIDStack, setSelectedAudioInputDeviceIDStack,
                    SelectedAudioInputDeviceIDStack)
    VK_PRESET_PLAIN(float, audioInputDeviceVolume, setAudioInputDeviceVolume, AudioInputDeviceVolume)
    VK_PRESET_PLAIN(bool, monitorAudioInputDevice, setMonitorAudioInputDevice, MonitorAudioInputDevice)
    VK_PRESET_PLAIN(bool, applyDynamics, setApplyDynamics, ApplyDynamics)
    VK_PRESET_PLAIN(QVariantMap, dynamicsSettings, setDynamicsSettings, DynamicsSettings)
    VK_PRESET_PLAIN(bool, applyCompressor, setApplyCompressor, ApplyCompressor)
    VK_PRESET_PLAIN(QVariantMap, compressorSettings, setCompressorSettings, CompressorSettings)
    VK_PRESET_PLAIN(bool, applyGraphicEQ, setApplyGraphicEQ, ApplyGraphicEQ)
    VK_PRESET_PLAIN(QVariantMap, graphicEQSettings, setGraphicEQSettings, GraphicEQSettings)
    VK_PRESET_PLAIN(quint64, startRecordingTimerType, setStartRecordingTimerType, StartRecordingTimerType)
    VK_PRESET_PLAIN(qint32, startRecordingDurationQuantity, setStartRecordingDurationQuantity,
                    StartRecordingDurationQuantity)
    VK_PRESET_PLAIN(qint32, startRecordingDurationMultiplier, setStartRecordingDurationMultiplier,
                    StartRecordingDurationMultiplier)
    VK_PRESET_PLAIN(QDateTime, startRecordingTimeTime, setStartRecordingTimeTime, StartRecordingTimeTime)
    VK_PRESET_PLAIN(qint32, startRecordingTimeDay, setStartRecordingTimeDay, StartRecordingTimeDay)
    VK_PRESET_PLAIN(quint64, stopRecordingTimerType, setStopRecordingTimerType, StopRecordingTimerType)
    VK_PRESET_PLAIN(qint32, stopRecordingDurationQuantity, setStopRecordingDurationQuantity,
                    StopRecordingDurationQuantity)
    VK_PRESET_PLAIN(qint32, stopRecordingDurationMultiplier, setStopRecordingDurationMultiplier,
                    StopRecordingDurationMultiplier)
    VK_PRESET_PLAIN(QDateTime, stopRecordingTimeTime, setStopRecordingTimeTime, StopRecordingTimeTime)
    VK_PRESET_PLAIN(qint32, stopRecordingTimeDay, setStopRecordingTimeDay, StopRecordingTimeDay)
    VK_PRESET_PLAIN(bool, playStopRecordingHintSound, setPlayStopRecordingHintSound, PlayStopRecordingHintSound)
    VK_PRESET_PLAIN(qint32, stopRecordingHintSecondsBefore, setStopRecordingHintSecondsBefore,
                    StopRecordingHintSecondsBefore)
    VK_PRESET_PLAIN(QString, stopRecordingHintSound, setStopRecordingHintSound, StopRecordingHintSound)
    VK_PRESET_PLAIN(bool, showMousePointer, setShowMousePointer, ShowMousePointer)
    VK_PRESET_PLAIN(bool, animateMouseClicks, setAnimateMouseClicks, AnimateMouseClicks)
    VK_PRESET_PLAIN(QString, animateMouseClicksAnimationIdentifier, setAnimateMouseClicksAnimationIdentifier,
                    AnimateMouseClicksAnimationIdentifier)
    VK_PRESET_PLAIN(QColor, mouseClickAnimationColor, setMouseClickAnimationColor, MouseClickAnimationColor)
    VK_PRESET_PLAIN(bool, showMouseClickModifiers, setShowMouseClickModifiers, ShowMouseClickModifiers)
    VK_PRESET_PLAIN(bool, showMouseClickName, setShowMouseClickName, ShowMouseClickName)
    VK_PRESET_PLAIN(bool, showMouseClickCount, setShowMouseClickCount, ShowMouseClickCount)
    VK_PRESET_PLAIN(bool, showKeypressesNearMouse, setShowKeypressesNearMouse, ShowKeypressesNearMouse)
    VK_PRESET_PLAIN(bool, visualiseMouseWheelScroll, setVisualiseMouseWheelScroll, VisualiseMouseWheelScroll)
    VK_PRESET_PLAIN(bool, makeSoundOnMouseClick, setMakeSoundOnMouseClick, MakeSoundOnMouseClick)
    VK_PRESET_PLAIN(bool, visualiseTrackpadGestures, setVisualiseTrackpadGestures, VisualiseTrackpadGestures)
    VK_PRESET_PLAIN(bool, visualiseKeyPresses, setVisualiseKeyPresses, VisualiseKeyPresses)
    VK_PRESET_PLAIN(quint64, visualiseKeyPressesType, setVisualiseKeyPressesType, VisualiseKeyPressesType)
    VK_PRESET_PLAIN(bool, forceKeysToUppercase, setForceKeysToUppercase, ForceKeysToUppercase)
    VK_PRESET_PLAIN(bool, removeDuplicateKeyPresses, setRemoveDuplicateKeyPresses, RemoveDuplicateKeyPresses)
    VK_PRESET_PLAIN(bool, useTextWatermark, setUseTextWatermark, UseTextWatermark)
    VK_PRESET_PLAIN(QString, watermarkText, setWatermarkText, WatermarkText)
    VK_PRESET_PLAIN(bool, useImageWatermark, setUseImageWatermark, UseImageWatermark)
    VK_PRESET_PLAIN(bool, useTimestampWatermark, setUseTimestampWatermark, UseTimestampWatermark)
    VK_PRESET_PLAIN(QVariantList, outputFileNamePattern, setOutputFileNamePattern, OutputFileNamePattern)
    VK_PRESET_PLAIN(bool, automaticallyAppendNumberToFileName, setAutomaticallyAppendNumberToFileName,
                    AutomaticallyAppendNumberToFileName)
    VK_PRESET_PLAIN(quint64, outputFileNameNumberCount, setOutputFileNameNumberCount, OutputFileNameNumberCount)
    VK_PRESET_PLAIN(quint64, outputFileNameNumberPadding, setOutputFileNameNumberPadding, OutputFileNameNumberPadding)
    VK_PRESET_PLAIN(QString, outputVideoCodec, setOutputVideoCodec, OutputVideoCodec)
    VK_PRESET_PLAIN(float, selectedOutputVideoFrameRate, setSelectedOutputVideoFrameRate, SelectedOutputVideoFrameRate)
    VK_PRESET_PLAIN(qint32, customOutputVideoFrameRate, setCustomOutputVideoFrameRate, CustomOutputVideoFrameRate)
    VK_PRESET_PLAIN(qint32, customOutputVideoFrameRateFrequency, setCustomOutputVideoFrameRateFrequency,
                    CustomOutputVideoFrameRateFrequency)
    VK_PRESET_PLAIN(QString, outputVideoSize, setOutputVideoSize, OutputVideoSize)
    VK_PRESET_PLAIN(bool, outputUseRetinaResolution, setOutputUseRetinaResolution, OutputUseRetinaResolution)
    VK_PRESET_PLAIN(bool, automaticallyReencodeAfterRecording, setAutomaticallyReencodeAfterRecording,
                    AutomaticallyReencodeAfterRecording)
    VK_PRESET_PLAIN(qint32, outputAudioBitRate, setOutputAudioBitRate, OutputAudioBitRate)
    VK_PRESET_PLAIN(qint32, outputAudioSampleRate, setOutputAudioSampleRate, OutputAudioSampleRate)
    VK_PRESET_PLAIN(QVariantMap, previousOutputAudioSettings, setPreviousOutputAudioSettings,
                    PreviousOutputAudioSettings)
    VK_PRESET_PLAIN(quint64, postRecordingAction, setPostRecordingAction, PostRecordingAction)
    VK_PRESET_PLAIN(QVariantMap, postRecordAppLocation, setPostRecordAppLocation, PostRecordAppLocation)
    VK_PRESET_PLAIN(QString, nsSharingServiceNameToShareTo, setNsSharingServiceNameToShareTo,
                    NsSharingServiceNameToShareTo)
    VK_PRESET_PLAIN(bool, showCountdownTimer, setShowCountdownTimer, ShowCountdownTimer)
#undef VK_PRESET_PLAIN

    std::shared_ptr<Project> project() const;
    void setProject(const std::shared_ptr<Project> &project);
    bool captureFromDisplay() const;
    void setCaptureFromDisplay(bool value); // side effects below
    QRectF selectedArea() const;
    void setSelectedArea(const QRectF &area);
    qint32 recordCameraStartPosition() const;
    void setRecordCameraStartPosition(qint32 position);
    std::shared_ptr<BookmarkablePath> desktopBackground() const;
    void setDesktopBackground(const std::shared_ptr<BookmarkablePath> &path);
    std::shared_ptr<BookmarkablePath> watermarkImage() const;
    void setWatermarkImage(const std::shared_ptr<BookmarkablePath> &path);
    std::shared_ptr<BookmarkablePath> outputFileDestination() const;
    void setOutputFileDestination(const std::shared_ptr<BookmarkablePath> &path);
    QString outputFileContainer() const;
    void setOutputFileContainer(const QString &container);
    float storedOutputVideoQuality() const; // the stored value (outputVideoQuality() may answer 100)
    void setOutputVideoQuality(float quality);
    std::shared_ptr<QLXAudioFormat> outputAudioEncodingFormat() const;
    void setOutputAudioEncodingFormat(const std::shared_ptr<QLXAudioFormat> &format);
    std::shared_ptr<QLXAudioChannelLayout> outputAudioChannelLayout() const;
    void setOutputAudioChannelLayout(const std::shared_ptr<QLXAudioChannelLayout> &layout);
    std::shared_ptr<PresetAudioMapping> audioInputDeviceChannelMapping() const;
    void setAudioInputDeviceChannelMapping(const std::shared_ptr<PresetAudioMapping> &mapping);
    bool mergeAudioTracks() const;
    void setMergeAudioTracks(bool merge);

    // --- Devices and area ------------------------------------------------
    plat::ScreenPtr selectedScreen() const;
    void setSelectedScreen(const plat::ScreenPtr &screen);
    bool isSelectedScreenAvailable() const;
    std::shared_ptr<ZephroRect> selectedAreaRect() const;
    QString selectedAreaString() const; // null for an iOS device of unknown size
    QRectF validatedSelectedAreaUsing(const plat::ScreenPtr &screen) const;
    static bool selectedAreasDiffer(const QRectF &a, const QRectF &b);
    QVariantMap previousScreenAndAreaSettings() const;
    void setSelectedScreenAndAreaBackUsing(const QVariantMap &settings);
    void presetBeingSelected();
    void presetBeingUnselected();

    plat::CaptureDevicePtr selectedIOSDevice() const;
    void setSelectedIOSDevice(const plat::CaptureDevicePtr &device);
    void updateLastKnownIOSDeviceScreenSize(const QSizeF &size);
    plat::CaptureDevicePtr selectedCamera() const;
    void setSelectedCamera(const plat::CaptureDevicePtr &device);
    std::shared_ptr<ZephroSize> selectedCameraSizeFromFormat() const;
    bool recordingCamera() const;
    void setRecordingCamera(bool); // accepted for bindings; the value is always derived
    plat::CaptureDevicePtr selectedAudioInputDevice() const;
    void setSelectedAudioInputDevice(const plat::CaptureDevicePtr &device);
    std::shared_ptr<AudioDevice> selectedAudioInputAudioDevice() const;
    std::shared_ptr<PresetAudioMapping> defaultAudioInputDeviceChannelMapping() const;
    void recalculateAudioInputDeviceChannelMapping();

    // --- Timing ------------------------------------------------------------
    bool startRecordingManually() const { return startRecordingTimerType() == 0; }
    bool startRecordingAfterDuration() const { return startRecordingTimerType() == 1; }
    bool startRecordingAtTime() const { return startRecordingTimerType() == 2; }
    void setStartRecordingManually(bool on);
    void setStartRecordingAfterDuration(bool on);
    void setStartRecordingAtTime(bool on);
    bool stopRecordingManually() const { return stopRecordingTimerType() == 0; }
    bool stopRecordingAfterDuration() const { return stopRecordingTimerType() == 1; }
    bool stopRecordingAtTime() const { return stopRecordingTimerType() == 2; }
    void setStopRecordingManually(bool on);
    void setStopRecordingAfterDuration(bool on);
    void setStopRecordingAtTime(bool on);
    qint32 startRecordingDuration() const;
    qint32 stopRecordingDuration() const;
    QDateTime startRecordingTime() const;
    QDateTime stopRecordingTime() const;
    bool startRecordingTimeInFuture() const;
    bool stopRecordingTimeAfterStart() const;
    bool recordingTooShortForHintSound() const;
    // A new schedule of one recording made from the timer choices and the
    // capture target (screen, area, application sound; scaling 1.0; a screen
    // no longer attached leaves the main screen): a start
    // after the delay or at the clock time, else none; a finish after the
    // duration (counted from the real start) or at the clock time, else none.
    // A clock stop before the start is refused by the schedule: it then
    // stops by hand. Made afresh at every call (each start of a recording).
    std::shared_ptr<ScheduledKelvaneRecording> schedule() const;
    // The clock the timing reads ("now"); tests pin it. Null: the system clock.
    static void setClockForTesting(std::function<QDateTime()> clock);
    static QDateTime now();

    // --- File naming -----------------------------------------------------
    // The movie's file name (last component, with extension). With recording
    // true the sequence number advances and the name is reserved: the file is
    // created empty and exclusively (the writer then replaces it), so two
    // recordings never get one name; with false nothing is created.
    QString outputFileNameForRecordingTime(const QDateTime &time, bool recording);
    QString outputFileNameForTokens(const QVariantList &pattern, const QDateTime &time, bool recording);
    QString exampleOutputFileName() const; // creates and advances nothing
    static QVariantList defaultOutputFileNamePattern();
    bool sequentiallyNumberRecordings() const { return !automaticallyAppendNumberToFileName(); }
    void setSequentiallyNumberRecordings(bool on) { setAutomaticallyAppendNumberToFileName(!on); }
    // For a recording: the path of the next movie, reserved by creating the
    // (empty) file exclusively so a second recording cannot get the same
    // name; null and *error when the output folder cannot take it.
    QString reserveOutputFilePathForRecordingTime(const QDateTime &time, plat::ErrorPtr *error = nullptr);

    // --- Output video and audio -----------------------------------------
    bool usingCustomVideoCaptureFrameRate() const;
    plat::MediaTime videoCaptureFrameDuration() const;
    double videoCaptureFrameRate() const;
    bool usingCustomOutputVideoFrameRate() const;
    plat::MediaTime outputVideoFrameDuration() const;
    double outputVideoFrameRate() const;
    QString outputVideoFrameRateString() const;
    double frameTimestampMultiplier() const;
    bool outputFrameRateIsDifferentToCaptureFrameRate() const;
    bool outputVideoSizeDependsOnInputSize() const;
    QSizeF encodingSizeInPixels() const;
    QSizeF outputVideoSizeInPixels() const;
    bool outputVideoSizeNeedsVerticalHeightAdjustment() const;
    bool canUseRetinaResolution() const;
    QString outputVideoCodecActual() const;
    bool outputVideoCodecIsProRes() const;
    bool canSelectOutputVideoQuality() const;
    float outputVideoQuality() const;
    quint64 estimatedBytesPerMinute() const;
    bool outputContainerIsQuicktime() const;
    bool outputContainerIsMPEG4() const;
    void setOutputContainerIsQuicktime(bool);
    void setOutputContainerIsMPEG4(bool);
    std::vector<std::shared_ptr<QLXAudioChannelLayout>> availableOutputAudioChannelLayouts() const;
    std::shared_ptr<QLXAudioChannelLayout> defaultAudioChannelLayoutForEncodingFormat() const;
    qint32 bitDepthHint() const;
    QVariantMap outputAudioSettingsDictionaryForAVF(plat::ErrorPtr *error = nullptr) const; // empty on failure
    QVariantMap outputAppAudioAudioSettingsDictionaryForAVF(plat::ErrorPtr *error = nullptr) const;
    void addToAudioOutputSettingsForAVF(QVariantMap &settings) const;

    // --- Camera picture-in-picture ---------------------------------------
    bool recordCameraStartPositionPIP() const { return recordCameraStartPosition() == 0; }
    bool recordCameraStartPositionFull() const { return recordCameraStartPosition() == 1; }
    bool recordCameraStartPositionHidden() const { return recordCameraStartPosition() == 2; }
    bool haveCameraPIPState() const;
    using PIPHandler =
        std::function<void(bool ok, std::shared_ptr<QLXVector3> scale, std::shared_ptr<QLXVector3> translation,
                           std::shared_ptr<QLXVector3> rotation, float opacity)>;
    void storePIPState(const QLXVector3 &scale, const QLXVector3 &translation, const QLXVector3 &rotation,
                       double opacity);
    void getCameraPIPFromCurrentPosition(const PIPHandler &handler) const;
    void restoreState(const PIPHandler &handler) const;
    bool setupCameraPIPStateFromCameraFormat();

    // --- Project of a finished recording ---------------------------------
    // `resolver`: the application's asset resolver (the recording side's);
    // null gives the asset manager without one (paths taken as they are).
    static bool setupOriginalProject(const std::shared_ptr<Project> &project, const std::shared_ptr<Preset> &preset,
                                     const std::shared_ptr<BookmarkablePath> &movieFile,
                                     plat::ErrorPtr *error = nullptr,
                                     const std::shared_ptr<AssetManagerResolver> &resolver = nullptr);

    // --- Summaries and switches ------------------------------------------
    bool changeDesktopBackgroundNone() const { return changeDesktopBackgroundType() == 0; }
    bool changeDesktopBackgroundToSolidColor() const { return changeDesktopBackgroundType() == 1; }
    bool changeDesktopBackgroundToImage() const { return changeDesktopBackgroundType() == 2; }
    void setChangeDesktopBackgroundNone(bool on);
    void setChangeDesktopBackgroundToSolidColor(bool on);
    void setChangeDesktopBackgroundToImage(bool on);
    bool visualiseAllKeys() const { return visualiseKeyPressesType() == 0; }
    bool visualiseLastKey() const { return visualiseKeyPressesType() == 1; }
    void setVisualiseAllKeys(bool on);
    void setVisualiseLastKey(bool on);
    bool doNothingAfterRecord() const { return postRecordingAction() == 0; }
    bool enterEditingModeAfterRecord() const { return postRecordingAction() == 1; }
    bool openWithAppAfterRecord() const { return postRecordingAction() == 2; }
    bool shareToServicesAfterRecord() const { return postRecordingAction() == 3; }
    void setDoNothingAfterRecord(bool on);
    void setEnterEditingModeAfterRecord(bool on);
    void setOpenWithAppAfterRecord(bool on);
    void setShareToServicesAfterRecord(bool on);
    // The sharing service chosen for after recording: the shared sharing
    // manager's first movie service titled nsSharingServiceNameToShareTo
    // (null when none); writing stores the service's title (none: no title).
    plat::SharingServicePtr nsSharingService() const;
    void setNsSharingService(const plat::SharingServicePtr &service);
    bool recordCameraWithCheck() const { return recordCamera(); }
    bool recordApplicationAudioWithCheck() const { return recordApplicationAudio(); }
    bool recordAudioInputDeviceWithCheck() const { return recordAudioInputDevice(); }
    void setRecordCameraWithCheck(bool on);
    void setRecordApplicationAudioWithCheck(bool on);
    void setRecordAudioInputDeviceWithCheck(bool on);
    // How a guarded switch asks for permission: (camera?, handler(granted)).
    // The default asks AskForPermission with its refusal alert; tests replace it.
    using PermissionAsker = std::function<void(bool camera, std::function<void(bool granted)> handler)>;
    static void setPermissionAskerForTesting(PermissionAsker asker);
    bool requiresAccessibility() const;
    void disableFeaturesRequiringAccessibility();
    bool isDefault() const;
    QString icon() const; // the image name
    std::shared_ptr<Preset> duplicate() const;
    QString description() const;
    QString summary() const;
    QString longSummary() const;
    QString desktopBackgroundDescription() const;
    QString watermarkImageDescription() const;
    QString applicationAudioString() const;
    QString recordApplicationAudioString() const;
    QString monitorApplicationAudioString() const;
    QString outputVideoCodecDescription() const;
    QString outputVideoFrameRateDescription() const;
    QString outputVideoSizeDescription() const;
    QString outputVideoQualityDescription() const;
    QString outputAudioDescription() const;

    // --- Key-value ----------------------------------------------------------
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;
    // Sends will/did change of key back to back (bindings re-read a derived value).
    void changedValueForKey(const QString &key);

protected:
    const plat::PropertyTable *propertyTable() const override;

public:
    // While one lives on a thread, device look-ups of presets on that thread
    // use one list of the connected devices (taken when it is made) instead
    // of asking the system each time: for readers and initialisers, which
    // look devices up many times in a row.
    class DeviceSnapshot
    {
    public:
        DeviceSnapshot();
        ~DeviceSnapshot();
        DeviceSnapshot(const DeviceSnapshot &) = delete;
        DeviceSnapshot &operator=(const DeviceSnapshot &) = delete;

    private:
        DeviceSnapshot *m_outer;
        friend class Preset;
        std::vector<plat::CaptureDevicePtr> m_all, m_cameras, m_iosDevices, m_audioInputs;
    };

private:
    static DeviceSnapshot *currentDeviceSnapshot();
    void store(Field field, const QVariant &value);
    void storeQuietly(Field field, const QVariant &value); // no announcement
    void setDefaults(const QString &name);
    void copyStoredPropertiesFrom(const Preset &source);
    void setupListeners();
    void removeListeners();
    void pushIdentifier(Field stack, const QString &identifier);
    plat::CaptureDevicePtr firstConnected(Field stack) const;
    void selectFirstDevice(Field stack);
    void setGuardedSwitch(Field field, bool on, bool camera);
    QString tokenText(const QVariant &element, const QDateTime &time) const;
    QString resolvedOutputFolder() const;

    std::array<QVariant, FieldCount> m_values;
    mutable std::mutex m_lock; // guards the atomic slots and m_active
    bool m_active = false;
    std::vector<plat::ObservationToken> m_listeners; // main thread
};

using PresetPtr = std::shared_ptr<Preset>;
