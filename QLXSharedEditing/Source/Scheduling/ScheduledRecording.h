#pragma once
// The settings of one recording to run at a given time: start and finish
// times, microphone and camera, the display and the area of it to record
// (in the display's own coordinates, origin at its lower-left corner, in
// points), the backing-resolution and scaling choices, and whether the sound
// of other applications is recorded. The area is kept consistent with its
// display: clipped to it, rescaled when the display changes, and full screen
// when it matches the display within one point.
//
// CompletedRecording (below) is the same record for a finished recording,
// with its movie file, a group of segments and a representative rectangle;
// archives naming "RecordingInfo" decode as CompletedRecording.
//
// Mobile devices are not captured on this system: the flag
// "self.captureiOSDevice" is kept (archives carry it, and it still silences
// the pixel summary) but nothing records such a device; an archive without
// it decodes as "not captured".
//
// Archived under "ScheduledRecording" / "CompletedRecording" with the keys
// "self.useRetina", "self.startTime", "self.finishTime",
// "self.recordApplicationAudio", "self.scalingFactor",
// "self.selectedRectOnScreen" (written, not read), "self.selectedRectOnScreenInGlobalCoords",
// "self.recordFullScreen" and "self.captureiOSDevice". The display and area
// come back from the global rectangle (the display it overlaps most).
//
// Threads: plain properties used by one thread at a time (the main thread).
#include "QLXSharedEditingExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GroupSegment;
class QLXDateTimeParser;

class QLXSHAREDEDITING_EXPORT ScheduledRecording : public plat::Observable, public plat::Coding
{
public:
    static const QString kClassName; // "ScheduledRecording"
    static const QString kUseRetinaKey; // "self.useRetina"
    static const QString kStartTimeKey; // "self.startTime"
    static const QString kFinishTimeKey; // "self.finishTime"
    static const QString kRecordApplicationAudioKey; // "self.recordApplicationAudio"
    static const QString kScalingFactorKey; // "self.scalingFactor"
    static const QString kSelectedRectOnScreenKey; // "self.selectedRectOnScreen"
    static const QString kSelectedRectInGlobalCoordsKey; // "self.selectedRectOnScreenInGlobalCoords"
    static const QString kRecordFullScreenKey; // "self.recordFullScreen"
    static const QString kCaptureMobileDeviceKey; // "self.captureiOSDevice"
    static constexpr double kFullScreenTolerance = 1.0;

    using ScreenSource = std::function<std::vector<plat::ScreenPtr>()>;

    ScheduledRecording();
    ~ScheduledRecording() override;

    // Scaling 1.0, the main display, full screen, nothing else set.
    static std::shared_ptr<ScheduledRecording> defaultSettings();
    // The rectangle fitted into the frame (it is not centred: only moved
    // and, when too big, shrunk).
    static QRectF center(QRectF rect, const QRectF &frame);

    // The displays decoding and the defaults choose from (the desktop's by
    // default); tests give their own. Null restores the desktop's.
    static void setScreenSource(ScreenSource source);
    static std::vector<plat::ScreenPtr> availableScreens();
    static plat::ScreenPtr mainScreen();

    QRectF fitRelativeRectIntoZeroedScreen(const QRectF &rect) const;
    void setSelectedRectToSize(QSizeF size);
    void setSelectedRectTo(double fraction);
    QRectF selectionRectWithFraction(double fraction) const;

    // --- The area -----------------------------------------------------------------
    QRectF selectedRectOnScreen() const;
    void setSelectedRectOnScreen(const QRectF &rect);
    QRectF selectedRectOnScreenInGlobalCoords() const;
    void setSelectedRectOnScreenInGlobalCoords(const QRectF &rect);
    QRectF selectedRectOnScreenInPixels() const;
    QRectF zeroedScreenFrame() const;

    const plat::ScreenPtr &screen() const { return m_screen; }
    void setScreen(const plat::ScreenPtr &screen);

    bool isRecordingRetina() const;
    bool showPixelSummaryMessage() const;

    // --- Texts --------------------------------------------------------------------
    QString headingDescription() const;
    QString timeDescription();
    virtual QString durationDescription();

    // --- Plain settings -----------------------------------------------------------
    bool recordApplicationAudio() const { return m_recordApplicationAudio; }
    void setRecordApplicationAudio(bool value) { m_recordApplicationAudio = value; }
    bool useRetina() const { return m_useRetina; }
    void setUseRetina(bool value) { m_useRetina = value; }
    bool recordFullScreen() const { return m_recordFullScreen; }
    void setRecordFullScreen(bool value) { m_recordFullScreen = value; }
    bool captureMobileDevice() const { return m_captureMobileDevice; }
    void setCaptureMobileDevice(bool value) { m_captureMobileDevice = value; }
    QDateTime startTime() const { return m_startTime; }
    void setStartTime(const QDateTime &time) { m_startTime = time; }
    QDateTime finishTime() const { return m_finishTime; }
    void setFinishTime(const QDateTime &time) { m_finishTime = time; }
    double scalingFactor() const { return m_scalingFactor; }
    void setScalingFactor(double factor) { m_scalingFactor = factor; }
    const plat::CaptureDevicePtr &microphoneDevice() const { return m_microphoneDevice; }
    void setMicrophoneDevice(plat::CaptureDevicePtr device) { m_microphoneDevice = std::move(device); }
    const plat::CaptureDevicePtr &cameraDevice() const { return m_cameraDevice; }
    void setCameraDevice(plat::CaptureDevicePtr device) { m_cameraDevice = std::move(device); }

    void copyNonTimeSettingsFrom(const ScheduledRecording &other);
    bool isEqual(const ScheduledRecording *other) const;
    bool isEqualToRecording(const ScheduledRecording *other) const;
    std::uint64_t hash() const;
    // A new record of the same class (CompletedRecording's own fields are
    // not copied).
    std::shared_ptr<ScheduledRecording> copy() const;

    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    static bool supportsSecureCoding() { return true; }
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    virtual std::shared_ptr<ScheduledRecording> makeEmpty() const;
    void applyDefaults();

private:
    QDateTime m_startTime;
    QDateTime m_finishTime;
    QRectF m_selectedRectOnScreen;
    std::unique_ptr<QLXDateTimeParser> m_parser;
    bool m_recordApplicationAudio = false;
    bool m_useRetina = false;
    bool m_recordFullScreen = false;
    bool m_captureMobileDevice = false;
    plat::CaptureDevicePtr m_microphoneDevice;
    plat::CaptureDevicePtr m_cameraDevice;
    double m_scalingFactor = 0.0;
    plat::ScreenPtr m_screen;
};

class QLXSHAREDEDITING_EXPORT CompletedRecording : public ScheduledRecording
{
public:
    static const QString kClassName; // "CompletedRecording"
    static const QString kOldClassName; // "RecordingInfo"

    static std::shared_ptr<CompletedRecording> recordingInfoUsingURL(const QUrl &url);
    static std::shared_ptr<CompletedRecording> recordingInfoUsingScreen(const plat::ScreenPtr &screen, bool retina);

    const std::shared_ptr<GroupSegment> &group() const { return m_group; }
    void setGroup(std::shared_ptr<GroupSegment> group) { m_group = std::move(group); }
    const QUrl &url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    QRectF representativeRectForRecording() const { return m_representativeRect; }
    void setRepresentativeRectForRecording(const QRectF &rect) { m_representativeRect = rect; }

protected:
    std::shared_ptr<ScheduledRecording> makeEmpty() const override;

private:
    std::shared_ptr<GroupSegment> m_group;
    QUrl m_url;
    QRectF m_representativeRect;
};
