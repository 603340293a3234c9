#include "UI/Sharing/YouTubeSignInSheetController.h"

#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"

#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Network/OAuth2CodeFlow.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

const QString YouTubeSignInSheetController::kSignInErrorDomain = QStringLiteral("YouTubeSignIn");

namespace {

QString signInText(const char *text) { return QCoreApplication::translate("YouTubeSignInSheet", text); }

// The end point's error for a redirect that carried the service's refusal.
const QString kRedirectRefusalDomain = QStringLiteral("VortiqAuth");

} // namespace

YouTubeSignInSheetController::YouTubeSignInSheetController(std::shared_ptr<YoutubePublishingEndPoint> endPoint,
                                                           Completion completion)
    : m_endPoint(std::move(endPoint))
    , m_completion(std::move(completion))
{}

YouTubeSignInSheetController::~YouTubeSignInSheetController()
{
    if (!m_finished && m_endPoint) {
        m_endPoint->setSignInHandler({});
        m_endPoint->stopLocalHTTPServer();
    }
}

QString YouTubeSignInSheetController::sceneClassName() const { return QStringLiteral("YouTubeSignInSheetController"); }

void YouTubeSignInSheetController::loadView()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("YouTubeSignInSheet"));
    m_logo = SharingSheetParts::makeLogo(QStringLiteral("youtube-sharing-logo"), sheet);
    m_heading = SharingSheetParts::makeHeading(signInText("Sign in to YouTube"), sheet);
    m_message = new QLabel(signInText("Sign in on the YouTube page in your web browser, then come back here."), sheet);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_cancel = new QPushButton(signInText("Cancel"), sheet);
    QObject::connect(m_cancel.data(), &QPushButton::clicked, sheet, [this] { cancel(); });
    setView(sheet);
}

void YouTubeSignInSheetController::setupConstraints()
{
    const int inset = int(UIConstants::standardInset());
    auto *grid = SharingSheetParts::makeSheetGrid(view(), inset);
    grid->addWidget(m_logo, 0, 0);
    grid->addWidget(m_heading, 0, 1, Qt::AlignVCenter);
    grid->addWidget(m_message, 1, 0, 1, 2);
    grid->addWidget(m_cancel, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    BaseViewController::setupConstraints();
}

QLabel *YouTubeSignInSheetController::messageLabel()
{
    view();
    return m_message;
}

QPushButton *YouTubeSignInSheetController::cancelButton()
{
    view();
    return m_cancel;
}

bool YouTubeSignInSheetController::isRefusal(const plat::ErrorPtr &error)
{
    if (!error)
        return false;
    if (error->domain() == kRedirectRefusalDomain)
        return true;
    return error->domain() == plat::kOAuth2ErrorDomain
           && (error->code() == plat::kOAuth2ServiceRefusedError || plat::OAuth2CodeFlow::isGrantRefused(error));
}

void YouTubeSignInSheetController::start()
{
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_endPoint->setSignInHandler([weak](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &error) {
        if (const auto self = std::static_pointer_cast<YouTubeSignInSheetController>(weak.lock()))
            self->signInEnded(ok, error);
    });
    // A failure to start reports through the handler as well.
    m_endPoint->beginOAuthSignInProcess();
}

void YouTubeSignInSheetController::signInEnded(bool ok, const plat::ErrorPtr &error)
{
    if (m_finished || m_refusal)
        return;
    if (ok) {
        finish(m_endPoint->oAuth2Authentication(), nullptr);
        return;
    }
    if (isRefusal(error)) {
        // The refusal is told here, once; the share then ends quietly.
        m_refusal = error;
        m_endPoint->setSignInHandler({});
        messageLabel()->setText(signInText("YouTube did not sign you in: %1").arg(error->localizedDescription()));
        cancelButton()->setText(signInText("Close"));
        return;
    }
    finish(nullptr, error);
}

void YouTubeSignInSheetController::cancel()
{
    if (m_finished)
        return;
    if (m_refusal) {
        finish(nullptr, plat::Error::make(kSignInErrorDomain, kSignInFailedError, m_refusal->localizedDescription()));
        return;
    }
    m_endPoint->stopLocalHTTPServer();
    finish(nullptr,
           plat::Error::make(kSignInErrorDomain, kSignInClosedError, signInText("The sign-in was cancelled.")));
}

void YouTubeSignInSheetController::finish(const std::shared_ptr<YouTubeAuthentication> &authorizer,
                                          const plat::ErrorPtr &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_endPoint->setSignInHandler({});
    SharingSheetHost::dismissSheet(std::static_pointer_cast<ViewController>(shared_from_this()));
    if (const Completion completion = std::move(m_completion))
        completion(authorizer, error);
}
