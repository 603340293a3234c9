#pragma once
// The main window's content: the preset column on the leading side, the
// settings of the current mode beside it and the bottom bar beneath.
//
// Two modes: simple (0) hides the preset column, disables the preset list
// and records with the default preset; advanced (1) shows the column and the
// settings of the selected preset. The last mode is stored under
// "lastSelectedMode" (a first launch opens in simple mode), and the window
// frame used in each mode is stored in the preferences (lastBasicFrame,
// lastAdvancedFrame). Switching between modes gives the window the size last
// used in the mode entered (the content's fitting size the first time),
// keeping its horizontal centre and top edge, on its screen
// (MainWindowPlacement).
//
// The settings shown for each mode come from the mode view factory (by
// default the simple settings view and the advanced tabs), made on the
// mode's first use and kept, so a later switch only shows them again.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>

class PresetTable;
class QMenu;
class QPushButton;
class RecordButton;
class NotificationController;
class NotificationsViewController;
class QTimer;
class QWidget;
class ViewController;

class VORTIQKELVANEAPP_EXPORT VortiqMainController
{
public:
    enum Mode : unsigned { kSimpleMode = 0, kAdvancedMode = 1 };
    static const QString kLastSelectedModeKey; // "lastSelectedMode"
    static constexpr int kPresetColumnWidth = 250;

    using ModeViewFactory = std::function<std::shared_ptr<ViewController>(unsigned mode)>;
    // Shows a one-button alert (message, informative text); tests answer it.
    using PresetAlertRunner = std::function<void(const QString &message, const QString &informative)>;

    // Preset command tags.
    enum PresetTag : int {
        kTagNewPreset = 301,
        kTagDuplicatePreset = 302,
        kTagDeletePreset = 303,
        kTagRenamePreset = 304,
        kTagMakePresetDefault = 305,
        kTagAddBuiltInPresets = 306
    };
    // Where a preset command comes from: the add or remove button, the main
    // menu (acts on the selected row) or a row's context menu (acts on the
    // clicked row).
    enum class PresetSender { Button, MainMenu, ContextMenu };

    explicit VortiqMainController(ModeViewFactory factory = {});
    ~VortiqMainController();
    VortiqMainController(const VortiqMainController &) = delete;
    VortiqMainController &operator=(const VortiqMainController &) = delete;

    QWidget *view() const { return m_view.data(); }
    // The window the view is in: placement acts on it.
    void setWindow(QWidget *window) { m_window = window; }

    unsigned mode() const { return m_mode; }
    const std::shared_ptr<ViewController> &currentController() const { return m_current; }
    PresetTable *presetTable() const;
    QWidget *presetContainer() const { return m_presetContainer.data(); }
    RecordButton *recordingButton() const;

    // Enters the stored mode on the first appearance, then follows the
    // preset manager's selection.
    void viewWillAppear();
    void switchToMode(unsigned mode);
    // Toggles between the two modes.
    void switchMode();

    // --- Preset list commands ---------------------------------------------
    // The row a command acts on (-1: none).
    int targetRow(PresetSender sender) const;
    void addNewPreset(PresetSender sender);
    void duplicatePreset(PresetSender sender);
    void deletePreset(PresetSender sender);
    void renamePreset(PresetSender sender);
    void makePresetDefault(PresetSender sender);
    void addBuiltInPresets();
    bool validatePresetCommand(int tag, PresetSender sender) const;
    // The context menu of the rows (items tagged 301 to 306).
    QMenu *presetContextMenu() const;
    void setPresetAlertRunner(PresetAlertRunner runner) { m_alertRunner = std::move(runner); }
    // The row whose name editing was asked for last (-1: none).
    int lastEditedRow() const { return m_lastEditedRow; }

    // --- Notifications ----------------------------------------------------
    // The controller pop-overs are presented from (the window's content).
    void setPresentingController(const std::shared_ptr<ViewController> &controller) { m_presenting = controller; }
    bool hasNotifications() const { return !m_notifications.isEmpty(); }
    const QList<std::shared_ptr<NotificationController>> &notifications() const { return m_notifications; }
    const std::shared_ptr<NotificationController> &trustNotification() const { return m_trustNotification; }
    const std::shared_ptr<NotificationsViewController> &notificationsViewController() const
    {
        return m_notificationsViewController;
    }
    // Toggles the list's pop-over, anchored to the sender (the icon button when none).
    void showNotifications(QWidget *sender);
    void hideNotifications();
    void addNotification(const std::shared_ptr<NotificationController> &notification, bool forceToTop = false);
    void removeNotification(const std::shared_ptr<NotificationController> &notification);
    void showAccessibilityNotificationIfNeeded();
    void checkTrustHasBeenGiven();
    // Whether the process may watch keys and clicks (tests answer it).
    void setTrustQuery(std::function<bool()> query) { m_trustQuery = std::move(query); }
    bool trustCheckPending() const;
    QWidget *notificationsIconButton() const;
    QWidget *notificationsButton() const;

    QRectF lastBasicModeFrameRect() const;
    void setLastBasicModeFrameRect(const QRectF &frame);
    QRectF lastAdvancedModeFrameRect() const;
    void setLastAdvancedModeFrameRect(const QRectF &frame);

private:
    void reloadPresetTable();
    void placeWindowForMode(unsigned mode);

    ModeViewFactory m_factory;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_presetContainer;
    QPointer<PresetTable> m_presetTable;
    QPointer<QPushButton> m_addPresetButton;
    QPointer<QPushButton> m_removePresetButton;
    QPointer<QMenu> m_presetContextMenu;
    PresetAlertRunner m_alertRunner;
    QPointer<QWidget> m_contentArea;
    QPointer<QWidget> m_buttonsContainer;
    QPointer<RecordButton> m_recordButton;
    QPointer<QWidget> m_window;
    std::shared_ptr<ViewController> m_current;
    // The settings of each mode, made on first use.
    std::shared_ptr<ViewController> m_modeControllers[2];
    unsigned m_mode = kSimpleMode;
    bool m_reloading = false;
    void setHasNotificationsShown();
    void observeSelectedPresetAccessibility();
    std::weak_ptr<ViewController> m_presenting;
    QList<std::shared_ptr<NotificationController>> m_notifications;
    std::shared_ptr<NotificationController> m_trustNotification;
    // Banners also posted to the desktop (the main window was hidden when
    // they came), by the desktop notice that shows each.
    std::map<const NotificationController *, quint64> m_desktopNotices;
    void postToDesktopIfHidden(const std::shared_ptr<NotificationController> &notification);
    std::shared_ptr<NotificationsViewController> m_notificationsViewController;
    std::function<bool()> m_trustQuery;
    QPointer<QTimer> m_trustTimer;
    QPointer<QPushButton> m_notificationsIconButton;
    QPointer<QPushButton> m_notificationsButton;
    plat::ObservationToken m_accessibilityToken;
    int m_lastEditedRow = -1;
    plat::ObservationToken m_selectedToken;
    plat::ObservationToken m_presetsToken;
    std::shared_ptr<bool> m_alive;
};
