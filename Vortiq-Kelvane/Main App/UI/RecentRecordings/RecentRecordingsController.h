#pragma once
// The recent-recordings list: the pop-over of the main window's recent
// recordings button. One row per recording of the manager, newest first (a
// recording being encoded shows a progress row); from the list the user
// deletes a recording, opens it in the editor, shares its movie, drags its
// movie out, clears the missing ones or all of them, and through the rows'
// contextual menu opens or reveals the movie, turns its preset into a new
// preset, records again with its preset, encodes it again, locates a moved
// movie or shares it with one of the video sharing services.
//
// Menu items are told apart by their tags (MenuChecker): 1000 open, 1001
// reveal, 1002 use as preset, 1003 new recording, 1004 locate, 1005 encode
// again, 1006 the sharing items and their separator (added at each opening).
//
// Threads: main thread only. The manager's list and loading state may change
// on its loader's threads: the observations move to the main thread before
// they touch the list. Rows read the manager through its locked accessors.
#include "VortiqKelvaneAppExport.h"

#include "Models/RecentRecording.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QTableWidget;
class RecentRecordingsTableCellView;

// The video sharing services the rows offer and the one call that shares a
// movie with one of them. Without hooks installed (the application) they are
// the sharing manager's services and its shareRecordingAtURL; tests install
// their own.
struct VORTIQKELVANEAPP_EXPORT RecentRecordingsSharing
{
    struct Service
    {
        QString menuItemTitle;
        QImage image;
        std::shared_ptr<void> service; // the sharing manager's own object
    };
    std::function<std::vector<Service>()> services;
    std::function<void(const QUrl &movie, const std::shared_ptr<void> &service)> share;

    static void install(RecentRecordingsSharing sharing);
    static RecentRecordingsSharing installed();
};

class VORTIQKELVANEAPP_EXPORT RecentRecordingsController : public BaseViewController
{
public:
    enum Tag : int {
        kTagOpen = 1000,
        kTagReveal = 1001,
        kTagUseAsPreset = 1002,
        kTagNewRecording = 1003,
        kTagLocate = 1004,
        kTagReEncode = 1005,
        kTagShare = 1006
    };
    static constexpr int kMaximumVisibleRows = 8;
    static constexpr int kRowHeight = 48;

    // The locate panel: title, prompt, start folder or file, file types;
    // answers the chosen file or nothing (cancelled). Tests answer it.
    struct OpenPanelRequest
    {
        QString title;
        QString prompt;
        QString startPath;
        QStringList allowedFileTypes;
    };
    using OpenPanelRunner = std::function<std::optional<QString>(const OpenPanelRequest &request)>;
    static void setOpenPanelRunner(OpenPanelRunner runner);

    RecentRecordingsController();
    ~RecentRecordingsController() override;

    // --- Outlets ---------------------------------------------------------------------
    QLabel *recentRecordingsLabel() const { return m_heading; }
    QPushButton *clearMissingButton() const { return m_clearMissing; }
    QPushButton *clearAllButton() const { return m_clearAll; }
    QLabel *noRecentRecordingsFoundLabel() const { return m_singleLabel; }
    QTableWidget *recentRecordingsTableView() const { return m_table; }
    QMenu *contextualMenu() const { return m_menu; }
    int clipViewHeight() const { return m_clipViewHeight; }
    RecentRecordingPtr clickedRecentRecording() const { return m_clicked; }
    // The rows' content: the manager's list when last reloaded.
    const std::vector<RecentRecordingPtr> &arrangedObjects() const { return m_content; }

    // --- Derived ------------------------------------------------------------------------
    bool shouldShowSingleLabel() const;
    QString singleLabelText() const;

    // --- View life -----------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidDisappear() override;
    void setupConstraints() override;
    void updateViewConstraints() override;
    // Reloads the rows from the manager. Only rows in or near the visible
    // part have their views (cellWidget): the visible ones at once, the
    // others near them in the next turn of the main loop; others get theirs
    // when scrolled to.
    void reloadData();
    void updateClipViewHeight();

    // --- Commands --------------------------------------------------------------------------
    void clearMissingRecentRecordings();
    void clearAllRecentRecordings();
    // Pops the contextual menu up for the row of the view (or where the
    // pointer is, outside a row).
    void showRecentRecordingsContextualMenu(QWidget *sender);
    // Prepares the menu for the recording of the row (-1: none).
    void menuWillOpenForRow(int row);
    bool validateMenuItem(QAction *item) const;
    void openRecentRecordings();
    void showRecentRecordingInFinder();
    void useRecentRecordingAsPreset();
    void newRecordingWithRecentRecording();
    void findRecentRecordingFile();
    void reEncodeRecentRecording();
    void shareRecentRecording(QAction *sender);
    static bool popoverShouldDetach() { return true; }
    // Closes the pop-over (its window) when it is shown.
    void dismiss();

    // --- Rows --------------------------------------------------------------------------------
    // "encodingRecording" for a recording of the content that is encoding,
    // else "recentRecording".
    QString identifierForRow(int row) const;
    RecentRecordingsTableCellView *viewForRow(int row);
    // The movie of the first row dragged out, or null when no drag starts.
    QMimeData *writeRowsToPasteboard(const std::vector<int> &rows) const;

    // --- Sharing items ---------------------------------------------------------------------------
    static std::vector<RecentRecordingsSharing::Service> sharingServicesForRecentRecording();
    static void addServices(const std::vector<RecentRecordingsSharing::Service> &services, QMenu *menu,
                            RecentRecordingsController *target);
    static void addStandardSharingServicesToMenu(QMenu *menu, RecentRecordingsController *target);

private:
    void announceDerivedProperties();
    // Views for the rows in and near sight, none for the others; a kept
    // row view is given its recording again when refreshKept.
    void populateRowsInSight(bool refreshKept = false);
    void buildContextualMenu();

    QLabel *m_heading = nullptr;
    QPushButton *m_clearMissing = nullptr;
    QPushButton *m_clearAll = nullptr;
    QLabel *m_singleLabel = nullptr;
    QTableWidget *m_table = nullptr;
    QMenu *m_menu = nullptr;
    int m_clipViewHeight = 0;
    RecentRecordingPtr m_clicked;
    std::vector<RecentRecordingPtr> m_content;
    std::vector<plat::ObservationToken> m_loadedTokens; // from viewDidLoad to the end
    std::vector<plat::ObservationToken> m_appearedTokens; // while the view is shown
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The rows that may have views (from the last population; -1: none).
    int m_rowsWithViewsFirst = -1;
    int m_rowsWithViewsLast = -1;
    bool m_nearRowsQueued = false; // the rows near sight are built in the next turn
    bool m_buildNearRows = false; // set while that turn builds them
};
