#include "Platform/Input/CursorImage.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QtEndian>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plat {

const QString kCursorImageErrorDomain = QStringLiteral("CursorImageErrorDomain");
const QString CursorImage::kClassName = QStringLiteral("PlatCursor");
const QString CursorImage::kImageKey = QStringLiteral("image");
const QString CursorImage::kHotSpotKey = QStringLiteral("hotSpot");
const QString CursorImage::kScaleKey = QStringLiteral("scale");

namespace {

[[maybe_unused]] const bool kCursorImageRegistered = registerArchiveClassWhenLoaded<CursorImage>(
    CursorImage::kClassName);

// The fixes extension's requests the cursor reader uses.
struct CursorFixesLibrary
{
    xcb_extension_t *extension = nullptr;
    decltype(&xcb_xfixes_query_version) queryVersion = nullptr;
    decltype(&xcb_xfixes_query_version_reply) queryVersionReply = nullptr;
    decltype(&xcb_xfixes_get_cursor_image) getCursorImage = nullptr;
    decltype(&xcb_xfixes_get_cursor_image_reply) getCursorImageReply = nullptr;
    decltype(&xcb_xfixes_get_cursor_image_cursor_image) cursorImagePixels = nullptr;
    decltype(&xcb_xfixes_get_cursor_image_cursor_image_length) cursorImageLength = nullptr;

    bool isLoaded() const
    {
        return extension && queryVersion && queryVersionReply && getCursorImage && getCursorImageReply
               && cursorImagePixels && cursorImageLength;
    }

    static const CursorFixesLibrary &shared()
    {
        static const CursorFixesLibrary library = load();
        return library;
    }

private:
    static CursorFixesLibrary load()
    {
        CursorFixesLibrary library;
        library.extension = &xcb_xfixes_id;
        library.queryVersion = &xcb_xfixes_query_version;
        library.queryVersionReply = &xcb_xfixes_query_version_reply;
        library.getCursorImage = &xcb_xfixes_get_cursor_image;
        library.getCursorImageReply = &xcb_xfixes_get_cursor_image_reply;
        library.cursorImagePixels = &xcb_xfixes_get_cursor_image_cursor_image;
        library.cursorImageLength = &xcb_xfixes_get_cursor_image_cursor_image_length;
        return library;
    }
};

// One connection per calling thread (a capture queue's thread keeps its
// own), so no lock is held while the server answers.
class CursorFixesConnection
{
public:
    static CursorFixesConnection &forThisThread()
    {
        thread_local CursorFixesConnection connection;
        return connection;
    }

    CursorImagePtr current(ErrorPtr *error)
    {
        if (!ensureConnected(error))
            return nullptr;
        const CursorFixesLibrary &fixes = CursorFixesLibrary::shared();
        xcb_generic_error_t *replyError = nullptr;
        auto *reply = fixes.getCursorImageReply(m_connection, fixes.getCursorImage(m_connection), &replyError);
        if (!reply) {
            const int code = replyError ? replyError->error_code : 0;
            std::free(replyError);
            if (xcb_connection_has_error(m_connection))
                disconnect();
            fail(error, Error::make(kCursorImageErrorDomain, kCursorImageRequestError,
                                    format("The X server did not hand out the cursor image (error %d)", code)));
            return nullptr;
        }
        CursorImagePtr cursor = imageOf(fixes, reply);
        std::free(reply);
        return cursor;
    }

private:
    CursorFixesConnection() = default;
    ~CursorFixesConnection() { disconnect(); }

    bool ensureConnected(ErrorPtr *error)
    {
        if (m_connection)
            return true;
        const CursorFixesLibrary &fixes = CursorFixesLibrary::shared();
        if (!fixes.isLoaded())
            return fail(error, Error::make(kCursorImageErrorDomain, kCursorImageNoExtensionError,
                                           QStringLiteral("The X fixes extension library is not installed")));
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return fail(error, Error::make(kCursorImageErrorDomain, kCursorImageNoDisplayError,
                                           QStringLiteral("There is no X display to read the cursor from")));
        }
        const xcb_query_extension_reply_t *present = xcb_get_extension_data(connection, fixes.extension);
        auto *version = present && present->present
                            ? fixes.queryVersionReply(connection, fixes.queryVersion(connection, 4, 0), nullptr)
                            : nullptr;
        const bool usable = version && version->major_version >= 2;
        std::free(version);
        if (!usable) {
            xcb_disconnect(connection);
            return fail(error, Error::make(kCursorImageErrorDomain, kCursorImageNoExtensionError,
                                           QStringLiteral("The X server has no fixes extension 2.0 or later")));
        }
        m_connection = connection;
        return true;
    }

