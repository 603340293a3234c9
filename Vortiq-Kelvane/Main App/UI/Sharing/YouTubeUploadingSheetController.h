#pragma once
// The progress sheet of a video-service upload: the phase ("Converting audio
// for YouTube...", then "Uploading..."), a progress bar, Cancel and the
// outcome. Status 0 uploading, 1 complete (the sheet closes itself 3 s after
// "Upload Complete!"), 2 cancelled by the user, 3 failed (closes at once).
//
// The handler runs once, when the sheet closes, with the status then: a
// Cancel during the wait after completion closes the sheet at once with
// status 1, and the delayed close then does nothing.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class VORTIQKELVANEAPP_EXPORT YouTubeUploadingSheetController : public BaseViewController
{
public:
    enum Status : int { kUploading = 0, kComplete = 1, kCancelled = 2, kFailed = 3 };
    using Handler = std::function<void(int status)>;
    static constexpr int kCloseDelayMs = 3000;

    explicit YouTubeUploadingSheetController(Handler handler);
    ~YouTubeUploadingSheetController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;

    int status() const { return m_status; }
    bool isUploading() const { return m_status == kUploading; }
    QString progressTitle() const { return m_progressTitle; }
    void setProgressTitle(const QString &title);
    // Shows the address of the published video as a link under the bar.
    void setPublicationURL(const QUrl &url);
    QUrl publicationURL() const { return m_publicationURL; }

    // total 0: an indeterminate bar.
    void updateProgressBar(quint64 value, quint64 total);
    void uploadComplete();
    void uploadFailed();
    void cancel();
    void closeSheetAndCallHandler();
    bool isClosed() const { return m_closed; }

    QLabel *uploadingLabel();
    QProgressBar *progressBar();
    QPushButton *cancelButton();
    QLabel *statusLabel();
    QLabel *linkLabel();

private:
    Handler m_handler;
    int m_status = kUploading;
    bool m_closed = false;
    QString m_progressTitle;
    QUrl m_publicationURL;
    QPointer<QLabel> m_logo;
    QPointer<QLabel> m_heading;
    QPointer<QFrame> m_separator;
    QPointer<QLabel> m_uploadingLabel;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_linkLabel;
};
