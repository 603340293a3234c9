#pragma once
// The one place through which a movie leaves the application as a share.
// It keeps the list of services offered for movies (the desktop's services
// for a movie file, then "YouTube", "Animated GIF" and "Animated PNG"),
// finds a service by its title, and shares a movie file with a service: the
// file is first checked to be a usable movie (tracks, a valid non-zero
// duration; else one error is shown and nothing is shared), its sound is
// converted to two channels with a progress sheet when the service is the
// desktop's video-site service, and the service is performed with the
// manager as its delegate. A service's failure with an error is shown once.
//
// A failed two-channel conversion closes its sheet and shows its error once;
// Cancel on the sheet stops the conversion, deletes its files and shares
// nothing. The converted movie stays until the service reports.
//
// Threads: the main thread. The movie check runs on a global queue and the
// downmixer reports on its own; each hops to the main queue before it
// touches the manager or a sheet. The service list is made once, when the
// manager is made, and never changes.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Desktop/SharingService.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <vector>

class MovieAAC2chDownmixer;
class VimeoAudioEncodingSheetController;

class VORTIQKELVANEAPP_EXPORT SharingManager : public plat::SharingServiceDelegate,
                                               public std::enable_shared_from_this<SharingManager>
{
public:
    // The shared manager, made on the first call.
    static std::shared_ptr<SharingManager> sharedManager();
    // A manager of its own (tests); the list is made now.
    static std::shared_ptr<SharingManager> create();
    ~SharingManager() override;

    const std::vector<plat::SharingServicePtr> &videoSharingServices() const { return m_videoSharingServices; }
    // The titles of videoSharingServices(), in order.
    QStringList videoSharingServiceTitles() const;
    // The desktop's services for a file of that extension, then the
    // application's own three.
    static std::vector<plat::SharingServicePtr> getVideoSharingServicesFor(const QString &extension);
    // The first service whose title is exactly the name; null when none.
    plat::SharingServicePtr sharingServiceForName(const QString &name) const;

    // Starts the share and returns at once.
    void shareRecordingAtURL(const QUrl &url, const plat::SharingServicePtr &service);
    void _shareRecordingAtURL(const QUrl &url, const plat::SharingServicePtr &service);
    void downmixAudioForRecording(const QUrl &url, const plat::SharingServicePtr &service);
    void cleanUpAudioDownmixer();

    std::shared_ptr<MovieAAC2chDownmixer> audioDownmixer() const { return m_audioDownmixer; }
    // The conversion sheet while a conversion runs.
    std::shared_ptr<VimeoAudioEncodingSheetController> audioDownmixSheet() const { return m_downmixSheet; }

    void sharingServiceWillShareItems(plat::SharingService &service, const QVariantList &items) override;
    void sharingServiceDidShareItems(plat::SharingService &service, const QVariantList &items) override;
    void sharingServiceDidFailToShareItems(plat::SharingService &service, const QVariantList &items,
                                           const plat::ErrorPtr &error) override;

private:
    SharingManager();
    void continueShare(const QUrl &url, const plat::SharingServicePtr &service, bool usable,
                       const plat::ErrorPtr &error);
    void endShare(plat::SharingService &service);

    std::vector<plat::SharingServicePtr> m_videoSharingServices; // made once
    std::shared_ptr<MovieAAC2chDownmixer> m_audioDownmixer; // main thread
    std::shared_ptr<VimeoAudioEncodingSheetController> m_downmixSheet; // main thread
};
