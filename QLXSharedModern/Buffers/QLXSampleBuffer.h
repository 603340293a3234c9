#pragma once
// One captured or decoded frame (a sample buffer, or a bare pixel buffer)
// with its size, its surface and its upload into a rectangle texture of the
// current OpenGL context; and the system's tests of which pixel formats can
// be drawn.
//
// A wrapper holds one buffer at a time: set a sample buffer on a wrapper
// that holds none (a fresh one, or one after releaseCMSampleBuffer()).
// Surfaces: a surface-backed pixel buffer is its own surface (its memory can
// be shared); other pixel buffers have none.
//
// Threads: the wrapped buffers are read and changed under the object's mutex; size
// and row bytes are read without it. The texture upload runs on the thread
// whose OpenGL context is current.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <mutex>

// The wrapper's record of the frame it holds.
struct QLXSampleBufferInternal
{
    plat::SampleBufferPtr sampleBuffer; // none for a wrapper made from a pixel buffer
    plat::PixelBufferPtr pixelBuffer;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bytesPerRow = 0;
    plat::PixelBufferPtr ioSurface; // only set from a sample buffer
};

class QLXSHAREDMODERN_EXPORT QLXSampleBuffer
{
public:
    // An empty wrapper, for setBufferUsingCMSampleBuffer().
    QLXSampleBuffer();
    // A wrapper of the pixel buffer (size and row bytes recorded, no sample
    // buffer, no surface). A null buffer throws plat::Exception "InvalidBuffer".
    explicit QLXSampleBuffer(const plat::PixelBufferPtr &pixelBuffer);
    ~QLXSampleBuffer();
    QLXSampleBuffer(const QLXSampleBuffer &) = delete;
    QLXSampleBuffer &operator=(const QLXSampleBuffer &) = delete;

    // A copy of the record.
    QLXSampleBufferInternal getInternal() const;

    // Saves the pixels as a PNG file in the folder under the first free name
    // Buffer.png, Buffer2.png, ...; false and *error when there are no pixels
    // or the file cannot be written. The file appears complete or not at all.
    bool writeToFolder(const QString &folderPath, plat::ErrorPtr *error = nullptr) const;

    plat::SampleBufferPtr cmSampleBuffer() const;
    // Holds the sample buffer and its image buffer; records the surface's size
    // and row bytes when the image buffer has a surface. A null buffer throws
    // plat::Exception "NilSampleBuffer".
    void setBufferUsingCMSampleBuffer(const plat::SampleBufferPtr &sampleBuffer);
    // Lets go of the pixel buffer, then the sample buffer (size, row bytes and
    // the surface entry stay).
    void releaseCMSampleBuffer();

    plat::PixelBufferPtr pixelBuffer() const;
    std::uint64_t width() const { return m_width.load(); }
    std::uint64_t height() const { return m_height.load(); }
    std::uint64_t bytesPerRow() const { return m_bytesPerRow.load(); }
    QSizeF size() const;

    // Uploads the frame into the texture (rectangle target) of the current
    // context as RGB, whatever its pixel format (plat::GLPixelBufferUpload).
    // Throws plat::Exception: "NoIOSurface" without a surface, "GLError"
    // without a current context, one named "QLXSampleBuffer" for a pixel
    // format that cannot be drawn, "CantPuntBuffer" when the upload fails.
    void updateTextureFromSampleBuffer(std::uint32_t textureName);

    // Null without a pixel buffer; the surface otherwise. A pixel buffer
    // without one throws plat::Exception "NoIOSurface".
    plat::PixelBufferPtr ioSurface() const;

    // "[QLXSampleBuffer: 1920x1080]"
    QString description() const;

    static std::uint32_t yuvPixelFormatType();
    static std::uint32_t rgbPixelFormatType();
    static std::uint32_t pixelBufferFormatType(bool yuv);
    static bool isRGBPixelFormatType(std::uint32_t pixelFormat);
    static bool isYUVPixelFormatType(std::uint32_t pixelFormat);

private:
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    plat::SampleBufferPtr m_sampleBuffer;
    plat::PixelBufferPtr m_pixelBuffer;
    plat::PixelBufferPtr m_ioSurface;
    // Read without the mutex.
    std::atomic<std::uint64_t> m_width {0};
    std::atomic<std::uint64_t> m_height {0};
    std::atomic<std::uint64_t> m_bytesPerRow {0};
};