    void disconnect()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_lastSerial = 0;
        m_lastCursor.reset();
        m_lastHidden = false;
    }

    // The picture of a reply; the last one again while the server's serial
    // says the cursor is unchanged.
    CursorImagePtr imageOf(const CursorFixesLibrary &fixes, const xcb_xfixes_get_cursor_image_reply_t *reply)
    {
        if (reply->cursor_serial != 0 && reply->cursor_serial == m_lastSerial)
            return m_lastHidden ? nullptr : m_lastCursor;
        const int width = reply->width;
        const int height = reply->height;
        const int length = fixes.cursorImageLength(reply);
        QImage image;
        if (width > 0 && height > 0 && length >= width * height) {
            image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            const std::uint32_t *pixels = fixes.cursorImagePixels(reply);
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), pixels + std::size_t(y) * std::size_t(width),
                            std::size_t(width) * sizeof(std::uint32_t));
        }
        auto cursor = std::make_shared<const CursorImage>(image, QPoint(reply->xhot, reply->yhot), 1.0);
        m_lastSerial = reply->cursor_serial;
        m_lastHidden = cursor->isEmpty() || cursor->isFullyTransparent();
        m_lastCursor = m_lastHidden ? nullptr : cursor;
        return m_lastCursor;
    }

    // Used by the owning thread only.
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_lastSerial = 0;
    CursorImagePtr m_lastCursor;
    bool m_lastHidden = false;
};

} // namespace

CursorImage::CursorImage() = default;

CursorImage::CursorImage(const QImage &image, QPoint hotSpot, double scale)
    : m_image(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_hotSpot(hotSpot)
    , m_scale(std::isfinite(scale) && scale > 0.0 ? scale : 1.0)
    , m_identity(digestOf(m_image))
{}

CursorImage::~CursorImage() = default;

CursorImagePtr CursorImage::current(ErrorPtr *error) { return CursorFixesConnection::forThisThread().current(error); }

QSizeF CursorImage::sizeInPoints() const { return QSizeF(m_image.width() / m_scale, m_image.height() / m_scale); }

bool CursorImage::isFullyTransparent() const
{
    for (int y = 0; y < m_image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
        for (int x = 0; x < m_image.width(); ++x) {
            if (qAlpha(row[x]) != 0)
                return false;
        }
    }
    return true;
}

QByteArray CursorImage::identity() const { return m_identity; }

QByteArray CursorImage::digestOf(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto addWord = [&hash](std::uint32_t value) {
        const std::uint32_t little = qToLittleEndian(value);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&little), sizeof little));
    };
    addWord(std::uint32_t(image.width()));
    addWord(std::uint32_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            addWord(row[x]);
    }
    return hash.result();
}

QString CursorImage::description() const
{
    return format("<%@: %dx%d px, hot spot {%d, %d}, scale %g>", kClassName, m_image.width(), m_image.height(),
                  m_hotSpot.x(), m_hotSpot.y(), m_scale);
}

void CursorImage::encodeWithCoder(KeyedArchiver &coder) const
{
    QByteArray png;
    if (!m_image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        m_image.save(&buffer, "PNG");
    }
    coder.encodeData(png, kImageKey);
    coder.encodePoint(QPointF(m_hotSpot), kHotSpotKey);
    coder.encodeDouble(m_scale, kScaleKey);
}

bool CursorImage::initWithCoder(KeyedUnarchiver &coder)
{
    const QByteArray png = coder.decodeData(kImageKey);
    QImage image;
    if (!png.isEmpty() && !image.loadFromData(png, "PNG"))
        return false; // a damaged picture reads as no cursor
    const QPointF hotSpot = coder.decodePoint(kHotSpotKey);
    const double scale = coder.decodeDouble(kScaleKey);
    m_image = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_hotSpot = hotSpot.toPoint();
    m_scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    m_identity = digestOf(m_image);
    return true;
}

} // namespace plat
