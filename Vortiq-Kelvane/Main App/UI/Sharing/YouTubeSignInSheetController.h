#pragma once
// The sign-in sheet of the video service: while the user signs in on the
// service's page in the browser, the sheet says so and offers Cancel. It
// ends once, with the account's authorisation, or with an error:
//   kSignInClosedError (-1000): the user cancelled;
//   kSignInFailedError (-1001): the service refused the sign-in; the sheet
//     first shows the service's reason and waits for Close;
//   any other error (no free port, no browser, no network): as it came.
// Tokens and codes never reach the sheet or the log.
//
// Threads: the main thread (the end point reports there).
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class YoutubePublishingEndPoint;
struct YouTubeAuthentication;

class VORTIQKELVANEAPP_EXPORT YouTubeSignInSheetController : public BaseViewController
{
public:
    static const QString kSignInErrorDomain; // "YouTubeSignIn"
    static constexpr qint64 kSignInClosedError = -1000;
    static constexpr qint64 kSignInFailedError = -1001;
    using Completion =
        std::function<void(const std::shared_ptr<YouTubeAuthentication> &authorizer, const plat::ErrorPtr &error)>;

    YouTubeSignInSheetController(std::shared_ptr<YoutubePublishingEndPoint> endPoint, Completion completion);
    ~YouTubeSignInSheetController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;

    // Opens the service's page in the browser and waits for its answer.
    void start();
    // Cancel, or Close after a refusal.
    void cancel();
    bool isFinished() const { return m_finished; }
    bool showsRefusal() const { return m_refusal != nullptr; }

    QLabel *messageLabel();
    QPushButton *cancelButton();

    // Whether the error says the service refused the sign-in itself.
    static bool isRefusal(const plat::ErrorPtr &error);

private:
    void signInEnded(bool ok, const plat::ErrorPtr &error);
    void finish(const std::shared_ptr<YouTubeAuthentication> &authorizer, const plat::ErrorPtr &error);

    std::shared_ptr<YoutubePublishingEndPoint> m_endPoint;
    Completion m_completion;
    bool m_finished = false;
    plat::ErrorPtr m_refusal;
    QPointer<QLabel> m_logo;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_message;
    QPointer<QPushButton> m_cancel;
};
