#pragma once
// The screen input: one display, grabbed at most once per minimum frame
// duration, optionally cropped and scaled, with or without the cursor.
//
// The crop rectangle is in the display's own points, origin at the
// display's bottom-left corner, y growing upwards; an empty rectangle means
// the whole display. The scale factor multiplies the grabbed pixel size
// (0.5 halves it). Changes take effect at the next frame of a running input.
//
// Threads: the settings are guarded by the input's mutex (a leaf); every
// member may be called from any thread.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureInput.h"
#include "Platform/Display/DisplayIdentity.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>

#include <mutex>

namespace plat {

// Where a frame is taken from and how large it becomes.
struct PLAT_CAPTURE_EXPORT ScreenCaptureGeometry
{
    QRect sourcePixels; // root-window pixels, top-left origin
    QSize outputSize; // pixels of the delivered frame

    // For a display at displayPixels (root pixels) with its backing scale:
    // the crop (display points, bottom-left origin; empty = whole display)
    // clipped to the display, and the output size after scaleFactor, made
    // even for 4:2:0 formats. An empty sourcePixels when nothing is left.
    static ScreenCaptureGeometry compute(const QRect &displayPixels, double backingScale, const QRectF &cropPoints,
                                         double scaleFactor, std::uint32_t pixelFormat);
};

class PLAT_CAPTURE_EXPORT CaptureScreenInput final : public CaptureInput
{
public:
    struct Settings
    {
        DisplayID displayID = 0;
        QRectF cropRect;
        MediaTime minFrameDuration = MediaTime::make(1, 30);
        double scaleFactor = 1.0;
        bool capturesCursor = true;
        bool capturesMouseClicks = false;
    };

    // An input of the display; null and *error when no screen (nor
    // synthetic screen) has that identifier.
    static std::shared_ptr<CaptureScreenInput> screenInputWithDisplayID(DisplayID displayID, ErrorPtr *error = nullptr);
    explicit CaptureScreenInput(DisplayID displayID);

    DisplayID displayID() const;
    QRectF cropRect() const;
    void setCropRect(const QRectF &rect);
    MediaTime minFrameDuration() const;
    // An invalid or non-positive duration restores 1/30 s.
    void setMinFrameDuration(const MediaTime &duration);
    double scaleFactor() const;
    // Outside (0, 1] is refused (kept unchanged); answers whether it was taken.
    bool setScaleFactor(double factor);
    bool capturesCursor() const;
    void setCapturesCursor(bool captures);
    bool capturesMouseClicks() const;
    void setCapturesMouseClicks(bool captures);
    Settings settings() const;

    CaptureMediaType mediaType() const override { return CaptureMediaType::Video; }
    std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const override;

private:
    mutable std::mutex m_mutex;
    Settings m_settings; // guarded by m_mutex
};

using CaptureScreenInputPtr = std::shared_ptr<CaptureScreenInput>;

} // namespace plat
