#include "AudioOutputGuard.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>

#include <sys/types.h>
#include <unistd.h>

const QString AudioOutputGuard::kRecordFileName = QStringLiteral("audio-output-guard");

namespace {

constexpr qint64 kAudioGuardMaximumRecordBytes = 4096;
// /proc/<pid>/stat: the start time is the 22nd field. The fields after the
// command's closing parenthesis begin with the 3rd (the state), so it is the
// 20th of those, at index 19; the next one is the virtual memory size, which
// changes while the process runs.
constexpr int kAudioGuardStartTimeField = 19;

std::optional<AudioOutputGuard::Record> audioGuardParse(const QByteArray &bytes)
{
    QHash<QString, QString> values;
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || values.contains(line.left(equals)))
            return std::nullopt;
        values.insert(line.left(equals), line.mid(equals + 1));
    }
    const QStringList keys {QStringLiteral("pid"), QStringLiteral("uid"), QStringLiteral("start"),
                            QStringLiteral("boot"), QStringLiteral("device")};
    if (values.size() != keys.size())
        return std::nullopt;
    for (const QString &key : keys) {
        if (!values.contains(key))
            return std::nullopt;
    }
    bool pidOk = false;
    bool uidOk = false;
    bool startOk = false;
    AudioOutputGuard::Record record;
    record.processIdentifier = values.value(QStringLiteral("pid")).toInt(&pidOk);
    record.userIdentifier = values.value(QStringLiteral("uid")).toInt(&uidOk);
    record.processStartTime = values.value(QStringLiteral("start")).toULongLong(&startOk);
    record.bootIdentifier = values.value(QStringLiteral("boot"));
    record.deviceUID = values.value(QStringLiteral("device"));
    if (!pidOk || !uidOk || !startOk || record.processIdentifier <= 0 || record.bootIdentifier.isEmpty())
        return std::nullopt;
    return record;
}

QByteArray audioGuardText(const AudioOutputGuard::Record &record)
{
    return QStringLiteral("pid=%1\nuid=%2\nstart=%3\nboot=%4\ndevice=%5\n")
        .arg(record.processIdentifier)
        .arg(record.userIdentifier)
        .arg(record.processStartTime)
        .arg(record.bootIdentifier, record.deviceUID)
        .toUtf8();
}

} // namespace

AudioOutputGuard::AudioOutputGuard(const QString &folder)
    : m_folder(folder)
{
    if (m_folder.isEmpty())
        m_folder = plat::Bundle::main().stateFolder();
}

QString AudioOutputGuard::recordPath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(kRecordFileName);
}

std::optional<quint64> AudioOutputGuard::processStartTime(qint32 processIdentifier)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(processIdentifier));
    if (processIdentifier <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.read(kAudioGuardMaximumRecordBytes);
    // The command may hold spaces and parentheses: fields follow the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() <= kAudioGuardStartTimeField)
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields[kAudioGuardStartTimeField].toULongLong(&ok);
    return ok ? std::optional<quint64>(start) : std::nullopt;
}

QString AudioOutputGuard::currentBootIdentifier()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.read(64)).trimmed();
}

void AudioOutputGuard::registerApp(qint32 processIdentifier, qint32 userIdentifier,
                                   const QString &defaultAudioDeviceUID)
{
    const QString path = recordPath();
    if (path.isEmpty() || defaultAudioDeviceUID.contains(QLatin1Char('\n')))
        return;
    Record record;
    record.processIdentifier = processIdentifier;
    record.userIdentifier = userIdentifier;
    record.processStartTime = processStartTime(processIdentifier).value_or(0);
    record.bootIdentifier = currentBootIdentifier();
    record.deviceUID = defaultAudioDeviceUID;
    if (record.bootIdentifier.isEmpty())
        record.bootIdentifier = QStringLiteral("unknown");
    if (!QDir().mkpath(m_folder)
        || !QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Cannot make the audio output guard's folder %@",
                     m_folder);
        return;
    }
    QSaveFile file(path);
    const QByteArray text = audioGuardText(record);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Cannot write the audio output guard %@: %@", path,
                     file.errorString());
        return;
    }
    if (processIdentifier == qint32(::getpid()))
        watchCleanExit();
}

void AudioOutputGuard::unregisterApp(qint32 processIdentifier)
{
    bool malformed = false;
    const std::optional<Record> record = readRecord(&malformed);
    if (malformed || (record && record->processIdentifier == processIdentifier))
        removeRecord();
}

std::optional<AudioOutputGuard::Record> AudioOutputGuard::readRecord(bool *malformed) const
{
    *malformed = false;
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Record> record = audioGuardParse(file.read(kAudioGuardMaximumRecordBytes));
    *malformed = !record;
    return record;
}

std::optional<AudioOutputGuard::Record> AudioOutputGuard::currentRecord() const
{
    bool malformed = false;
    return readRecord(&malformed);
}

void AudioOutputGuard::removeRecord() const
{
    const QString path = recordPath();
    if (!path.isEmpty())
        QFile::remove(path);
}

bool AudioOutputGuard::processIsAlive(const Record &record)
{
    if (record.bootIdentifier != currentBootIdentifier())
        return false; // written before a reboot: every process of then is gone
    const std::optional<quint64> start = processStartTime(record.processIdentifier);
    // A process of that number that started at another time reused it.
    return start && *start == record.processStartTime;
}

bool AudioOutputGuard::restoreAbandonedSwitch()
{
    bool malformed = false;
    const std::optional<Record> record = readRecord(&malformed);
    if (malformed) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Removing a malformed audio output guard");
        removeRecord();
        return false;
    }
    if (!record || processIsAlive(*record))
        return false;
    removeRecord();
    return restore(*record);
}

bool AudioOutputGuard::restoreAtExit()
{
    bool malformed = false;
    const std::optional<Record> record = readRecord(&malformed);
    if (!record || record->processIdentifier != qint32(::getpid()))
        return false;
    removeRecord();
    return restore(*record);
}

bool AudioOutputGuard::restore(const Record &record)
{
    AudioDevice::Ptr capture = AudioDevice::VortiqAudioCaptureDevice();
    AudioDevice::Ptr current = AudioDevice::defaultOutputDevice();
    if (!capture || !current || current->deviceUID() != capture->deviceUID())
        return false;
    AudioDevice::Ptr previous = record.deviceUID.isEmpty() ? nullptr
                                                           : AudioDevice::deviceForCoreAudioUID(record.deviceUID);
    if (!previous)
        previous = AudioDevice::firstAppleOutputDevice();
    // Only virtual outputs: any of them is better than the capture device,
    // which nobody hears.
    for (const AudioDevice::Ptr &device : AudioDevice::outputDevices()) {
        if (previous)
            break;
        if (device->deviceUID() != capture->deviceUID())
            previous = device;
    }
    if (!previous)
        return false;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "The output was left on the capture device by process %d: switching back to %@",
                 record.processIdentifier, previous->deviceDescriptionAndID());
    previous->makeDefaultOutputDevice();
    return true;
}

void AudioOutputGuard::watchCleanExit()
{
    if (m_watchingExit.exchange(true) || !QCoreApplication::instance())
        return;
    const std::weak_ptr<AudioOutputGuard> weak = weak_from_this();
    plat::DispatchQueue::main()->async([weak] {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [weak] {
            if (const auto guard = weak.lock())
                guard->restoreAtExit();
        });
    });
}
