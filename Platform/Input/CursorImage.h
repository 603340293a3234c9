#pragma once
// The picture of the mouse cursor: its pixels (premultiplied ARGB), hot spot
// and scale, an identity that tells cursor pictures apart, and the cursor
// the X server shows now (read through its fixes extension).
//
// Archived under "PlatCursor" with the keys "image" (PNG data), "hotSpot"
// (a point, pixels) and "scale" (pixels per point).
//
// Immutable once made (decoding fills a fresh instance before it is shared),
// so any thread may read a published CursorImage. current() may be called
// from any thread: each thread asks over an X connection of its own (made on
// its first call, closed when the thread ends), so no lock is involved.
#include "PlatformInputExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>

namespace plat {

class CursorImage;
using CursorImagePtr = std::shared_ptr<const CursorImage>;

PLAT_INPUT_EXPORT extern const QString kCursorImageErrorDomain; // "CursorImageErrorDomain"
enum CursorImageError : qint64 {
    kCursorImageNoDisplayError = 1, // no X display to connect to
    kCursorImageNoExtensionError = 2, // the server (or this system) lacks the fixes extension 2.0+
    kCursorImageRequestError = 3, // the server refused the request
};

class PLAT_INPUT_EXPORT CursorImage : public Coding
{
public:
    static const QString kClassName; // "PlatCursor"
    static const QString kImageKey; // "image"
    static const QString kHotSpotKey; // "hotSpot"
    static const QString kScaleKey; // "scale"

    // An empty picture (for decoding).
    CursorImage();
    // The image is kept as premultiplied ARGB; a scale of 0 or less (or NaN)
    // counts as 1.
    CursorImage(const QImage &image, QPoint hotSpot, double scale = 1.0);
    ~CursorImage() override;

    // The cursor the server shows now; null without an error when the cursor
    // is hidden (an empty or fully transparent picture); null and *error when
    // the server cannot be asked. The X server's cursor serial lets repeated
    // calls for an unchanged cursor hand back the same object.
    static CursorImagePtr current(ErrorPtr *error = nullptr);

    const QImage &image() const { return m_image; }
    QPoint hotSpot() const { return m_hotSpot; }
    double scale() const { return m_scale; }
    QSize sizeInPixels() const { return m_image.size(); }
    QSizeF sizeInPoints() const;
    bool isEmpty() const { return m_image.isNull() || m_image.width() == 0 || m_image.height() == 0; }
    // Whether every pixel is fully transparent (or there are none).
    bool isFullyTransparent() const;

    // The 16-byte MD5 digest of the width, the height (both 32-bit
    // little-endian) and the pixels (each a 32-bit little-endian
    // premultiplied ARGB value, row by row); computed once.
    QByteArray identity() const;

    // "<PlatCursor: 32x32 px, hot spot {x, y}, scale s>".
    QString description() const;

    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    static QByteArray digestOf(const QImage &image);

    QImage m_image;
    QPoint m_hotSpot;
    double m_scale = 1.0;
    QByteArray m_identity; // set with the image, never changed afterwards
};

} // namespace plat
