#include "Presets/Views/PresetViewServices.h"

#include "Presets/Capabilities.h"

#include "QLXSharedModern/UI/NSOpenPanelUtils.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"

#include "Platform/Audio/Sound/Sound.h"

#include <QtCore/QUrl>
#include <QtGui/QImageReader>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>

#include <mutex>

namespace {

std::mutex &recordingAudioLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<RecordingControllerAudio> &recordingAudioSlot()
{
    static std::shared_ptr<RecordingControllerAudio> slot;
    return slot;
}

} // namespace

RecordingControllerAudio::~RecordingControllerAudio() = default;

PreviewViewHost::~PreviewViewHost() = default;

std::shared_ptr<RecordingControllerAudio> RecordingControllerAudio::shared()
{
    const std::lock_guard guard(recordingAudioLock());
    return recordingAudioSlot();
}

void RecordingControllerAudio::setShared(std::shared_ptr<RecordingControllerAudio> controller)
{
    std::shared_ptr<RecordingControllerAudio> old;
    {
        const std::lock_guard guard(recordingAudioLock());
        old = std::exchange(recordingAudioSlot(), std::move(controller));
    }
    // `old` goes here, outside the lock.
}

PresetViewShell &PresetViewShell::shared()
{
    static PresetViewShell shell;
    return shell;
}

bool PresetViewShell::isMainWindowVisible() const { return mainWindowVisible ? mainWindowVisible() : false; }

void PresetViewShell::showError(const plat::ErrorPtr &error) const
{
    if (!error)
        return;
    if (presentError) {
        presentError(error);
        return;
    }
    NotifyingAlert alert;
    alert.setText(error->localizedDescription());
    const QString suggestion = error->localizedRecoverySuggestion();
    if (!suggestion.isEmpty())
        alert.setInformativeText(suggestion);
    alert.runModal();
}

std::optional<QString> PresetViewShell::askForFolder(const QString &startFolder, const QString &title) const
{
    if (chooseFolder)
        return chooseFolder(startFolder, title);
    std::optional<QString> chosen;
    QFileDialog panel;
    NSOpenPanelUtils::chooseDestinationFolder(&panel, startFolder.isEmpty() ? std::nullopt : std::optional(startFolder),
                                              title, true,
                                              [&chosen](const QUrl &folder) { chosen = folder.toLocalFile(); });
    return chosen;
}

QStringList PresetViewShell::sharingServiceTitles() const
{
    if (videoSharingServices)
        return videoSharingServices();
    // The capabilities' list: the desktop's services, then our own.
    QStringList titles;
    for (const plat::SharingServicePtr &service : Capabilities::sharedCapabilities().videoSharingServices())
        titles << service->title();
    return titles;
}

std::optional<QString> PresetViewShell::askForImage(const QString &startFolder, const QString &title,
                                                    const QString &prompt) const
{
    if (chooseImage)
        return chooseImage(startFolder, title, prompt);
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog panel(nullptr, title, startFolder);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    panel.setLabelText(QFileDialog::Accept, prompt);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().constFirst();
}

std::optional<QColor> PresetViewShell::askForColour(const QColor &initial) const
{
    if (chooseColour)
        return chooseColour(initial);
    const QColor chosen = QColorDialog::getColor(initial);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

void PresetViewShell::playSoundFile(const QString &path, double seconds) const
{
    if (playSound) {
        playSound(path, seconds);
        return;
    }
    if (const auto sound = plat::Sound::soundWithContentsOfFile(path))
        sound->play();
}
