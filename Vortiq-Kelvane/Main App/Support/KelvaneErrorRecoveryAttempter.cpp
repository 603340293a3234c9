#include "Support/KelvaneErrorRecoveryAttempter.h"

#include "App/AppFolders.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Support/MachineDetails.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Display/Screen.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Trust/TrustController.h"
#include "QLXShared/Source/Utils/Version.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Categories/StringPercentEscapes.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTimeZone>

#include <mutex>

const QString KelvaneErrorRecoveryAttempter::kSupportEmailAddressKey = QStringLiteral("KelvaneSupportEmailAddress");
const QString KelvaneErrorRecoveryAttempter::kDefaultSupportEmailAddress = QStringLiteral(
    "support@vortiq-kelvane.example");
const QString KelvaneErrorRecoveryAttempter::kAlertSubjectTag = QStringLiteral("QLX Alert");
const QString KelvaneErrorRecoveryAttempter::kRequestSubjectTag = QStringLiteral("QLX Request");

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRule = QString(53, QLatin1Char('-'));

QString yesNo(bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); }
QString decimal(double value) { return QString::number(value, 'f', 6); }
QString sizeText(const QSizeF &size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }
QString rectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// "-- APP ---…" to 53 characters.
QString ruleWithTitle(const QString &title)
{
    const QString start = QStringLiteral("-- %1 ").arg(title);
    return start + QString(std::max<qsizetype>(0, 53 - start.size()), QLatin1Char('-'));
}

std::mutex &recorderSourceLock()
{
    static std::mutex lock;
    return lock;
}

KelvaneErrorRecoveryAttempter::RecorderStateSource &recorderSource()
{
    static KelvaneErrorRecoveryAttempter::RecorderStateSource source;
    return source;
}

QString screenText(const Preset &preset)
{
    const plat::ScreenPtr screen = preset.selectedScreen();
    return screen ? QStringLiteral("%1 (%2)").arg(screen->displayName, rectText(screen->frame))
                  : QStringLiteral("(none)");
}

QString deviceName(const plat::CaptureDevicePtr &device)
{
    return device ? device->localizedName() : QStringLiteral("(none)");
}

QString audioInputName(const Preset &preset)
{
    const auto device = preset.selectedAudioInputAudioDevice();
    return device ? device->deviceName() : QStringLiteral("(none)");
}

QString timerLine(const char *what, quint64 type, qint32 duration, const QDateTime &at)
{
    switch (type) {
    case 0: return QStringLiteral("%1 recording: Manually").arg(QLatin1String(what));
    case 1: return QStringLiteral("%1 recording: After %2 seconds").arg(QLatin1String(what)).arg(duration);
    case 2: return QStringLiteral("%1 recording: At %2").arg(QLatin1String(what), at.toString(Qt::ISODate));
    default: return {};
    }
}

QString audioFormatName(const Preset &preset)
{
    const auto format = preset.outputAudioEncodingFormat();
    return format ? format->formatName() : QStringLiteral("(none)");
}

int channelCount(const Preset &preset)
{
    const auto layout = preset.outputAudioChannelLayout();
    return layout ? int(layout->channels()) : 0;
}

QString destination(const Preset &preset)
{
    const auto folder = preset.outputFileDestination();
    return folder ? folder->path() : QString();
}

} // namespace

void KelvaneErrorRecoveryAttempter::setRecorderStateSource(RecorderStateSource source)
{
    std::lock_guard guard(recorderSourceLock());
    recorderSource() = std::move(source);
}

QString KelvaneErrorRecoveryAttempter::supportEmailAddress()
{
    static const QRegularExpression plainAddress(QStringLiteral("^[^@\\s?&#/:]+@[A-Za-z0-9.-]+$"));
    const QString address = plat::UserDefaults::standardUserDefaults().stringForKey(kSupportEmailAddressKey);
    return plainAddress.match(address).hasMatch() ? address : kDefaultSupportEmailAddress;
}

KelvaneErrorRecoveryAttempter::KelvaneErrorRecoveryAttempter(quint64 supportOptionIndex)
    : m_supportOptionIndex(supportOptionIndex)
{}

std::shared_ptr<KelvaneErrorRecoveryAttempter> KelvaneErrorRecoveryAttempter::attempterWithSupportOptionIndex(
    quint64 index)
{
    return std::make_shared<KelvaneErrorRecoveryAttempter>(index);
}

