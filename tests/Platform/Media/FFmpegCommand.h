#pragma once
// Test helper: runs the ffmpeg command quietly; true when it made its output.
#include <QtCore/QProcess>
#include <QtCore/QStringList>

namespace ffmpegcommand {

inline bool run(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList {QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace ffmpegcommand
