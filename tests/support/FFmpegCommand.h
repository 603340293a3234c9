#pragma once
// Test helper: runs the ffmpeg command quietly, overwriting its output.
#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace ffmpegcommand {

// True when ffmpeg ran to the end and made its output; `errors` receives its
// error output.
inline bool run(const QStringList &arguments, int timeoutMilliseconds = 60000, QByteArray *errors = nullptr)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    const bool made = ffmpeg.waitForFinished(timeoutMilliseconds) && ffmpeg.exitStatus() == QProcess::NormalExit
                      && ffmpeg.exitCode() == 0;
    if (errors)
        *errors = ffmpeg.readAllStandardError();
    return made;
}

// As run(), and a failure of the running test carries ffmpeg's error output.
inline bool runOrFail(const QStringList &arguments, int timeoutMilliseconds = 60000)
{
    QByteArray errors;
    if (run(arguments, timeoutMilliseconds, &errors))
        return true;
    ADD_FAILURE() << "ffmpeg failed: " << errors.constData();
    return false;
}

} // namespace ffmpegcommand
