#pragma once
// Test helper: runs the ffmpeg command quietly, overwriting its output.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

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

// A lavfi source of `seconds` of 30 fps frames in planar RGB, each of one
// flat colour: red steps every frame (mod(N*24,240)), green is 128, blue
// steps every ten frames. The colour is computed for one pixel and spread by
// nearest-neighbour scaling: the same pictures as geq evaluated at every
// pixel, for a small part of its time.
inline QString steppedColourSource(int width, int height, double seconds)
{
    return QStringLiteral("nullsrc=s=1x1:r=30:d=%3,format=gbrp,"
                          "geq=r='mod(N*24,240)':g=128:b='mod(floor(N/10)*40,240)',"
                          "scale=%1:%2:flags=neighbor")
        .arg(width)
        .arg(height)
        .arg(seconds);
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

// The files made in this process by madeOnceOrFail(), by their arguments.
struct MadeFiles
{
    QTemporaryDir folder;
    std::mutex lock;
    std::map<QString, QString> made;
    int kept = 0;
};

inline MadeFiles &madeFiles()
{
    static MadeFiles files;
    return files;
}

// As runOrFail() for arguments whose last one is the output file. The first
// call in a process runs ffmpeg and keeps a copy of its output; a later call
// with the same arguments and the same kind of output file gets a copy of
// that, wherever its output goes. A suite whose every case makes the same
// movie in a fresh folder thus encodes it once; each case still gets a file
// of its own.
inline bool madeOnceOrFail(const QStringList &arguments, int timeoutMilliseconds = 60000)
{
    if (arguments.isEmpty())
        return runOrFail(arguments, timeoutMilliseconds);
    const QString output = arguments.last();
    const QString suffix = QFileInfo(output).suffix().toLower();
    const QString key = arguments.mid(0, arguments.size() - 1).join(QChar(0x1f)) + QChar(0x1f) + suffix;
    MadeFiles &files = madeFiles();
    QString made;
    {
        std::lock_guard guard(files.lock);
        const auto found = files.made.find(key);
        if (found != files.made.end())
            made = found->second;
    }
    if (!made.isEmpty()) {
        QFile::remove(output); // as ffmpeg's -y
        if (QFile::copy(made, output))
            return true;
    }
    if (!runOrFail(arguments, timeoutMilliseconds))
        return false;
    if (!files.folder.isValid())
        return true;
    QString kept;
    {
        std::lock_guard guard(files.lock);
        if (files.made.count(key))
            return true;
        kept = files.folder.filePath(QString::number(files.kept++) + QLatin1Char('.') + suffix);
    }
    if (QFile::copy(output, kept)) {
        std::lock_guard guard(files.lock);
        files.made.emplace(key, kept);
    }
    return true;
}

} // namespace ffmpegcommand
