#pragma once
// The details sheet of a video-service upload: the signed-in account (with
// Change Account), the video's title, category, description, tags and
// visibility, the terms of the service with their link, Cancel and Upload.
//
// Every close through a button calls the handler once with the action (0
// cancel, 1 change account, 2 upload); only the upload carries the
// properties ("title", "category", "description", "tags", "visibility").
// Upload is enabled only while the title is not blank and categories are
// there; Return presses it. The chosen visibility is kept in the settings
// ("kYouTubeLastUsedVisibility") as soon as it is chosen.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class VORTIQKELVANEAPP_EXPORT YouTubeSharingSheetController : public BaseViewController
{
public:
    enum Action : int { kCancel = 0, kChangeAccount = 1, kUpload = 2 };
    using Handler = std::function<void(int action, const QVariantMap &properties)>;
    static const QString kLastUsedVisibilityKey; // "kYouTubeLastUsedVisibility"
    static const QString kTermsOfServiceAddress;

    YouTubeSharingSheetController(const QString &accountName, const QString &recordingTitle, Handler handler);
    ~YouTubeSharingSheetController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;

    QString accountName() const { return m_accountName; }
    QString recordingTitle() const { return m_recordingTitle; }
    void setRecordingTitle(const QString &title);
    QString recordingCategory() const { return m_recordingCategory; }
    void setRecordingCategory(const QString &category);
    QString recordingDescription() const { return m_recordingDescription; }
    void setRecordingDescription(const QString &description);
    QStringList recordingTags() const { return m_recordingTags; }
    void setRecordingTags(const QStringList &tags);
    QString recordingVisibility() const { return m_recordingVisibility; }
    void setRecordingVisibility(const QString &visibility);
    QVariantList categories() const { return m_categories; }
    // [{"value": "public", "title": "Public"}, unlisted, private]
    static QVariantList visibilities();
    bool hasValidTitle() const;
    bool hasCategories() const { return !m_categories.isEmpty(); }

    // Categories (each {"id", "snippet": {"title"}}), shown sorted by title;
    // the first one given is chosen when none is yet.
    void setVideoCategories(const QVariantList &categories);

    void cancel() { closeSheetAndCallHandlerWithAction(kCancel); }
    void changeAccount() { closeSheetAndCallHandlerWithAction(kChangeAccount); }
    void next() { closeSheetAndCallHandlerWithAction(kUpload); }
    void closeSheetAndCallHandlerWithAction(int action);
    // Keeps the visibility in the settings, on disk at once.
    void updateVisibility();

    QLabel *accountNameLabel();
    QLineEdit *titleTextField();
    QComboBox *categoryPopup();
    QPlainTextEdit *descriptionTextField();
    QLineEdit *tagsTokenField();
    QComboBox *visibilityPopup();
    QLabel *termsOfServiceLabel();
    QLabel *titleWarningLabel();
    QPushButton *uploadButton();
    QPushButton *cancelButton();
    QPushButton *changeAccountButton();

private:
    QVariantMap properties() const;
    void updateControls();

    QString m_accountName;
    QString m_recordingTitle;
    QString m_recordingCategory;
    QString m_recordingDescription;
    QStringList m_recordingTags;
    QString m_recordingVisibility;
    QVariantList m_categories;
    Handler m_handler;
    bool m_updatingControls = false;

    QPointer<QLabel> m_logo;
    QPointer<QLabel> m_heading;
    QPointer<QFrame> m_topSeparator;
    QPointer<QFrame> m_bottomSeparator;
    QPointer<QLabel> m_accountLabel, m_accountName_, m_titleLabel, m_categoryLabel, m_descriptionLabel, m_tagsLabel,
        m_tagsInstructions, m_visibilityLabel, m_terms, m_titleWarning;
    QPointer<QLineEdit> m_title;
    QPointer<QComboBox> m_category;
    QPointer<QPlainTextEdit> m_description;
    QPointer<QLineEdit> m_tags;
    QPointer<QComboBox> m_visibility;
    QPointer<QPushButton> m_changeAccount, m_cancel, m_upload;
};
