#pragma once
// Asks for permission to record the microphone or the camera and reports
// the outcome (status before, status after, granted); with prompting, a
// refusal the system did not ask about this time is explained by an alert
// that can open the privacy settings.
//
// Threads: no state. Handlers run on the main thread (the alert is modal
// there); a request made on the main thread with the status already decided
// calls its handler before it returns.
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureTypes.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class QLXAVFOUNDATION_EXPORT AskForPermission : public std::enable_shared_from_this<AskForPermission>
{
public:
    using PermissionHandler = std::function<void(qint64 before, qint64 after, bool granted)>;
    using GrantHandler = std::function<void(bool granted)>;
    // Shows the refusal alert; answers the button pressed (1000 first, 1001
    // "Privacy Settings"). Replaceable for tests.
    using AlertRunner = std::function<int(const QString &title, const QString &message)>;

    static void askPermissionForAudio(bool prompt, PermissionHandler handler);
    static void askPermissionForCamera(bool prompt, PermissionHandler handler);

    AskForPermission();
    void askPermissionForAudioWithPrompt(bool prompt, PermissionHandler handler);
    void askPermissionForCameraWithPrompt(bool prompt, PermissionHandler handler);
    PermissionHandler checkGrant(const QString &title, const QString &message, bool audioSettings,
                                 PermissionHandler handler);
    void requestPermissionFor(plat::CaptureMediaType type, PermissionHandler handler);
    void requestPermissionsFor(plat::CaptureMediaType type, GrantHandler handler);
    virtual qint64 permissionStatusForMediaType(plat::CaptureMediaType type) const;
    virtual ~AskForPermission() = default;

    void setAlertRunner(AlertRunner runner) { m_alertRunner = std::move(runner); }
    // Opens the Microphone (audio) or Camera privacy settings; replaceable for tests.
    void setPrivacySettingsOpener(std::function<void(bool audio)> opener) { m_opener = std::move(opener); }

    static QString audioTitle();
    static QString audioMessage();
    static QString cameraTitle();
    static QString cameraMessage();

private:
    AlertRunner m_alertRunner;
    std::function<void(bool audio)> m_opener;
};
