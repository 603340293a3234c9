#include "QLXAVFoundation/Source/Capture Interface/AskForPermission.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Support/ApplicationIdentification.h"
#include "QLXShared/Source/Trust/TrustController.h"
#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Capture/CaptureDevice.h"

namespace {

constexpr int kPermissionPrivacyButton = 1001;

QString permissionText(const char *format)
{
    return QString::fromUtf8(format).replace(QStringLiteral("%@"), ApplicationIdentification::applicationName());
}

} // namespace

AskForPermission::AskForPermission()
    : m_alertRunner([](const QString &title, const QString &message) {
        auto alert = QLXAlert::alertWithTwoButtons(
            title, QStringLiteral("OK"), std::optional<QString>(QStringLiteral("Privacy Settings")), "%@", message);
        return alert->runModal();
    })
    , m_opener([](bool audio) {
        TrustController controller;
        if (audio)
            controller.openMicrophonePrivacySettings();
        else
            controller.openCameraPrivacySettings();
    })
{}

QString AskForPermission::audioTitle() { return permissionText("%@ needs your permission to record audio"); }

QString AskForPermission::audioMessage()
{
    return permissionText("Please go to System Preferences, Security & Privacy, and give %@ access to the Microphone.");
}

QString AskForPermission::cameraTitle() { return permissionText("%@ needs your permission to record the camera"); }

QString AskForPermission::cameraMessage()
{
    return permissionText("Please go to System Preferences, Security & Privacy, and give %@ access to the Camera.");
}

void AskForPermission::askPermissionForAudio(bool prompt, PermissionHandler handler)
{
    std::make_shared<AskForPermission>()->askPermissionForAudioWithPrompt(prompt, std::move(handler));
}

void AskForPermission::askPermissionForCamera(bool prompt, PermissionHandler handler)
{
    std::make_shared<AskForPermission>()->askPermissionForCameraWithPrompt(prompt, std::move(handler));
}

void AskForPermission::askPermissionForAudioWithPrompt(bool prompt, PermissionHandler handler)
{
    if (prompt)
        handler = checkGrant(audioTitle(), audioMessage(), true, std::move(handler));
    requestPermissionFor(plat::CaptureMediaType::Audio, std::move(handler));
}

void AskForPermission::askPermissionForCameraWithPrompt(bool prompt, PermissionHandler handler)
{
    if (prompt)
        handler = checkGrant(cameraTitle(), cameraMessage(), false, std::move(handler));
    requestPermissionFor(plat::CaptureMediaType::Video, std::move(handler));
}

AskForPermission::PermissionHandler AskForPermission::checkGrant(const QString &title, const QString &message,
                                                                 bool audioSettings, PermissionHandler handler)
{
    std::shared_ptr<AskForPermission> self = shared_from_this();
    return [self, title, message, audioSettings, handler](qint64 before, qint64 after, bool granted) {
        Serializer::dispatchOnMainIfRequired([=] {
            if (!granted && before != 0) {
                if (self->m_alertRunner && self->m_alertRunner(title, message) == kPermissionPrivacyButton
                    && self->m_opener)
                    self->m_opener(audioSettings);
            }
            if (handler)
                handler(before, after, granted);
        });
    };
}

void AskForPermission::requestPermissionFor(plat::CaptureMediaType type, PermissionHandler handler)
{
    const std::shared_ptr<const Version> system = Utils::systemVersion();
    if (system && system->isHighSierraOrBelow()) {
        if (handler)
            handler(0, 3, true);
        return;
    }
    const qint64 before = permissionStatusForMediaType(type);
    std::shared_ptr<AskForPermission> self = shared_from_this();
    requestPermissionsFor(type, [self, type, before, handler](bool granted) {
        const qint64 after = self->permissionStatusForMediaType(type);
        if (handler)
            Serializer::dispatchOnMainIfRequired([=] { handler(before, after, granted); });
    });
}

void AskForPermission::requestPermissionsFor(plat::CaptureMediaType type, GrantHandler handler)
{
    const qint64 status = permissionStatusForMediaType(type);
    if (status == plat::CaptureDevice::Authorized) {
        if (handler)
            handler(true);
    } else if (status == plat::CaptureDevice::Restricted || status == plat::CaptureDevice::Denied) {
        if (handler)
            handler(false);
    } else {
        plat::CaptureDevice::requestAccessForMediaType(type, handler);
    }
}

qint64 AskForPermission::permissionStatusForMediaType(plat::CaptureMediaType type) const
{
    const std::shared_ptr<const Version> system = Utils::systemVersion();
    if (!system || system->isMojaveOrAbove())
        return plat::CaptureDevice::authorizationStatusForMediaType(type);
    return plat::CaptureDevice::Authorized;
}
