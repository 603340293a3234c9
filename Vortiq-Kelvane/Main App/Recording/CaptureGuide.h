#pragma once
// The capture guide: a coloured border around the area of a display that a
// preset records, in a click-through window above all others (a
// BorderRectWindow, shaped to its outline, on every workspace). Its colour
// tells the recording state: idle; starting or paused; recording.
//
// The guide is made on first need and then kept: later updates move it and
// change its width and colour, and it is only ordered out and in.
//
// What the guide reads of a preset and of the preferences is handed in as
// values (CaptureGuideArea, CaptureGuideSettings); the recording controller
// fills them from the selected or recording preset and the preferences.
//
// Threads: main thread only (windows).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Display/Screen.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <memory>

class BorderRectWindow;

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

    // The window, once made (null before).
    BorderRectWindow *captureGuideWindow() const { return m_window.get(); }

private:
    std::unique_ptr<BorderRectWindow> m_window;
};