bool KelvaneErrorRecoveryAttempter::attemptRecoveryFromError(const plat::ErrorPtr &error, quint64 optionIndex)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Attempting recovery from %@ - option %d",
           error ? error->localizedDescription() : QString(), qint64(optionIndex));
    if (optionIndex == m_supportOptionIndex)
        compose(error, kAlertSubjectTag);
    return false;
}

void KelvaneErrorRecoveryAttempter::sendInformationToSupport()
{
    attempterWithSupportOptionIndex(1)->compose(nullptr, kRequestSubjectTag);
}

std::shared_ptr<Preset> KelvaneErrorRecoveryAttempter::selectedPreset() const
{
    return PresetManager::sharedManager().selectedPreset();
}

void KelvaneErrorRecoveryAttempter::compose(const plat::ErrorPtr &error, const QString &subjectTag,
                                            std::function<void(const QUrl &)> opened)
{
    std::vector<MachineDetails::Source> sources;
    if (m_machineSources.empty())
        sources = MachineDetails::defaultSources();
    else
        for (const MachineSource &source : m_machineSources)
            sources.push_back({source.name, source.read});
    // The attempter may go before the details arrive: the rest of the report
    // is made from a copy.
    auto self = std::make_shared<KelvaneErrorRecoveryAttempter>(*this);
    MachineDetails::gather(std::move(sources), m_limit,
                           [self, error, subjectTag, opened = std::move(opened)](const QString &details) {
                               const QUrl link = self->supportEmailURLForError(error, subjectTag, details);
                               SafeLinkOpener::openLink(link);
                               if (opened)
                                   opened(link);
                           });
}

QUrl KelvaneErrorRecoveryAttempter::mailLink(const QString &subjectTag, const QString &body) const
{
    using StringPercentEscapes::stringByAddingPercentEscapesProperlyUsingEncoding;
    const QString address = supportEmailAddress();
    const QString subject = QStringLiteral("Support for Vortiq Kelvane [%1]").arg(subjectTag);
    return QUrl(QStringLiteral("mailto:?to=%1&subject=%2&body=%3")
                    .arg(stringByAddingPercentEscapesProperlyUsingEncoding(address),
                         stringByAddingPercentEscapesProperlyUsingEncoding(subject),
                         stringByAddingPercentEscapesProperlyUsingEncoding(body)),
                QUrl::StrictMode);
}

