#pragma once
// Decodes one picture of a movie file for previews: the first frame of its
// best video stream, converted to 8-bit RGBA (R, G, B, A bytes in memory
// order) and scaled down, aspect ratio kept, to fit a largest side.
//
// Stateless; any thread (each call opens the file on its own).
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace plat {

struct PreviewFrame
{
    int width = 0;
    int height = 0;
    int bytesPerRow = 0; // width x 4
    QByteArray rgba; // height x bytesPerRow bytes
};

class PLAT_MEDIA_EXPORT PreviewFrameDecoder
{
public:
    // Error codes (domain kPlatformErrorDomain): not a file FFmpeg reads, no
    // picture to decode, the decoder gave no frame.
    static constexpr qint64 kCannotOpenMovieError = PlatformErrorCode::kPreviewCannotOpenMovie;
    static constexpr qint64 kNoVideoStreamError = PlatformErrorCode::kPreviewNoVideoStream;
    static constexpr qint64 kCannotDecodeFrameError = PlatformErrorCode::kPreviewCannotDecodeFrame;

    PreviewFrameDecoder() = delete;

    // The first frame of the file at `path`, its larger side at most
    // maxSidePixels (0: the stream's own size). nullopt with *error when the
    // file cannot be read or has no decodable picture.
    static std::optional<PreviewFrame> decodeFirstFrame(const QString &path, int maxSidePixels,
                                                        ErrorPtr *error = nullptr);
};

} // namespace plat
