#pragma once
// Test helper: movies made with ffmpeg whose every frame shows its own number
// as ten blocks across the picture (block b white when bit b of the number is
// set), optionally with a tone; and the number read back from a '2vuy' picture.
#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <memory>

namespace numberedclip {

struct Clip
{
    QString path;
    std::shared_ptr<const plat::MediaAsset> asset;
    plat::MediaAssetTrackPtr video;
    plat::MediaAssetTrackPtr audio;
};

// `rate` as ffmpeg takes it ("25", "30000/1001"); `seconds` long; with a tone
// of `toneHz` (none for 0) at amplitude 0.5; 160 x 32 pixels, or the blocks
// scaled up to `size` ("3840x2160").
inline Clip make(const QTemporaryDir &folder, const QString &name, const QString &rate, double seconds, int toneHz = 0,
                 const QString &audioCodec = QStringLiteral("pcm_s16le"), const QString &size = QString())
{
    Clip clip;
    clip.path = folder.filePath(name);
    QString video = QStringLiteral("color=black:size=160x32:rate=%1:duration=%2,format=yuv420p,"
                                   "geq=lum='16+219*mod(floor(N/pow(2,floor(X*10/W))),2)':cb=128:cr=128")
                        .arg(rate)
                        .arg(seconds);
    if (!size.isEmpty())
        video +=
            QStringLiteral(",scale=%1:flags=neighbor").arg(QString(size).replace(QLatin1Char('x'), QLatin1Char(':')));
    QStringList arguments {"-f", "lavfi", "-i", video};
    if (toneHz > 0)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(toneHz).arg(seconds);
    arguments << "-c:v"
              << "libx264"
              << "-preset"
              << "ultrafast"
              << "-bf"
              << "2"
              << "-g"
              << "12"
              << "-pix_fmt"
              << "yuv420p";
    if (toneHz > 0)
        arguments << "-c:a" << audioCodec << "-ac"
                  << "2";
    arguments << clip.path;
    if (!ffmpegcommand::runOrFail(arguments))
        return clip;
    clip.asset = plat::MediaAsset::assetWithPath(clip.path);
    if (!clip.asset)
        return clip;
    for (const auto &track : clip.asset->tracks()) {
        if (track->isVideo() && !clip.video)
            clip.video = track;
        else if (track->isAudio() && !clip.audio)
            clip.audio = track;
    }
    return clip;
}

// The frame number a picture shows; -1 when it is no such picture.
inline int frameNumber(const plat::PixelBufferPtr &pixels)
{
    const bool bgra = pixels && pixels->pixelFormatType() == plat::kPixelFormat32BGRA;
    if (!pixels || (!bgra && pixels->pixelFormatType() != plat::kPixelFormat422YpCbCr8))
        return -1;
    pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *row = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(pixels->height() / 2);
    int number = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const int x = (2 * bit + 1) * pixels->width() / 20;
        const int luma = bgra ? row[4 * x + 1] : row[2 * x + 1]; // B G R A (grey), U Y V Y
        if (luma > 128)
            number |= 1 << bit;
    }
    pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return number;
}

} // namespace numberedclip
