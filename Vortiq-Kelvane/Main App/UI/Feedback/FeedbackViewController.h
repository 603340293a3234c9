#pragma once
// The feedback form: a name, an e-mail address and the feedback text, sent
// with a few facts (time spent in the application, the screens, whether the
// sound capture component is installed) as one form request to the maker's
// support-ticket endpoint. The answer is a property list whose "status" is
// "ok" when the ticket was taken. A second button opens the maker's
// feedback and voting page.
//
// The form lists what it sends under the text field. The endpoint and the
// voting page are settings (https only; the client refuses anything else).
// Every failure (no network, an HTTP error, an answer that is not a
// property list, another status) ends in one error alert and lets the user
// try again; a success thanks the user and closes the form.
//
// Threads: the main thread; the client calls back there.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Network/HttpClient.h"
#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <functional>

class VORTIQKELVANEAPP_EXPORT FeedbackViewController : public BaseViewController
{
public:
    static const QString kEndpointKey; // "KelvaneFeedbackEndpoint"
    static const QString kVotingPageKey; // "KelvaneFeedbackVotingPage"
    static const QString kPlaceholderEmailAddress;
    static const QString kSuccessMessage; // "Thank you for your feedback."
    static const QString kErrorMessage; // "There was an error sending your feedback."

    enum class AlertStyle { Informational, Critical };
    // Runs an alert (tests answer here); the default shows a NotifyingAlert.
    using AlertRunner =
        std::function<void(AlertStyle style, const QString &message, const QString &text, const QStringList &buttons)>;

    // `launchTime`: when the application started (the time spent counts from it).
    explicit FeedbackViewController(QDateTime launchTime);
    ~FeedbackViewController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;

    void setAlertRunner(AlertRunner runner) { m_alertRunner = std::move(runner); }

    // The form's fields as sent.
    QList<QPair<QString, QString>> formFields() const;
    QString problemDescription() const;
    bool canSendFeedback() const;

    void sendFeedback();
    void closeWindow();
    void goToVotingPage();
    bool isSending() const { return m_operation != nullptr; }

    QLineEdit *nameTextField() const { return m_name.data(); }
    QLineEdit *emailTextField() const { return m_email.data(); }
    QPlainTextEdit *feedbackTextField() const { return m_feedback.data(); }
    QPushButton *sendFeedbackButton() const { return m_send.data(); }
    QPushButton *cancelButton() const { return m_cancel.data(); }
    QProgressBar *spinner() const { return m_spinner.data(); }
    QLabel *sentFactsLabel() const { return m_sentFacts.data(); }
    QDateTime closeTime() const { return m_closeTime; }

    static QUrl endpoint();
    static QUrl votingPage();

private:
    void showFeedbackSuccess();
    void showFeedbackError();
    void finished(const plat::HttpResponse &response);
    void updateSendButton();
    void runAlert(AlertStyle style, const QString &message, const QString &text);

    QDateTime m_launchTime;
    QDateTime m_closeTime;
    AlertRunner m_alertRunner;
    plat::HttpOperationPtr m_operation;
    QPointer<QLabel> m_intro;
    QPointer<QLineEdit> m_name;
    QPointer<QLineEdit> m_email;
    QPointer<QPlainTextEdit> m_feedback;
    QPointer<QLabel> m_sentFacts;
    QPointer<QPushButton> m_send;
    QPointer<QPushButton> m_cancel;
    QPointer<QPushButton> m_vote;
    QPointer<QProgressBar> m_spinner;
};
