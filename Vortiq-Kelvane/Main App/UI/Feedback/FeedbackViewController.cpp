#include "UI/Feedback/FeedbackViewController.h"

#include "Support/KelvaneErrorRecoveryAttempter.h"

#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"
#include "QLXShared/Source/Support/SupportPropertyListReader.h"
#include "QLXShared/Source/Utils/ScreenNiceDisplay.h"
#include "QLXShared/Source/Utils/Version.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

const QString FeedbackViewController::kEndpointKey = QStringLiteral("KelvaneFeedbackEndpoint");
const QString FeedbackViewController::kVotingPageKey = QStringLiteral("KelvaneFeedbackVotingPage");
const QString FeedbackViewController::kPlaceholderEmailAddress = QStringLiteral("anonymous@vortiq-kelvane.example");
const QString FeedbackViewController::kSuccessMessage = QStringLiteral("Thank you for your feedback.");
const QString FeedbackViewController::kErrorMessage = QStringLiteral("There was an error sending your feedback.");

namespace {

plat::UserDefaults &feedbackSettings() { return plat::UserDefaults::standardUserDefaults(); }

const QVariantMap &feedbackDefaults()
{
    static const QVariantMap defaults {
        {FeedbackViewController::kEndpointKey, QStringLiteral("https://support.vortiq-kelvane.example/ticket")},
        {FeedbackViewController::kVotingPageKey, QStringLiteral("https://feedback.vortiq-kelvane.example/")},
    };
    return defaults;
}

QUrl settingUrl(const QString &key)
{
    feedbackSettings().registerDefaults(feedbackDefaults());
    return QUrl(feedbackSettings().stringForKey(key), QUrl::StrictMode);
}

QString versionString()
{
    const std::shared_ptr<Version> version = Version::applicationVersion();
    return version ? version->longDescription() : QStringLiteral("unknown");
}

} // namespace

FeedbackViewController::FeedbackViewController(QDateTime launchTime)
    : m_launchTime(std::move(launchTime))
{}

FeedbackViewController::~FeedbackViewController()
{
    if (m_operation)
        m_operation->cancel();
}

QString FeedbackViewController::sceneClassName() const { return QStringLiteral("FeedbackViewController"); }

QUrl FeedbackViewController::endpoint() { return settingUrl(kEndpointKey); }
QUrl FeedbackViewController::votingPage() { return settingUrl(kVotingPageKey); }

void FeedbackViewController::loadView()
{
    auto *form = new QWidget;
    setView(form);
    m_closeTime = QDateTime::currentDateTime();
    m_intro = new QLabel(QObject::tr("Tell us what you like, what you miss and what went wrong. Name and e-mail "
                                     "address are optional; give them if you would like an answer."),
                         form);
    m_intro->setWordWrap(true);
    m_name = new QLineEdit(form);
    m_name->setPlaceholderText(QObject::tr("Name (optional)"));
    m_email = new QLineEdit(form);
    m_email->setPlaceholderText(QObject::tr("E-mail address (optional)"));
    m_feedback = new QPlainTextEdit(form);
    m_feedback->setTabChangesFocus(true);
    m_sentFacts = new QLabel(form);
    m_sentFacts->setWordWrap(true);
    m_sentFacts->setText(QObject::tr("Sent with your feedback: your name and address if given, this version (%1), "
                                     "the time you spent in the application, your screens' names and sizes, and "
                                     "whether the sound capture component is installed.")
                             .arg(versionString()));
    m_send = new QPushButton(QObject::tr("Send Feedback"), form);
    m_cancel = new QPushButton(QObject::tr("Cancel"), form);
    m_vote = new QPushButton(QObject::tr("Vote on Features…"), form);
    m_spinner = new QProgressBar(form);
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(60);
    m_spinner->hide();

    // Return moves on from the name and the address; in the text it is a
    // line break.
    QObject::connect(m_name.data(), &QLineEdit::returnPressed, form, [this] { m_email->setFocus(); });
    QObject::connect(m_email.data(), &QLineEdit::returnPressed, form, [this] { m_feedback->setFocus(); });
    QObject::connect(m_feedback.data(), &QPlainTextEdit::textChanged, form, [this] { updateSendButton(); });
    QObject::connect(m_send.data(), &QPushButton::clicked, form, [this] { sendFeedback(); });
    QObject::connect(m_cancel.data(), &QPushButton::clicked, form, [this] { closeWindow(); });
    QObject::connect(m_vote.data(), &QPushButton::clicked, form, [this] { goToVotingPage(); });

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QObject::tr("Name:"), form), 0, 0);
    fields->addWidget(m_name.data(), 0, 1);
    fields->addWidget(new QLabel(QObject::tr("E-mail:"), form), 1, 0);
    fields->addWidget(m_email.data(), 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_vote.data());
    buttons->addStretch(1);
    buttons->addWidget(m_spinner.data());
    buttons->addWidget(m_cancel.data());
    buttons->addWidget(m_send.data());
    auto *column = new QVBoxLayout(form);
    const int inset = int(UIConstants::standardInset());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(int(UIConstants::standardSpacing()));
    column->addWidget(m_intro.data());
    column->addLayout(fields);
    column->addWidget(m_feedback.data(), 1);
    column->addWidget(m_sentFacts.data());
    column->addLayout(buttons);
    form->resize(520, 420);
    updateSendButton();
}

