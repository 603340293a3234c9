#include "Recording/CaptureGuide.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXSharedModern/Selection/BorderRectWindow.h"

namespace {
constexpr unsigned kAreaWindowWidth = 10;
constexpr unsigned kStatusIdle = 0;
constexpr unsigned kStatusStarting = 1;
constexpr unsigned kStatusStarted = 2;
constexpr unsigned kStatusPaused = 3;
} // namespace

QRectF CaptureGuideArea::guideRect() const
{
    QRectF rect = selectedArea;
    if (selectedAreaIsFullscreen && selectedScreen)
        rect.setSize(selectedScreen->frame.size());
    return rect;
}

CaptureGuideArea CaptureGuideArea::fromPreset(const Preset *preset)
{
    CaptureGuideArea area;
    if (!preset)
        return area;
    area.captureFromDisplay = preset->captureFromDisplay();
    area.selectedScreen = preset->selectedScreen();
    area.selectedArea = preset->selectedArea();
    area.selectedAreaIsFullscreen = preset->selectedAreaIsFullscreen();
    return area;
}

CaptureGuideSettings CaptureGuideSettings::fromPreferences(const VortiqKelvanePreferences &preferences)
{
    CaptureGuideSettings settings;
    settings.showCaptureGuideBeforeRecording = preferences.showCaptureGuideBeforeRecording();
    settings.showCaptureGuideDuringRecording = preferences.showCaptureGuideDuringRecording();
    settings.captureGuideWidth = static_cast<unsigned>(preferences.captureGuideWidth());
    settings.captureGuideColorIdle = preferences.captureGuideColorIdle();
    settings.captureGuideColorPaused = preferences.captureGuideColorPaused();
    settings.captureGuideColorRecording = preferences.captureGuideColorRecording();
    return settings;
}

namespace BorderRectWindowKelvane {

std::unique_ptr<BorderRectWindow> showAreaWindowForPreset(const Preset &preset)
{
    return showAreaWindowForArea(CaptureGuideArea::fromPreset(&preset));
}

std::unique_ptr<BorderRectWindow> captureGuideWindowForPreset(const Preset &preset)
{
    return captureGuideWindowForArea(
        CaptureGuideArea::fromPreset(&preset),
        CaptureGuideSettings::fromPreferences(VortiqKelvanePreferences::defaultController()));
}

void updateForPreset(BorderRectWindow &window, const Preset &preset)
{
    updateForArea(window, CaptureGuideArea::fromPreset(&preset));
}

std::unique_ptr<BorderRectWindow> showAreaWindowForArea(const CaptureGuideArea &area)
{
    return std::make_unique<BorderRectWindow>(area.selectedScreen, area.selectedArea, QColor(Qt::green),
                                              kAreaWindowWidth);
}

std::unique_ptr<BorderRectWindow> captureGuideWindowForArea(const CaptureGuideArea &area,
                                                            const CaptureGuideSettings &settings)
{
    // Around the whole screen at once for a full-screen area.
    return std::make_unique<BorderRectWindow>(area.selectedScreen, area.guideRect(), settings.captureGuideColorIdle,
                                              settings.captureGuideWidth);
}

void updateForArea(BorderRectWindow &window, const CaptureGuideArea &area)
{
    window.updateForScreen(area.selectedScreen, area.guideRect());
}

} // namespace BorderRectWindowKelvane

CaptureGuide::CaptureGuide() = default;
CaptureGuide::~CaptureGuide() = default;

bool CaptureGuide::shows(const CaptureGuideSettings &settings, unsigned recordingStatus)
{
    const bool before = settings.showCaptureGuideBeforeRecording && recordingStatus == kStatusIdle;
    const bool during = settings.showCaptureGuideDuringRecording && recordingStatus != kStatusIdle;
    return before || during;
}

QColor CaptureGuide::colorForStatus(const CaptureGuideSettings &settings, unsigned recordingStatus)
{
    switch (recordingStatus) {
    case kStatusStarted: return settings.captureGuideColorRecording;
    case kStatusStarting:
    case kStatusPaused: return settings.captureGuideColorPaused;
    default: return settings.captureGuideColorIdle;
    }
}

void CaptureGuide::updateCaptureGuide(const CaptureGuideArea &area, const CaptureGuideSettings &settings,
                                      unsigned recordingStatus)
{
    if (!shows(settings, recordingStatus) || !area.captureFromDisplay) {
        hideCaptureGuide();
        return;
    }
    if (m_window)
        BorderRectWindowKelvane::updateForArea(*m_window, area);
    else
        m_window = BorderRectWindowKelvane::captureGuideWindowForArea(area, settings);
    m_window->setBorderWidth(settings.captureGuideWidth);
    m_window->setBorderColor(colorForStatus(settings, recordingStatus));
    // In front of everything, without taking the focus. The window bypasses
    // the window manager, so it is on every workspace.
    m_window->show();
    m_window->raise();
}

void CaptureGuide::hideCaptureGuide()
{
    if (m_window)
        m_window->hide();
}

void CaptureGuide::updateCaptureGuideForPreset(const std::shared_ptr<Preset> &preset, unsigned recordingStatus)
{
    updateCaptureGuideForPreset(preset, recordingStatus, VortiqKelvanePreferences::defaultController());
}

void CaptureGuide::updateCaptureGuideForPreset(const std::shared_ptr<Preset> &preset, unsigned recordingStatus,
                                               const VortiqKelvanePreferences &preferences)
{
    updateCaptureGuide(CaptureGuideArea::fromPreset(preset.get()), CaptureGuideSettings::fromPreferences(preferences),
                       recordingStatus);
}

void CaptureGuide::updateCaptureGuide(unsigned recordingStatus, const std::shared_ptr<Preset> &recordingPreset)
{
    const std::shared_ptr<Preset> preset = recordingStatus != kStatusIdle
                                               ? recordingPreset
                                               : PresetManager::sharedManager().selectedPreset();
    updateCaptureGuideForPreset(preset, recordingStatus);
}
