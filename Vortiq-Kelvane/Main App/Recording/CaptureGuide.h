#pragma once
// The capture guide: a coloured border around the area of a display that a
// preset records, in a click-through window above all others (a
// BorderRectWindow, shaped to its outline, on every workspace). Its colour
// tells the recording state: idle; starting or paused; recording.
//
// The guide is made on first need and then kept: later updates move it and
// change its width and colour, and it is only ordered out and in.
//
// What the guide reads of a preset and of the preferences is taken as values
// (CaptureGuideArea, CaptureGuideSettings), read from a preset and the
// application's preferences at each update: a changed guide width or colour
// takes effect at the next update. Without a recording, the guide follows the
// preset manager's selected preset; during one, the recording preset.
//
// Threads: main thread only (windows).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Display/Screen.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <memory>

class BorderRectWindow;
class Preset;
class VortiqKelvanePreferences;

// The area of a preset: whether it captures a display, the screen, the area
// (points, relative to the screen's origin) and whether it is the whole screen.
struct VORTIQKELVANEAPP_EXPORT CaptureGuideArea
{
    bool captureFromDisplay = false;
    plat::ScreenPtr selectedScreen;
    QRectF selectedArea;
    bool selectedAreaIsFullscreen = false;

    // The rectangle the guide surrounds: the area, with the size of the
    // screen's frame when it is the whole screen (the area's origin stays).
    QRectF guideRect() const;

    // The area the preset records (nothing captured without a preset).
    static CaptureGuideArea fromPreset(const Preset *preset);
};

// The guide's preferences.
struct VORTIQKELVANEAPP_EXPORT CaptureGuideSettings
{
    bool showCaptureGuideBeforeRecording = false;
    bool showCaptureGuideDuringRecording = false;
    unsigned captureGuideWidth = 0;
    QColor captureGuideColorIdle;
    QColor captureGuideColorPaused;
    QColor captureGuideColorRecording;

    // The preferences' guide settings as they are now.
    static CaptureGuideSettings fromPreferences(const VortiqKelvanePreferences &preferences);
};

namespace BorderRectWindowKelvane {
// A new hidden border window around the area: green, 10 wide (the settings
// views' "show area").
VORTIQKELVANEAPP_EXPORT std::unique_ptr<BorderRectWindow> showAreaWindowForArea(const CaptureGuideArea &area);
// A new hidden guide window around the area in the idle colour and the width.
VORTIQKELVANEAPP_EXPORT std::unique_ptr<BorderRectWindow> captureGuideWindowForArea(
    const CaptureGuideArea &area, const CaptureGuideSettings &settings);
// Moves the window to the area.
VORTIQKELVANEAPP_EXPORT void updateForArea(BorderRectWindow &window, const CaptureGuideArea &area);

// The same for a preset's area; the guide window takes its colour and width
// from the application's preferences.
VORTIQKELVANEAPP_EXPORT std::unique_ptr<BorderRectWindow> showAreaWindowForPreset(const Preset &preset);
VORTIQKELVANEAPP_EXPORT std::unique_ptr<BorderRectWindow> captureGuideWindowForPreset(const Preset &preset);
VORTIQKELVANEAPP_EXPORT void updateForPreset(BorderRectWindow &window, const Preset &preset);
} // namespace BorderRectWindowKelvane

class VORTIQKELVANEAPP_EXPORT CaptureGuide
{
public:
    CaptureGuide();
    ~CaptureGuide();
    CaptureGuide(const CaptureGuide &) = delete;
    CaptureGuide &operator=(const CaptureGuide &) = delete;

    // The colour for a recording status (0 idle … 7 aborted).
    static QColor colorForStatus(const CaptureGuideSettings &settings, unsigned recordingStatus);
    // Whether the guide shows for the settings and status.
    static bool shows(const CaptureGuideSettings &settings, unsigned recordingStatus);

    // Shows, updates or hides the guide for the preset's area, the settings
    // and the status.
    void updateCaptureGuide(const CaptureGuideArea &area, const CaptureGuideSettings &settings,
                            unsigned recordingStatus);
    void hideCaptureGuide();

    // The same for a preset (none: hidden) and the application's preferences
    // (or the preferences given).
    void updateCaptureGuideForPreset(const std::shared_ptr<Preset> &preset, unsigned recordingStatus);
    void updateCaptureGuideForPreset(const std::shared_ptr<Preset> &preset, unsigned recordingStatus,
                                     const VortiqKelvanePreferences &preferences);
    // For the recording preset while the status is not 0, else for the
    // preset manager's selected preset.
    void updateCaptureGuide(unsigned recordingStatus, const std::shared_ptr<Preset> &recordingPreset);

    // The window, once made (null before).
    BorderRectWindow *captureGuideWindow() const { return m_window.get(); }

private:
    std::unique_ptr<BorderRectWindow> m_window;
};
