#include "Platform/Capture/CaptureScreenInput.h"

#include "Platform/Capture/ScreenSourcePrivate.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Media/PixelBuffer.h"

#include <cmath>

namespace plat {

ScreenCaptureGeometry ScreenCaptureGeometry::compute(const QRect &displayPixels, double backingScale,
                                                     const QRectF &cropPoints, double scaleFactor,
                                                     std::uint32_t pixelFormat)
{
    ScreenCaptureGeometry geometry;
    if (displayPixels.isEmpty() || !(backingScale > 0) || !(scaleFactor > 0))
        return geometry;
    QRect pixels = displayPixels;
    if (cropPoints.width() > 0 && cropPoints.height() > 0) {
        const double displayHeightPoints = displayPixels.height() / backingScale;
        // Bottom-left origin in points to top-left origin in root pixels.
        const double left = cropPoints.x() * backingScale;
        const double top = (displayHeightPoints - cropPoints.y() - cropPoints.height()) * backingScale;
        const QRect crop(int(std::lround(left)) + displayPixels.x(), int(std::lround(top)) + displayPixels.y(),
                         int(std::lround(cropPoints.width() * backingScale)),
                         int(std::lround(cropPoints.height() * backingScale)));
        pixels = crop.intersected(displayPixels);
    }
    if (pixels.isEmpty())
        return geometry;
    int width = std::max(1, int(std::lround(pixels.width() * scaleFactor)));
    int height = std::max(1, int(std::lround(pixels.height() * scaleFactor)));
    if (pixelFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange || pixelFormat == kPixelFormat420YpCbCr8Planar) {
        width = std::max(2, width & ~1);
        height = std::max(2, height & ~1);
    }
    geometry.sourcePixels = pixels;
    geometry.outputSize = QSize(width, height);
    return geometry;
}

std::shared_ptr<CaptureScreenInput> CaptureScreenInput::screenInputWithDisplayID(DisplayID displayID, ErrorPtr *error)
{
    SyntheticScreen synthetic;
    bool known = SyntheticScreen::findScreen(displayID, &synthetic);
    if (!known && displayID != 0)
        known = ScreenList::shared().current()->screenWithID(displayID) != nullptr;
    if (!known) {
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kNoScreen,
                                QStringLiteral("There is no screen with the display identifier %1.").arg(displayID)));
        return nullptr;
    }
    return std::make_shared<CaptureScreenInput>(displayID);
}

CaptureScreenInput::CaptureScreenInput(DisplayID displayID) { m_settings.displayID = displayID; }

DisplayID CaptureScreenInput::displayID() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.displayID;
}

QRectF CaptureScreenInput::cropRect() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.cropRect;
}

void CaptureScreenInput::setCropRect(const QRectF &rect)
{
    std::lock_guard lock(m_mutex);
    m_settings.cropRect = rect;
}

MediaTime CaptureScreenInput::minFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.minFrameDuration;
}

void CaptureScreenInput::setMinFrameDuration(const MediaTime &duration)
{
    std::lock_guard lock(m_mutex);
    m_settings.minFrameDuration = duration.isNumeric() && duration.seconds() > 0 ? duration : MediaTime::make(1, 30);
}

double CaptureScreenInput::scaleFactor() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.scaleFactor;
}

bool CaptureScreenInput::setScaleFactor(double factor)
{
    if (!(factor > 0 && factor <= 1.0))
        return false;
    std::lock_guard lock(m_mutex);
    m_settings.scaleFactor = factor;
    return true;
}

bool CaptureScreenInput::capturesCursor() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.capturesCursor;
}

void CaptureScreenInput::setCapturesCursor(bool captures)
{
    std::lock_guard lock(m_mutex);
    m_settings.capturesCursor = captures;
}

bool CaptureScreenInput::capturesMouseClicks() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.capturesMouseClicks;
}

void CaptureScreenInput::setCapturesMouseClicks(bool captures)
{
    std::lock_guard lock(m_mutex);
    m_settings.capturesMouseClicks = captures;
}

CaptureScreenInput::Settings CaptureScreenInput::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::unique_ptr<CaptureSourcePrivate> CaptureScreenInput::makeSource(ErrorPtr *error) const
{
    auto self = std::static_pointer_cast<const CaptureScreenInput>(shared_from_this());
    return makeScreenSource(std::move(self), error);
}

} // namespace plat
