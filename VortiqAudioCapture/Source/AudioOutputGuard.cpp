#include "AudioOutputGuard.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

const QString AudioOutputGuard::kRecordFileName = QStringLiteral("audio-output-guard");

namespace {

constexpr qint64 kAudioGuardMaximumRecordBytes = 4096;

std::optional<AudioOutputGuard::Record> audioGuardParse(const QByteArray &bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 3)
        return std::nullopt;
    bool pidOk = false;
    bool uidOk = false;
    AudioOutputGuard::Record record;
    record.processIdentifier = lines[0].toInt(&pidOk);
    record.userIdentifier = lines[1].toInt(&uidOk);
    record.deviceUID = lines[2];
    if (!pidOk || !uidOk || record.processIdentifier <= 0 || record.deviceUID.isEmpty())
        return std::nullopt;
    return record;
}

} // namespace

AudioOutputGuard::AudioOutputGuard(const QString &folder)
    : m_folder(folder)
{
    if (m_folder.isEmpty())
        m_folder = FileManagerNameForTempFile::temporaryDirectory().value_or(QString());
}

QString AudioOutputGuard::recordPath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(kRecordFileName);
}

void AudioOutputGuard::registerApp(qint32 processIdentifier, qint32 userIdentifier,
                                   const QString &defaultAudioDeviceUID)
{
    const QString path = recordPath();
    if (path.isEmpty() || defaultAudioDeviceUID.isEmpty() || defaultAudioDeviceUID.contains(QLatin1Char('\n')))
        return;
    QSaveFile file(path);
    const QByteArray text =
        QStringLiteral("%1\n%2\n%3\n").arg(processIdentifier).arg(userIdentifier).arg(defaultAudioDeviceUID).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Cannot write the audio output guard %@: %@", path,
                     file.errorString());
}

void AudioOutputGuard::unregisterApp(qint32 processIdentifier)
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<Record> record = audioGuardParse(file.read(kAudioGuardMaximumRecordBytes));
    file.close();
    if (!record || record->processIdentifier == processIdentifier)
        removeRecord();
}

std::optional<AudioOutputGuard::Record> AudioOutputGuard::currentRecord() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return audioGuardParse(file.read(kAudioGuardMaximumRecordBytes));
}

void AudioOutputGuard::removeRecord() const
{
    const QString path = recordPath();
    if (!path.isEmpty())
        QFile::remove(path);
}

bool AudioOutputGuard::processIsAlive(qint32 processIdentifier)
{
    if (processIdentifier == qint32(::getpid()))
        return true;
    return ::kill(pid_t(processIdentifier), 0) == 0 || errno == EPERM;
}

bool AudioOutputGuard::restoreAbandonedSwitch()
{
    std::optional<Record> record;
    {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        record = audioGuardParse(file.read(kAudioGuardMaximumRecordBytes));
    }
    if (!record) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Removing a malformed audio output guard");
        removeRecord();
        return false;
    }
    if (processIsAlive(record->processIdentifier))
        return false;
    removeRecord();
    AudioDevice::Ptr capture = AudioDevice::VortiqAudioCaptureDevice();
    AudioDevice::Ptr current = AudioDevice::defaultOutputDevice();
    if (!capture || !current || current->deviceUID() != capture->deviceUID())
        return false;
    AudioDevice::Ptr previous = AudioDevice::deviceForCoreAudioUID(record->deviceUID);
    if (!previous)
        previous = AudioDevice::firstAppleOutputDevice();
    if (!previous)
        return false;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "The output was left on the capture device by process %d: switching back to %@",
                 record->processIdentifier, previous->deviceDescriptionAndID());
    previous->makeDefaultOutputDevice();
    return true;
}
