#pragma once
// The rows of the recent-recordings list. The common row shows the
// recording's thumbnail (with "Missing" over it while its movie cannot be
// used), its name and its summary, and a delete button; a finished
// recording's row (RecentRecordingsNormalTableCellView) adds the edit and
// share buttons, a recording being encoded
// (RecentRecordingsEncodingTableCellView) a progress indicator in their
// place. A row follows its recording's changes.
//
// Threads: main thread only (the recording's announcements hop there).
#include "VortiqKelvaneAppExport.h"

#include "Models/RecentRecording.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class RecentRecordingsController;

class VORTIQKELVANEAPP_EXPORT RecentRecordingsTableCellView : public QWidget
{
public:
    static constexpr int kSpacing = 8; // the standard spacing

    explicit RecentRecordingsTableCellView(QWidget *parent = nullptr);
    ~RecentRecordingsTableCellView() override;

    RecentRecordingPtr recentRecording() const { return m_recording; }
    // The row's recording; the labels follow it.
    void setObjectValue(const RecentRecordingPtr &recording);
    void setOwner(RecentRecordingsController *owner) { m_owner = owner; }
    RecentRecordingsController *owner() const { return m_owner; }

    QLabel *recordingDescriptionLabel() const { return m_descriptionLabel; }
    QLabel *recordingIcon() const { return m_icon; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QLabel *recordingNotFoundLabel() const { return m_notFoundLabel; }
    QLabel *recordingNameLabel() const { return m_nameLabel; }
    bool haveSetConstraints() const { return m_haveSetConstraints; }

    // Removes the recording from the list (the manager asks first while it
    // is being encoded); its movie and archive stay on disk.
    void deleteRecentRecording();
    // Shows the recording's current values.
    virtual void refresh();

protected:
    // Each row kind places its own controls once; the common set-up first.
    virtual void setupConstraints();
    QGridLayout *grid() const { return m_grid; }

private:
    RecentRecordingPtr m_recording;
    std::vector<plat::ObservationToken> m_tokens;
    RecentRecordingsController *m_owner = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QLabel *m_icon = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QLabel *m_notFoundLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QGridLayout *m_grid = nullptr;
    bool m_haveSetConstraints = false;
    friend class RecentRecordingsNormalTableCellView;
    friend class RecentRecordingsEncodingTableCellView;
};

class VORTIQKELVANEAPP_EXPORT RecentRecordingsNormalTableCellView : public RecentRecordingsTableCellView
{
public:
    explicit RecentRecordingsNormalTableCellView(QWidget *parent = nullptr);
    ~RecentRecordingsNormalTableCellView() override;

    QPushButton *shareButton() const { return m_shareButton; }
    QPushButton *editButton() const { return m_editButton; }
    // Opens the recording in the editing window.
    void openEditingViewWithRecentRecording();

protected:
    void setupConstraints() override;

private:
    QPushButton *m_shareButton = nullptr;
    QPushButton *m_editButton = nullptr;
};

class VORTIQKELVANEAPP_EXPORT RecentRecordingsEncodingTableCellView : public RecentRecordingsTableCellView
{
public:
    explicit RecentRecordingsEncodingTableCellView(QWidget *parent = nullptr);
    ~RecentRecordingsEncodingTableCellView() override;

    QProgressBar *progressView() const { return m_progressView; }
    void refresh() override;

protected:
    void setupConstraints() override;

private:
    QProgressBar *m_progressView = nullptr;
    QMetaObject::Connection m_progressConnection;
};

// Opens a recording in the editing window; the application installs the
// editor's opener (without one, the edit button does nothing but log).
class VORTIQKELVANEAPP_EXPORT EditingWindowOpener
{
public:
    using Opener = std::function<void(const RecentRecordingPtr &recording)>;
    static void setOpener(Opener opener);
    static void showEditingWindowForProject(const RecentRecordingPtr &recording);
};
