#include "Models/SharingManager.h"

#include "Controllers/Sharing/GifSharingService.h"
#include "Controllers/Sharing/YouTubeSharingService.h"
#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/VimeoAudioEncodingSheetController.h"
#include "Utilities/Categories/SharingServiceNaming.h"

#include "QLXAVFoundation/Source/Audio/MovieAAC2chDownmixer.h"
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryFile>

#include <cmath>
#include <mutex>

std::shared_ptr<SharingManager> SharingManager::sharedManager()
{
    static std::once_flag once;
    static std::shared_ptr<SharingManager> shared;
    std::call_once(once, [] { shared = create(); });
    return shared;
}

std::shared_ptr<SharingManager> SharingManager::create()
{
    return std::shared_ptr<SharingManager>(new SharingManager());
}

SharingManager::SharingManager()
    : m_videoSharingServices(getVideoSharingServicesFor(QStringLiteral("mov")))
{}

SharingManager::~SharingManager()
{
    if (m_audioDownmixer)
        cleanUpAudioDownmixer();
}

std::vector<plat::SharingServicePtr> SharingManager::getVideoSharingServicesFor(const QString &extension)
{
    // An empty file of that extension stands for the movie while the desktop
    // is asked; it is made unique in the temporary folder and removed again.
    QTemporaryFile probe(QDir::temp().filePath(QStringLiteral("TempVideoXXXXXX.") + extension));
    std::vector<plat::SharingServicePtr> services;
    if (probe.open()) {
        probe.close();
        services = plat::SharingService::sharingServicesForItems({QUrl::fromLocalFile(probe.fileName())});
    }
    services.push_back(std::make_shared<YouTubeSharingService>());
    services.push_back(std::make_shared<GifSharingService>());
    services.push_back(std::make_shared<PNGSharingService>());
    return services;
}

QStringList SharingManager::videoSharingServiceTitles() const
{
    QStringList titles;
    for (const auto &service : m_videoSharingServices)
        titles << service->title();
    return titles;
}

plat::SharingServicePtr SharingManager::sharingServiceForName(const QString &name) const
{
    if (name.isNull())
        return nullptr;
    for (const auto &service : m_videoSharingServices)
        if (service->title() == name)
            return service;
    return nullptr;
}

void SharingManager::shareRecordingAtURL(const QUrl &url, const plat::SharingServicePtr &service)
{
    // Opening the movie reads its container: off the main thread.
    auto self = shared_from_this();
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    plat::DispatchQueue::global()->async([self, url, service, path] {
        plat::ErrorPtr error;
        const plat::MediaAssetPtr asset = path.isEmpty() ? nullptr : plat::MediaAsset::assetWithPath(path, &error);
        plat::ErrorPtr usableError;
        const bool usable = asset && AssetManager::isThisAssetUsable(asset, &usableError);
        if (!usableError && !asset)
            usableError = error;
        plat::DispatchQueue::main()->async(
            [self, url, service, usable, usableError] { self->continueShare(url, service, usable, usableError); });
    });
}

void SharingManager::continueShare(const QUrl &url, const plat::SharingServicePtr &service, bool usable,
                                   const plat::ErrorPtr &error)
{
    if (!usable) {
        // One message, in the user's words; the reader's own reason is kept
        // as the cause.
        plat::ErrorPtr shown;
        ErrorDomain::setErrorCausedBy(&shown, error, "Invalid recording file.");
        SharingSheetHost::presentError(shown);
        return;
    }
    if (!service)
        return; // a preset naming a service no longer offered: nothing to do
    if (SharingServiceNaming::matchesName(*service, plat::kSharingServiceNamePostVideoOnVimeo)) {
        downmixAudioForRecording(url, service);
        return;
    }
    _shareRecordingAtURL(url, service);
}

void SharingManager::_shareRecordingAtURL(const QUrl &url, const plat::SharingServicePtr &service)
{
    if (!service)
        return;
    service->setDelegate(shared_from_this());
    service->performWithItems({url});
}

void SharingManager::downmixAudioForRecording(const QUrl &url, const plat::SharingServicePtr &service)
{
    if (m_audioDownmixer)
        cleanUpAudioDownmixer(); // one conversion at a time: the newer wins
    const auto downmixer = MovieAAC2chDownmixer::create();
    m_audioDownmixer = downmixer;
    std::weak_ptr<SharingManager> weak = shared_from_this();
    m_downmixSheet = std::make_shared<VimeoAudioEncodingSheetController>([weak] {
        if (const auto self = weak.lock())
            self->cleanUpAudioDownmixer();
    });
    SharingSheetHost::presentSheet(m_downmixSheet);
    std::weak_ptr<VimeoAudioEncodingSheetController> weakSheet = m_downmixSheet;
    downmixer->setProgressHandler([weakSheet](float progress) {
        const quint64 percent = progress > 0 && std::isfinite(progress) ? quint64(progress * 100.0f) : 0;
        plat::DispatchQueue::main()->async([weakSheet, percent] {
            if (const auto sheet = weakSheet.lock())
                sheet->updateProgressBar(percent, 100);
        });
    });
    std::weak_ptr<MovieAAC2chDownmixer> weakDownmixer = downmixer;
    downmixer->downmixMovieTo2AudioChannels(
        url.toLocalFile(),
        [weak, weakDownmixer, weakSheet, service](bool success, const QString &result, const plat::ErrorPtr &error) {
            plat::DispatchQueue::main()->async([weak, weakDownmixer, weakSheet, service, success, result, error] {
                const auto self = weak.lock();
                const auto downmixer = weakDownmixer.lock();
                // A cancelled or replaced conversion reports nothing.
                if (!self || !downmixer || self->m_audioDownmixer != downmixer)
                    return;
                if (const auto sheet = weakSheet.lock())
                    sheet->closeSheet();
                self->m_downmixSheet.reset();
                if (!success) {
                    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                                 "Could not convert the sound to two channels: %@", error);
                    self->cleanUpAudioDownmixer();
                    SharingSheetHost::presentError(error);
                    return;
                }
                self->_shareRecordingAtURL(QUrl::fromLocalFile(result), service);
            });
        });
}

void SharingManager::cleanUpAudioDownmixer()
{
    const auto downmixer = std::move(m_audioDownmixer);
    m_audioDownmixer.reset();
    m_downmixSheet.reset();
    if (!downmixer)
        return;
    downmixer->setProgressHandler({});
    downmixer->cancel();
}

void SharingManager::sharingServiceWillShareItems(plat::SharingService &, const QVariantList &) {}

void SharingManager::sharingServiceDidShareItems(plat::SharingService &service, const QVariantList &)
{
    endShare(service);
}

void SharingManager::sharingServiceDidFailToShareItems(plat::SharingService &service, const QVariantList &,
                                                       const plat::ErrorPtr &error)
{
    if (error)
        SharingSheetHost::presentError(error);
    endShare(service);
}

void SharingManager::endShare(plat::SharingService &service)
{
    service.setDelegate(nullptr);
    if (m_audioDownmixer)
        cleanUpAudioDownmixer();
}
