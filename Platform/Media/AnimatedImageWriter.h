#pragma once
// Writes an endlessly looping animated image, one picture after another,
// through FFmpeg:
//   GIF   loop count 0 (for ever), no global colour table: each picture gets
//         its own palette (palettegen with stats_mode=single, paletteuse with
//         new=1); the delay is stored in centiseconds, rounded to the nearest.
//   APNG  plays 0 (for ever), RGB pictures; the delay is stored as a fraction
//         (nearest with 16-bit terms).
// Every picture shows for the same delay, the last one included.
//
// The file is written under a temporary name in the output's folder and moved
// to the output path only by finish(), which never replaces a file: when
// something is at the path by then, finishing fails and the temporary file is
// removed. abort() (and destroying an unfinished writer) removes it too.
// Everything goes through the descriptor the temporary file was made with,
// never through its name: a link put in its place is neither followed nor
// moved nor removed (finishing then fails). The finished file gets the mode
// of a new file under the process's umask.
//
// Threads: one thread at a time; the writer holds no locks.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <utility>

struct AVFrame;

namespace plat {

// The image types an animated image can be written as.
PLAT_MEDIA_EXPORT extern const QString kImageTypeGIF; // "com.compuserve.gif"
PLAT_MEDIA_EXPORT extern const QString kImageTypePNG; // "public.png"

class PLAT_MEDIA_EXPORT AnimatedImageWriter
{
public:
    static constexpr qint64 kFileExists = PlatformErrorCode::kAnimatedImageFileExists;
    static constexpr qint64 kCannotWrite = PlatformErrorCode::kAnimatedImageCannotWrite;

    enum class Format { GIF, APNG };
    // The format of an image type; none for other types.
    static std::optional<Format> formatForType(const QString &imageType);

    // A writer for path; null and *error when something is at path already,
    // when the delay is not a positive finite number of seconds, or when the
    // temporary file cannot be made.
    static std::unique_ptr<AnimatedImageWriter> create(const QString &path, Format format, double delaySeconds,
                                                       ErrorPtr *error = nullptr);
    ~AnimatedImageWriter();
    AnimatedImageWriter(const AnimatedImageWriter &) = delete;
    AnimatedImageWriter &operator=(const AnimatedImageWriter &) = delete;

    // Appends a picture (any pixel format the pixel buffers have; every
    // picture the size of the first). False and *error on failure, after
    // which only abort() is useful.
    bool addImage(const PixelBufferPtr &image, ErrorPtr *error = nullptr);
    // Ends the file and moves it to the path. False and *error (the
    // temporary file removed) when there is no picture, encoding fails or
    // something is at the path.
    bool finish(ErrorPtr *error = nullptr);
    // Removes the temporary file; nothing more is written.
    void abort();

    const QString &path() const { return m_path; }
    Format format() const { return m_format; }
    int imageCount() const { return m_imageCount; }
    // The delay as stored: centiseconds for GIF; numerator and denominator for APNG.
    int gifDelayCentiseconds() const;
    std::pair<int, int> apngDelay() const;

private:
    struct Encoder;
    AnimatedImageWriter(QString path, QString temporaryPath, int descriptor, Format format, double delaySeconds);
    // The temporary name still names the file behind the descriptor.
    bool temporaryNameIsOurs() const;
    bool fail(ErrorPtr *error, const QString &message);
    bool openEncoder(ErrorPtr *error);
    bool filterAndEncode(AVFrame *frame, ErrorPtr *error);
    bool drainFilters(ErrorPtr *error);
    bool convertAndEncode(AVFrame *frame, ErrorPtr *error);
    // Sends the frame (null: the end) and writes what comes out.
    bool encode(AVFrame *frame, ErrorPtr *error);

    QString m_path;
    QString m_temporaryPath;
    int m_descriptor = -1; // of the temporary file, open until finished or aborted
    Format m_format;
    double m_delaySeconds;
    int m_imageCount = 0;
    bool m_done = false;
    std::unique_ptr<Encoder> m_encoder;
};

} // namespace plat