QUrl KelvaneErrorRecoveryAttempter::supportEmailURLForError(const plat::ErrorPtr &error, const QString &subjectTag,
                                                            const QString &machineDetails) const
{
    const QString body = emailBodyForError(error, machineDetails);
    QUrl link = mailLink(subjectTag, body);
    if (link.toString(QUrl::FullyEncoded).size() <= kMaximumMailLinkLength)
        return link;
    // Too long for a mail link: the report goes into a file the mail names.
    const QString folder =
        m_reportFolder.isEmpty()
            ? QDir(AppFolders::vortiqApplicationSupportPath()).filePath(QStringLiteral("Support Reports"))
            : m_reportFolder;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(
        QStringLiteral("report-%1.txt")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QSaveFile file(path);
    QString note;
    if (file.open(QIODevice::WriteOnly) && file.write(body.toUtf8()) >= 0 && file.commit())
        note = QStringLiteral("The report is too long for a mail. It is saved in the file\r\n%1\r\nPlease attach "
                              "that file to this mail.")
                   .arg(path);
    else
        note = QStringLiteral("The report is too long for a mail and could not be saved (%1).").arg(file.errorString());
    QString shortBody;
    appendSectionToString(shortBody, QStringLiteral("REPORT"), note);
    appendSectionToString(shortBody, QStringLiteral("ERROR DETAILS"),
                          error ? error->localizedDescription() : QString());
    return mailLink(subjectTag, shortBody);
}

void KelvaneErrorRecoveryAttempter::appendSectionToString(QString &text, const QString &sectionName,
                                                          const QString &sectionText)
{
    const QString trimmed = sectionText.trimmed();
    if (trimmed.isEmpty())
        return;
    text += ErrorDomain::sectionHeadingUnderline();
    text += sectionName + kCrLf;
    text += ErrorDomain::sectionHeadingUnderline();
    text += kCrLf;
    text += trimmed + kCrLf + kCrLf;
}

QString KelvaneErrorRecoveryAttempter::emailBodyForError(const plat::ErrorPtr &error,
                                                         const QString &machineDetails) const
{
    QString body;
    appendSectionToString(body, QStringLiteral("APPLICATION"), applicationInfo());
    if (error)
        appendSectionToString(body, QStringLiteral("ERROR DETAILS"), ErrorDomain::stringForErrorRecursive(error));
    appendSectionToString(body, QStringLiteral("SUMMARY"), summaryInfo());
    appendSectionToString(body, QStringLiteral("PRESET DETAILS"), presetInfo());
    appendSectionToString(body, QStringLiteral("FULL STACK TRACE"), fullTraceDetails(error));
    appendSectionToString(body, QStringLiteral("LOCALE DETAILS"), localeInfo());
    appendSectionToString(body, QStringLiteral("MACHINE DETAILS"),
                          QString(machineDetails).replace(QLatin1Char('\n'), kCrLf));
    return body;
}

QString KelvaneErrorRecoveryAttempter::applicationInfo() const
{
    const std::shared_ptr<Version> version = Version::applicationVersion();
    const auto preview = VortiqKelvanePreferences::previewOutputDevice();
    const QStringList lines {
        kCrLf + ruleWithTitle(QStringLiteral("APP")),
        QStringLiteral("Date: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)),
        QStringLiteral("Build number: %1").arg(version ? version->version() : 0),
        QStringLiteral("App version: %1").arg(version ? version->description() : QString()),
        kCrLf,
        ruleWithTitle(QStringLiteral("MAC")),
        QStringLiteral("Model Identifier: %1").arg(MachineDetails::modelIdentifier()),
        QStringLiteral("Accessibility enabled: %1").arg(yesNo(TrustController().isTrusted())),
        QStringLiteral("Audio preview device: %1").arg(preview ? preview->deviceName() : QString()),
        QStringLiteral("Vortiq Audio Capture installed: %1")
            .arg(yesNo(AudioDevice::VortiqAudioCaptureDevice() != nullptr)),
        kRule,
    };
    return lines.join(kCrLf);
}

QString KelvaneErrorRecoveryAttempter::summaryInfo() const
{
    const std::shared_ptr<Preset> preset = selectedPreset();
    RecorderState recorder;
    {
        std::lock_guard guard(recorderSourceLock());
        if (recorderSource())
            recorder = recorderSource()();
    }
    QStringList lines;
    if (!preset)
        return lines.join(kCrLf);
    lines << QStringLiteral("Preset Name: %1").arg(preset->name())
          << QStringLiteral("Requires Accessibility: %1").arg(yesNo(preset->requiresAccessibility())) << QString()
          << QStringLiteral("Recording: %1, Paused: %2").arg(yesNo(recorder.recording), yesNo(recorder.paused))
          << QStringLiteral("Recording Duration: %1s").arg(qint64(recorder.durationSeconds))
          << QStringLiteral("Recording Status: %1, %2").arg(recorder.status).arg(recorder.statusText) << QString()
          << QStringLiteral("Active Inputs:");
    if (preset->captureFromDisplay())
        lines << QStringLiteral(" - Screen: %1 with area: %2 ")
                     .arg(screenText(*preset), rectText(preset->selectedArea()));
    else
        lines << QStringLiteral(" - iOS device: %1, with area: %2")
                     .arg(deviceName(preset->selectedIOSDevice()), sizeText(preset->lastKnownIOSDeviceScreenSize()));
    if (preset->recordingCamera())
        lines << QStringLiteral(" - Camera: %1").arg(deviceName(preset->selectedCamera()));
    if (preset->recordAudioInputDevice()) {
        lines << QStringLiteral(" - Microphone input device: %1 at volume %2")
                     .arg(audioInputName(*preset), decimal(preset->audioInputDeviceVolume()))
              << QStringLiteral("    - Monitor audio input device: %1").arg(yesNo(preset->monitorAudioInputDevice()))
              << QStringLiteral("    - Dynamics: %1, Compressor: %2, EQ: %3")
                     .arg(yesNo(preset->applyDynamics()), yesNo(preset->applyCompressor()),
                          yesNo(preset->applyGraphicEQ()));
    }
    if (preset->recordApplicationAudio())
        lines << QStringLiteral(" - Application audio, monitored: %1, at volume %2")
                     .arg(yesNo(preset->monitorApplicationAudio()), decimal(preset->applicationAudioVolume()));
    lines << QString() << QStringLiteral("Output file destination: %1").arg(destination(*preset))
          << QStringLiteral("Output file container: %1").arg(preset->outputFileContainer())
          << QStringLiteral("Output video codec: %1, and actual codec: %2")
                 .arg(preset->outputVideoCodec(), preset->outputVideoCodecActual())
          << QStringLiteral("Capture video frame rate: %1").arg(decimal(preset->videoCaptureFrameRate()))
          << QStringLiteral("Output video frame rate: %1").arg(decimal(preset->outputVideoFrameRate()))
          << QStringLiteral("Output video size (pixels): %1, using retina: %2")
                 .arg(sizeText(preset->outputVideoSizeInPixels()), yesNo(preset->outputUseRetinaResolution()))
          << QStringLiteral("Output video quality: %1").arg(decimal(preset->outputVideoQuality()))
          << QStringLiteral("Output audio format: %1").arg(audioFormatName(*preset))
          << QStringLiteral("Output audio %1ch, %2Hz with bit rate: %3")
                 .arg(channelCount(*preset))
                 .arg(qint64(preset->outputAudioSampleRate()))
                 .arg(qint64(preset->outputAudioBitRate()))
          << QStringLiteral("Mix audio to single track: %1").arg(yesNo(preset->mergeAudioTracks()));
    return lines.join(kCrLf);
}

QString KelvaneErrorRecoveryAttempter::presetInfo() const
{
    const std::shared_ptr<Preset> preset = selectedPreset();
    if (!preset)
        return {};
    const Preset &p = *preset;
    QStringList lines {ruleWithTitle(QStringLiteral("PRESET")),
                       QStringLiteral("Name: %1").arg(p.name()),
                       QStringLiteral("Default: %1").arg(yesNo(p.isDefault())),
                       QStringLiteral("Requires Accessibility: %1").arg(yesNo(p.requiresAccessibility())),
                       QString(),
                       QStringLiteral("Capture from display: %1").arg(yesNo(p.captureFromDisplay()))};
    if (p.captureFromDisplay())
        lines << QStringLiteral("Selected screen: %1").arg(screenText(p))
              << QStringLiteral("Selected area: %1").arg(rectText(p.selectedArea()));
    else
        lines << QStringLiteral("Selected iOS device: %1").arg(deviceName(p.selectedIOSDevice()))
              << QStringLiteral("Last known iOS screen size: %1").arg(sizeText(p.lastKnownIOSDeviceScreenSize()));
    lines << QStringLiteral("Record camera: %1").arg(yesNo(p.recordCamera()));
    if (p.recordingCamera())
        lines << QStringLiteral("Selected camera: %1").arg(deviceName(p.selectedCamera()));
    lines << QString() << QStringLiteral("Record application audio: %1").arg(yesNo(p.recordApplicationAudio()));
    if (p.recordApplicationAudio())
        lines << QStringLiteral("Monitor application audio: %1").arg(yesNo(p.monitorApplicationAudio()))
              << QStringLiteral("Application audio volume: %1").arg(decimal(p.applicationAudioVolume()));
    lines << QStringLiteral("Record audio input device: %1").arg(yesNo(p.recordAudioInputDevice()));
    if (p.recordAudioInputDevice())
        lines << QStringLiteral("Selected audio input device: %1").arg(audioInputName(p))
              << QStringLiteral("Monitor audio input device: %1").arg(yesNo(p.monitorAudioInputDevice()))
              << QStringLiteral("Audio input device volume: %1").arg(decimal(p.audioInputDeviceVolume()))
              << QStringLiteral("Dynamics enabled: %1").arg(yesNo(p.applyDynamics()))
              << QStringLiteral("Compressor enabled: %1").arg(yesNo(p.applyCompressor()))
              << QStringLiteral("Graphic EQ enabled: %1").arg(yesNo(p.applyGraphicEQ()));
    lines << QString();
    if (const QString start = timerLine("Start", p.startRecordingTimerType(), p.startRecordingDuration(),
                                        p.startRecordingTime());
        !start.isEmpty())
        lines << start;
    if (const QString stop = timerLine("Stop", p.stopRecordingTimerType(), p.stopRecordingDuration(),
                                       p.stopRecordingTime());
        !stop.isEmpty())
        lines << stop;
    lines << QStringLiteral("Show countdown timer: %1").arg(yesNo(p.showCountdownTimer()))
          << QStringLiteral("Play hint sound: %1").arg(yesNo(p.playStopRecordingHintSound()));
    if (p.playStopRecordingHintSound())
        lines << QStringLiteral("Hint sound: %1").arg(p.stopRecordingHintSound())
              << QStringLiteral("Hint sound seconds before: %1").arg(qint64(p.stopRecordingHintSecondsBefore()));
    lines << QString() << QStringLiteral("Show mouse pointer: %1").arg(yesNo(p.showMousePointer()))
          << QStringLiteral("Animate mouse clicks: %1").arg(yesNo(p.animateMouseClicks()))
          << QStringLiteral("Show click names: %1").arg(yesNo(p.showMouseClickName()))
          << QStringLiteral("Show click count: %1").arg(yesNo(p.showMouseClickCount()))
          << QStringLiteral("Show click modifiers: %1").arg(yesNo(p.showMouseClickModifiers()))
          << QStringLiteral("Show keypresses near mouse: %1").arg(yesNo(p.showKeypressesNearMouse()))
          << QStringLiteral("Make sound on click: %1").arg(yesNo(p.makeSoundOnMouseClick()))
          << QStringLiteral("Visualize key presses: %1").arg(yesNo(p.visualiseKeyPresses()));
    if (p.visualiseKeyPresses())
        lines << QStringLiteral("Visualize key presses type: %1")
                     .arg(p.visualiseAllKeys() ? QStringLiteral("All keys") : QStringLiteral("Last key"))
              << QStringLiteral("Force key presses to uppercase: %1").arg(yesNo(p.forceKeysToUppercase()))
              << QStringLiteral("Remove duplicate key presses: %1").arg(yesNo(p.removeDuplicateKeyPresses()));
    const auto image = p.watermarkImage();
    lines
        << QStringLiteral("Image watermark: %1")
               .arg(p.useImageWatermark() && image ? image->path() : QStringLiteral("(none)"))
        << QStringLiteral("Text watermark: %1").arg(p.useTextWatermark() ? p.watermarkText() : QStringLiteral("(none)"))
        << QString() << QStringLiteral("Output file destination: %1").arg(destination(p))
        << QStringLiteral("Output file name (example): %1").arg(p.exampleOutputFileName())
        << QStringLiteral("Output file container: %1").arg(p.outputFileContainer())
        << QStringLiteral("Output video codec: %1").arg(p.outputVideoCodec())
        << QStringLiteral("Output video codec (actual): %1").arg(p.outputVideoCodecActual())
        << QStringLiteral("Capture video frame rate: %1").arg(decimal(p.videoCaptureFrameRate()))
        << QStringLiteral("Output video frame rate: %1").arg(decimal(p.outputVideoFrameRate()))
        << QStringLiteral("Output video size (pixels): %1").arg(sizeText(p.outputVideoSizeInPixels()))
        << QStringLiteral("Output video size using retina: %1").arg(yesNo(p.outputUseRetinaResolution()))
        << QStringLiteral("Output video quality: %1").arg(decimal(p.outputVideoQuality()))
        << QStringLiteral("Output audio format: %1").arg(audioFormatName(p))
        << QStringLiteral("Output audio bit rate: %1").arg(qint64(p.outputAudioBitRate()))
        << QStringLiteral("Output audio sample rate: %1").arg(qint64(p.outputAudioSampleRate()))
        << QStringLiteral("Output audio number of channels: %1").arg(channelCount(p))
        << QStringLiteral("Mix audio to single track: %1").arg(yesNo(p.mergeAudioTracks())) << QString();
    QString action;
    switch (p.postRecordingAction()) {
    case 0: action = QStringLiteral("Do nothing"); break;
    case 1: action = QStringLiteral("Edit"); break;
    case 2:
        action = QStringLiteral("Open with %1")
                     .arg(p.postRecordAppLocation().value(QStringLiteral("identifier")).toString());
        break;
    case 3: action = QStringLiteral("Share to %1").arg(p.nsSharingServiceNameToShareTo()); break;
    default: action = QStringLiteral("Unknown (%1)").arg(p.postRecordingAction()); break;
    }
    lines << QStringLiteral("Post-recording action: %1").arg(action) << QString();
    return lines.join(kCrLf);
}

QString KelvaneErrorRecoveryAttempter::localeInfo()
{
    const QLocale locale;
    const QStringList languages = QLocale::system().uiLanguages();
    const QStringList lines {
        QStringLiteral("Locale: %1").arg(locale.name()),
        QStringLiteral("Country: %1").arg(locale.nativeTerritoryName()),
        QStringLiteral("Preferred Language: %1").arg(languages.value(0)),
        QStringLiteral("App Language: %1").arg(QStringLiteral("en")),
        QStringLiteral("Timezone: %1").arg(QTimeZone::systemTimeZone().abbreviation(QDateTime::currentDateTime())),
    };
    return lines.join(kCrLf);
}

QString KelvaneErrorRecoveryAttempter::fullTraceDetails(const plat::ErrorPtr &error)
{
    if (!error)
        return {};
    return error->userInfo().value(kNSErrorAdditionsUnderlyingExceptionStackTrace).toString();
}
