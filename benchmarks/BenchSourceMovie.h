#pragma once
// The `ffmpeg` command as a peer, and the generated source movie the playback
// and encode benchmarks share: a test pattern with a 440 Hz tone, H.264
// (libx264 veryfast, 4:2:0) and AAC.
#include "BenchCpuTime.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

// Runs `ffmpeg` with the arguments (no shell): its CPU seconds, or -1 when it
// failed.
inline double benchRunFFmpeg(const QStringList &arguments)
{
    std::vector<QByteArray> bytes {"ffmpeg"};
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    argv.push_back(nullptr);
    return benchRunPeerCpuSeconds(argv.data());
}

// `tags`: further output arguments (colour tags).
inline bool benchMakeSourceMovie(const QString &path, const QSize &size, int framesPerSecond, int seconds,
                                 const QStringList &tags = {})
{
    return benchRunFFmpeg(QStringList {"-v", "error", "-y", "-f", "lavfi", "-i",
                                       QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                                           .arg(size.width())
                                           .arg(size.height())
                                           .arg(framesPerSecond)
                                           .arg(seconds),
                                       "-f", "lavfi", "-i",
                                       QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                                       "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"}
                          + tags + QStringList {path})
           >= 0;
}