void FeedbackViewController::setupConstraints()
{
    // The form is laid out by its layouts; nothing to constrain.
    BaseViewController::setupConstraints();
}

bool FeedbackViewController::canSendFeedback() const
{
    return m_feedback && !m_feedback->toPlainText().trimmed().isEmpty();
}

void FeedbackViewController::updateSendButton()
{
    if (!m_send)
        return;
    m_send->setEnabled(canSendFeedback() && !isSending());
}

QString FeedbackViewController::problemDescription() const
{
    QStringList screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens << QStringLiteral("%1 (%2 x %3)")
                       .arg(ScreenNiceDisplay::humanReadableName(screen))
                       .arg(int(screen->geometry().width()))
                       .arg(int(screen->geometry().height()));
    const qint64 seconds = m_launchTime.isValid() ? m_launchTime.secsTo(m_closeTime) : 0;
    return QStringLiteral("Duration spent in the app: %1\nAttached screens: %2\nVortiq Audio Capture: %3\n\n%4")
        .arg(seconds)
        .arg(screens.join(QStringLiteral(", ")),
             AudioDevice::VortiqAudioCaptureDevice() ? QStringLiteral("Yes") : QStringLiteral("No"),
             m_feedback ? m_feedback->toPlainText().trimmed() : QString());
}

QList<QPair<QString, QString>> FeedbackViewController::formFields() const
{
    const QString name = m_name ? m_name->text().trimmed() : QString();
    const QString email = m_email ? m_email->text().trimmed() : QString();
    return {
        {QStringLiteral("productName"), QStringLiteral("Vortiq Kelvane")},
        {QStringLiteral("versionString"), versionString()},
        {QStringLiteral("userName"), name.isEmpty() ? QStringLiteral("Anonymous") : name},
        {QStringLiteral("emailAddress"), email.isEmpty() ? kPlaceholderEmailAddress : email},
        {QStringLiteral("summary"), QStringLiteral("User feedback for Vortiq Kelvane")},
        {QStringLiteral("problemDescription"), problemDescription()},
        {QStringLiteral("dest"), QStringLiteral("uv")},
    };
}

void FeedbackViewController::sendFeedback()
{
    if (isSending() || !canSendFeedback())
        return;
    m_send->setEnabled(false);
    m_spinner->show();
    plat::HttpRequest request;
    request.method = "POST";
    request.url = endpoint();
    request.setFormBody(formFields());
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_operation = plat::HttpClient::start(std::move(request), {}, [weak](const plat::HttpResponse &response) {
        if (const auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock()))
            self->finished(response);
    });
}

void FeedbackViewController::finished(const plat::HttpResponse &response)
{
    m_operation.reset();
    if (response.cancelled)
        return;
    if (response.isSuccess()) {
        const std::optional<QVariantMap> answer = SupportPropertyListReader::readDictionary(response.body);
        if (answer && answer->value(QStringLiteral("status")).typeId() == QMetaType::QString
            && answer->value(QStringLiteral("status")).toString() == QLatin1String("ok")) {
            showFeedbackSuccess();
            return;
        }
    }
    showFeedbackError();
}

void FeedbackViewController::runAlert(AlertStyle style, const QString &message, const QString &text)
{
    const QStringList buttons {QStringLiteral("Close")};
    if (m_alertRunner) {
        m_alertRunner(style, message, text, buttons);
        return;
    }
    NotifyingAlert alert(view()->window());
    alert.setIcon(style == AlertStyle::Critical ? QMessageBox::Critical : QMessageBox::Information);
    alert.setMessageText(message);
    alert.setInformativeTextPlain(text);
    for (const QString &button : buttons)
        alert.addButtonWithTitle(button);
    alert.runModal();
}

void FeedbackViewController::showFeedbackSuccess()
{
    m_spinner->hide();
    runAlert(AlertStyle::Informational, kSuccessMessage,
             QStringLiteral("Your feedback is important to us - we appreciate you taking the time to provide it."));
    closeWindow();
}

void FeedbackViewController::showFeedbackError()
{
    m_spinner->hide();
    runAlert(AlertStyle::Critical, kErrorMessage,
             QStringLiteral("Please try again. If the problem persists, you can contact us at %1.")
                 .arg(KelvaneErrorRecoveryAttempter::supportEmailAddress()));
    updateSendButton();
}

void FeedbackViewController::closeWindow()
{
    if (QWidget *window = view()->window())
        window->hide();
}

void FeedbackViewController::goToVotingPage() { SafeLinkOpener::openLink(votingPage()); }
