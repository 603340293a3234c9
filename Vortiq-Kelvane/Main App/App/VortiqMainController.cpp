#include "App/VortiqMainController.h"

#include "App/KelvaneApp.h"
#include "App/MainWindowPlacement.h"
#include "App/AppDelegate.h"
#include "App/AppShellServices.h"
#include "App/Views/PresetTable.h"
#include "UI/Notifications/NotificationController.h"
#include "UI/Notifications/NotificationsViewController.h"
#include "App/Views/RecordButton.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Trust/TrustController.h"
#include "QLXShared/Source/Utils/ModalAlert.h"
#include "QLXSharedModern/UI/MenuChecker.h"
#include "QLXSharedModern/UI/UIConstants.h"
#include "Presets/Views/AdvancedSettingsViewController.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Desktop/DesktopNotifications.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

const QString VortiqMainController::kLastSelectedModeKey = QStringLiteral("lastSelectedMode");

VortiqMainController::VortiqMainController(ModeViewFactory factory)
    : m_factory(factory ? std::move(factory) : ModeViewFactory(makePresetSettingsForMode))
    , m_alive(std::make_shared<bool>(true))
{
    m_view = new QWidget;
    auto *columns = new QHBoxLayout(m_view);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    m_presetContainer = new QFrame;
    m_presetContainer->setObjectName(QStringLiteral("presetContainer"));
    m_presetContainer->setFixedWidth(kPresetColumnWidth + 1);
    auto *presetLayout = new QVBoxLayout(m_presetContainer);
    presetLayout->setContentsMargins(0, 0, 1, 0);
    m_presetTable = new PresetTable;
    m_presetTable->setObjectName(QStringLiteral("presetTable"));
    m_presetTable->setMinimumHeight(400);
    presetLayout->addWidget(m_presetTable);
    auto *presetButtons = new QHBoxLayout;
    presetButtons->setContentsMargins(0, 0, 0, 0);
    presetButtons->setSpacing(0);
    m_addPresetButton = new QPushButton(QStringLiteral("+"));
    m_addPresetButton->setFixedSize(32, 31);
    m_addPresetButton->setToolTip(QCoreApplication::translate("VortiqMainController", "New preset"));
    m_removePresetButton = new QPushButton(QStringLiteral("\u2212"));
    m_removePresetButton->setFixedSize(32, 31);
    m_removePresetButton->setToolTip(QCoreApplication::translate("VortiqMainController", "Delete preset"));
    presetButtons->addWidget(m_addPresetButton);
    presetButtons->addWidget(m_removePresetButton);
    presetButtons->addStretch(1);
    presetLayout->addLayout(presetButtons);
    QObject::connect(m_addPresetButton.data(), &QPushButton::clicked, m_addPresetButton.data(),
                     [this] { addNewPreset(PresetSender::Button); });
    QObject::connect(m_removePresetButton.data(), &QPushButton::clicked, m_removePresetButton.data(),
                     [this] { deletePreset(PresetSender::Button); });

    m_presetContextMenu = new QMenu(m_presetTable);
    const struct
    {
        int tag;
        const char *title;
    } presetItems[] = {{kTagNewPreset, "New Preset"},           {kTagDuplicatePreset, "Duplicate Preset"},
                       {kTagDeletePreset, "Delete Preset"},     {kTagRenamePreset, "Rename Preset"},
                       {kTagMakePresetDefault, "Make Default"}, {kTagAddBuiltInPresets, "Add Built-in Presets"}};
    for (const auto &row : presetItems) {
        QAction *item = m_presetContextMenu->addAction(QCoreApplication::translate("VortiqMainController", row.title));
        MenuChecker::setTagOfItem(item, row.tag);
        const int tag = row.tag;
        QObject::connect(item, &QAction::triggered, item, [this, tag] {
            switch (tag) {
            case kTagNewPreset: addNewPreset(PresetSender::ContextMenu); break;
            case kTagDuplicatePreset: duplicatePreset(PresetSender::ContextMenu); break;
            case kTagDeletePreset: deletePreset(PresetSender::ContextMenu); break;
            case kTagRenamePreset: renamePreset(PresetSender::ContextMenu); break;
            case kTagMakePresetDefault: makePresetDefault(PresetSender::ContextMenu); break;
            default: addBuiltInPresets(); break;
            }
        });
    }
    m_presetTable->contextMenuHandler = [this](int, const QPoint &globalPosition) {
        for (QAction *item : m_presetContextMenu->actions())
            item->setEnabled(validatePresetCommand(MenuChecker::tagOfItem(item), PresetSender::ContextMenu));
        m_presetContextMenu->exec(globalPosition);
    };
    m_alertRunner = [](const QString &message, const QString &informative) {
        ModalAlert alert;
        alert.setMessageText(message);
        alert.setInformativeTextPlain(informative);
        alert.addButtonWithTitle(QCoreApplication::translate("VortiqMainController", "OK"));
        alert.runModal();
    };
    columns->addWidget(m_presetContainer);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    m_contentArea = new QWidget;
    m_contentArea->setObjectName(QStringLiteral("contentArea"));
    auto *contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    right->addWidget(m_contentArea, 1);
    m_buttonsContainer = new QWidget;
    m_buttonsContainer->setObjectName(QStringLiteral("buttonsContainer"));
    auto *bar = new QHBoxLayout(m_buttonsContainer);
    bar->setContentsMargins(0, int(UIConstants::kStandardSpacing), 0, int(UIConstants::kStandardInset));
    m_recordButton = new RecordButton;
    m_recordButton->setFixedSize(m_recordButton->sizeHint());
    bar->addStretch(1);
    bar->addWidget(m_recordButton);
    m_notificationsIconButton = new QPushButton(QStringLiteral("\u26A0"));
    m_notificationsIconButton->setFlat(true);
    m_notificationsButton = new QPushButton(QCoreApplication::translate("VortiqMainController", "Notifications"));
    m_notificationsButton->setFlat(true);
    bar->addSpacing(int(UIConstants::kStandardSpacing));
    bar->addWidget(m_notificationsIconButton);
    bar->addSpacing(int(UIConstants::kStandardSpacing));
    bar->addWidget(m_notificationsButton);
    bar->addStretch(1);
    for (QPushButton *button : {m_notificationsIconButton.data(), m_notificationsButton.data()})
        QObject::connect(button, &QPushButton::clicked, button, [this, button] { showNotifications(button); });
    m_notificationsViewController = std::make_shared<NotificationsViewController>();
    m_trustQuery = [] { return TrustController().isTrusted(); };
    setHasNotificationsShown();
    // The record command, as the start-recording menu item gives it (and
    // refuses it when that item is disabled).
    QObject::connect(m_recordButton.data(), &QAbstractButton::clicked, m_recordButton.data(), [] {
        if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
            if (QAction *start = delegate->menuItemWithTag(AppDelegate::kTagStartRecording)) {
                start->setEnabled(delegate->validateMenuItem(start));
                start->trigger();
            }
    });
    right->addWidget(m_buttonsContainer);
    columns->addLayout(right, 1);

    QObject::connect(m_presetTable.data(), &QListWidget::currentRowChanged, m_presetTable.data(), [this](int row) {
        if (m_reloading || row < 0)
            return;
        PresetManager &manager = PresetManager::sharedManager();
        const std::vector<PresetPtr> presets = manager.presets();
        if (row < static_cast<int>(presets.size()) && presets[row] != manager.selectedPreset())
            manager.setSelectedPreset(presets[row]);
    });
}

VortiqMainController::~VortiqMainController()
{
    *m_alive = false;
    // The banners go, and their desktop notices with them.
    for (const auto &[banner, notice] : m_desktopNotices)
        plat::DesktopNotifications::shared().withdraw(notice);
    m_accessibilityToken = {};
    delete m_trustTimer.data();
    m_selectedToken = {};
    m_presetsToken = {};
    delete m_view.data();
}

void VortiqMainController::reloadPresetTable()
{
    if (!m_presetTable)
        return;
    m_reloading = true;
    m_presetTable->reloadData();
    m_reloading = false;
}

void VortiqMainController::viewWillAppear()
{
    if (!m_current) {
        const qint64 stored = plat::UserDefaults::standardUserDefaults().integerForKey(kLastSelectedModeKey);
        switchToMode(stored == kAdvancedMode ? kAdvancedMode : kSimpleMode);
    }
    PresetManager &manager = PresetManager::sharedManager();
    if (m_current)
        m_current->setRepresentedObject(
            QVariant::fromValue(m_mode == kAdvancedMode ? manager.selectedPreset() : manager.defaultPreset()));
    reloadPresetTable();
    const std::weak_ptr<bool> alive = m_alive;
    const auto follow = [this, alive](const plat::KeyValueChange &) {
        Serializer::asyncOnMain([this, alive] {
            if (const auto live = alive.lock(); !live || !*live)
                return;
            reloadPresetTable();
            if (m_current) {
                PresetManager &shared = PresetManager::sharedManager();
                m_current->setRepresentedObject(
                    QVariant::fromValue(m_mode == kAdvancedMode ? shared.selectedPreset() : shared.defaultPreset()));
            }
        });
    };
    m_selectedToken = manager.observe(QStringLiteral("selectedPreset"), plat::ObservingOption::New,
                                      [this, alive, follow](const plat::KeyValueChange &c) {
                                          follow(c);
                                          Serializer::asyncOnMain([this, alive] {
                                              if (const auto live = alive.lock(); live && *live) {
                                                  observeSelectedPresetAccessibility();
                                                  showAccessibilityNotificationIfNeeded();
                                              }
                                          });
                                      });
    observeSelectedPresetAccessibility();
    showAccessibilityNotificationIfNeeded();
    m_presetsToken = manager.observe(QStringLiteral("presets"), plat::ObservingOption::New, follow);
}

void VortiqMainController::observeSelectedPresetAccessibility()
{
    // The selected preset's features that watch keys and clicks: switching one
    // on or off raises or removes the accessibility warning.
    m_accessibilityToken = {};
    const PresetPtr preset = PresetManager::sharedManager().selectedPreset();
    if (!preset)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    m_accessibilityToken = preset->observe(QStringLiteral("requiresAccessibility"), plat::ObservingOption::New,
                                           [this, alive](const plat::KeyValueChange &) {
                                               Serializer::asyncOnMain([this, alive] {
                                                   if (const auto live = alive.lock(); live && *live)
                                                       showAccessibilityNotificationIfNeeded();
                                               });
                                           });
}

void VortiqMainController::switchMode()
{
    if (m_mode == kSimpleMode)
        switchToMode(kAdvancedMode);
    else if (m_mode == kAdvancedMode)
        switchToMode(kSimpleMode);
}

void VortiqMainController::switchToMode(unsigned mode)
{
    if (!m_contentArea || mode > kAdvancedMode || (mode == m_mode && m_current))
        return;
    const bool hadController = m_current != nullptr;
    // The frame of the mode being left.
    if (hadController && m_window) {
        const QRectF frame = MainWindowPlacement::desktopFrameOfWindow(m_window);
        if (mode == kAdvancedMode)
            setLastBasicModeFrameRect(frame);
        else
            setLastAdvancedModeFrameRect(frame);
    }
    m_mode = mode;
    // Stored at once; the settings file is written on the settings' own
    // queue shortly after (and at the latest when the application quits),
    // so the switch never waits for the disk.
    plat::UserDefaults::standardUserDefaults().setInteger(mode, kLastSelectedModeKey);

    // Each mode's settings are made on its first use and kept: a switch
    // shows them again with the preset of the mode.
    std::shared_ptr<ViewController> &kept = m_modeControllers[mode];
    if (!kept)
        kept = m_factory(mode);
    std::shared_ptr<ViewController> next = kept;
    PresetManager &manager = PresetManager::sharedManager();
    if (mode == kAdvancedMode) {
        m_presetTable->setEnabled(true);
        m_presetContainer->setVisible(true);
        next->setRepresentedObject(QVariant::fromValue(manager.selectedPreset()));
    } else {
        m_presetContainer->setVisible(false);
        m_presetTable->setEnabled(false);
        if (manager.defaultPreset())
            manager.setSelectedPreset(manager.defaultPreset());
        next->setRepresentedObject(QVariant::fromValue(manager.defaultPreset()));
    }
    if (m_current) {
        m_current->view()->hide();
        m_contentArea->layout()->removeWidget(m_current->view());
    }
    m_contentArea->layout()->addWidget(next->view());
    next->view()->show();
    m_current = next;
    if (hadController)
        placeWindowForMode(mode);
    if (mode == kAdvancedMode)
        reloadPresetTable();
}

void VortiqMainController::placeWindowForMode(unsigned mode)
{
    if (!m_window)
        return;
    QSizeF size = (mode == kAdvancedMode ? lastAdvancedModeFrameRect() : lastBasicModeFrameRect()).size();
    if (size.isEmpty()) {
        if (m_window->layout())
            m_window->layout()->activate();
        size = m_window->sizeHint();
    }
    const QRectF placed = MainWindowPlacement::placedFrame(MainWindowPlacement::desktopFrameOfWindow(m_window), size,
                                                           MainWindowPlacement::screenFrameOfWindow(m_window));
    if (!placed.isEmpty())
        MainWindowPlacement::setDesktopFrameOfWindow(m_window, placed);
}

QRectF VortiqMainController::lastBasicModeFrameRect() const
{
    return VortiqKelvanePreferences::defaultController().lastBasicFrame();
}

void VortiqMainController::setLastBasicModeFrameRect(const QRectF &frame)
{
    VortiqKelvanePreferences::defaultController().setLastBasicFrame(frame);
}

QRectF VortiqMainController::lastAdvancedModeFrameRect() const
{
    return VortiqKelvanePreferences::defaultController().lastAdvancedFrame();
}

void VortiqMainController::setLastAdvancedModeFrameRect(const QRectF &frame)
{
    VortiqKelvanePreferences::defaultController().setLastAdvancedFrame(frame);
}

int VortiqMainController::targetRow(PresetSender sender) const
{
    if (!m_presetTable)
        return -1;
    if (sender == PresetSender::ContextMenu && m_presetTable->clickedRow() != -1)
        return m_presetTable->clickedRow();
    return m_presetTable->currentRow();
}

void VortiqMainController::addNewPreset(PresetSender sender)
{
    PresetManager &manager = PresetManager::sharedManager();
    const PresetPtr preset = Preset::init();
    const int selected = m_presetTable->currentRow();
    const int clicked = m_presetTable->clickedRow();
    int editRow = -1;
    if (sender == PresetSender::MainMenu && selected != -1) {
        manager.addPreset(preset, selected + 1);
        manager.setSelectedPreset(preset);
        reloadPresetTable();
        editRow = m_presetTable->currentRow();
    } else if (sender == PresetSender::ContextMenu && clicked != -1) {
        manager.addPreset(preset, clicked + 1);
        manager.setSelectedPreset(preset);
        reloadPresetTable();
        editRow = clicked + 1;
    } else {
        manager.addPreset(preset);
        manager.setSelectedPreset(preset);
        reloadPresetTable();
        editRow = int(manager.presets().size()) - 1;
    }
    if (editRow == -1)
        return;
    m_presetTable->setFocus();
    m_presetTable->scrollToItem(m_presetTable->currentItem());
    const std::weak_ptr<bool> alive = m_alive;
    Serializer::asyncDelayedOnMainAfter(0.05f, [this, alive, editRow] {
        if (const auto live = alive.lock(); !live || !*live)
            return;
        m_lastEditedRow = editRow;
        m_presetTable->editName(editRow);
    });
}

void VortiqMainController::duplicatePreset(PresetSender sender)
{
    if (sender == PresetSender::Button)
        return;
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    const int row = targetRow(sender);
    if (row < 0 || row >= int(presets.size()))
        return;
    const PresetPtr copy = presets[size_t(row)]->duplicate();
    manager.addPreset(copy, row + 1);
    manager.setSelectedPreset(copy);
    reloadPresetTable();
    m_presetTable->setFocus();
    m_presetTable->scrollToItem(m_presetTable->currentItem());
}

void VortiqMainController::deletePreset(PresetSender sender)
{
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    if (presets.size() == 1) {
        m_alertRunner(QCoreApplication::translate("VortiqMainController", "Unable to delete preset"),
                      QCoreApplication::translate("VortiqMainController", "You must always have at least one preset."));
        return;
    }
    PresetPtr victim;
    if (sender == PresetSender::Button) {
        victim = manager.selectedPreset();
    } else {
        const int row = targetRow(sender);
        if (row >= 0 && row < int(presets.size()))
            victim = presets[size_t(row)];
    }
    if (!victim)
        return;
    manager.removePreset(victim);
    reloadPresetTable();
    m_presetTable->setFocus();
    if (m_presetTable->currentItem())
        m_presetTable->scrollToItem(m_presetTable->currentItem());
}

void VortiqMainController::renamePreset(PresetSender sender)
{
    if (sender == PresetSender::Button)
        return;
    const int row = targetRow(sender);
    if (row < 0)
        return;
    m_lastEditedRow = row;
    m_presetTable->editName(row);
}

void VortiqMainController::makePresetDefault(PresetSender sender)
{
    if (sender == PresetSender::Button)
        return;
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    const int row = targetRow(sender);
    if (row >= 0 && row < int(presets.size()))
        manager.setDefaultPreset(presets[size_t(row)]);
}

void VortiqMainController::addBuiltInPresets()
{
    PresetManager &manager = PresetManager::sharedManager();
    manager.addBuiltInPresets();
    if (!manager.selectedPreset() && !manager.presets().empty())
        manager.setSelectedPreset(manager.presets().front());
    reloadPresetTable();
}

bool VortiqMainController::validatePresetCommand(int tag, PresetSender sender) const
{
    if (m_mode != kAdvancedMode)
        return false;
    switch (tag) {
    case kTagNewPreset:
    case kTagAddBuiltInPresets: return true;
    case kTagDuplicatePreset:
    case kTagDeletePreset:
    case kTagRenamePreset:
    case kTagMakePresetDefault:
        if (sender == PresetSender::ContextMenu)
            return m_presetTable->clickedRow() != -1;
        return m_presetTable->hasFocus() && m_presetTable->currentRow() != -1;
    default: return false;
    }
}

void VortiqMainController::setHasNotificationsShown()
{
    // The buttons show while there is something to show.
    const bool any = hasNotifications();
    if (m_notificationsIconButton)
        m_notificationsIconButton->setVisible(any);
    if (m_notificationsButton)
        m_notificationsButton->setVisible(any);
}

void VortiqMainController::showNotifications(QWidget *sender)
{
    if (m_notificationsViewController->presentingViewController()) {
        hideNotifications();
        return;
    }
    const std::shared_ptr<ViewController> presenting = m_presenting.lock();
    if (!presenting)
        return;
    m_notificationsViewController->setNotifications(m_notifications);
    QWidget *anchor = qobject_cast<QAbstractButton *>(sender) ? sender : m_notificationsIconButton.data();
    if (!anchor || !anchor->parentWidget())
        return;
    presenting->presentViewControllerAsPopover(m_notificationsViewController, QRectF(anchor->geometry()),
                                               anchor->parentWidget(), ViewController::kMinYEdge,
                                               ViewController::kTransient);
}

void VortiqMainController::hideNotifications()
{
    if (const std::shared_ptr<ViewController> presenter = m_notificationsViewController->presentingViewController())
        presenter->dismissViewController(m_notificationsViewController);
}

void VortiqMainController::addNotification(const NotificationControllerPtr &notification, bool forceToTop)
{
    if (!notification || m_notifications.contains(notification))
        return;
    if (forceToTop)
        m_notifications.prepend(notification);
    else
        m_notifications.append(notification);
    setHasNotificationsShown();
    hideNotifications();
    postToDesktopIfHidden(notification);
}

void VortiqMainController::removeNotification(const NotificationControllerPtr &notification)
{
    if (!m_notifications.contains(notification))
        return;
    m_notifications.removeAll(notification);
    if (const auto posted = m_desktopNotices.find(notification.get()); posted != m_desktopNotices.end()) {
        plat::DesktopNotifications::shared().withdraw(posted->second);
        m_desktopNotices.erase(posted);
    }
    setHasNotificationsShown();
    hideNotifications();
}

void VortiqMainController::postToDesktopIfHidden(const NotificationControllerPtr &notification)
{
    // While the main window is hidden or closed a new banner is also a
    // desktop notice; its buttons are the notice's actions and run the
    // banner's own handlers.
    if (m_window && m_window->isVisible())
        return;
    QList<plat::DesktopNotifications::Action> actions;
    for (const QPointer<QPushButton> &button : notification->buttons())
        if (button)
            actions.push_back({button->objectName(), button->text()});
    const std::weak_ptr<NotificationController> weak = notification;
    m_desktopNotices[notification.get()] = plat::DesktopNotifications::shared().post(
        QStringLiteral("Vortiq Kelvane"), notification->text(), actions, [weak](const QString &key) {
            const NotificationControllerPtr banner = weak.lock();
            if (!banner)
                return;
            for (const QPointer<QPushButton> &button : banner->buttons())
                if (button && button->objectName() == key) {
                    banner->handleButton(button);
                    return;
                }
        });
}

void VortiqMainController::showAccessibilityNotificationIfNeeded()
{
    const PresetPtr preset = PresetManager::sharedManager().selectedPreset();
    const bool needed = preset && preset->requiresAccessibility() && !m_trustQuery();
    NotificationControllerPtr fresh;
    if (needed) {
        fresh = NotificationController::warningNotificationWithText(QCoreApplication::translate(
            "VortiqMainController",
            "Vortiq Kelvane requires accessibility access in order to record keypresses and mouse clicks. Click "
            "'Open Prefs' to view the accessibility pane or 'Disable' to disable recording keypresses and mouse "
            "clicks."));
        fresh->addButton(QCoreApplication::translate("VortiqMainController", "Open Prefs"),
                         [] { TrustController().openPreferences(); });
        const std::weak_ptr<Preset> weakPreset = preset;
        fresh->addButton(QCoreApplication::translate("VortiqMainController", "Disable"), [weakPreset] {
            const PresetPtr target = weakPreset.lock();
            if (!target)
                return;
            AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate();
            const std::shared_ptr<AppRecordingController> recording = delegate ? delegate->recordingController()
                                                                               : nullptr;
            if (recording)
                recording->beginPresetModificationGrouping();
            target->disableFeaturesRequiringAccessibility();
            if (recording)
                recording->endPresetModificationGrouping();
        });
    }
    if (m_trustNotification) {
        removeNotification(m_trustNotification);
        m_trustNotification.reset();
    }
    if (fresh) {
        addNotification(fresh);
        m_trustNotification = fresh;
        // One pending check, however often the notification is raised again.
        if (!trustCheckPending()) {
            if (!m_trustTimer) {
                m_trustTimer = new QTimer;
                m_trustTimer->setSingleShot(true);
                m_trustTimer->setInterval(1000);
                QObject::connect(m_trustTimer.data(), &QTimer::timeout, m_trustTimer.data(),
                                 [this] { checkTrustHasBeenGiven(); });
            }
            m_trustTimer->start();
        }
    }
}

bool VortiqMainController::trustCheckPending() const { return m_trustTimer && m_trustTimer->isActive(); }

void VortiqMainController::checkTrustHasBeenGiven()
{
    const PresetPtr preset = PresetManager::sharedManager().selectedPreset();
    if (preset && preset->requiresAccessibility() && !m_trustQuery()) {
        if (m_trustTimer && !m_trustTimer->isActive())
            m_trustTimer->start();
        return;
    }
    if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
        if (const std::shared_ptr<AppRecordingController> recording = delegate->recordingController())
            recording->resetMetadataRecorder();
    if (m_trustNotification) {
        removeNotification(m_trustNotification);
        m_trustNotification.reset();
    }
}

QWidget *VortiqMainController::notificationsIconButton() const { return m_notificationsIconButton.data(); }

QWidget *VortiqMainController::notificationsButton() const { return m_notificationsButton.data(); }

PresetTable *VortiqMainController::presetTable() const { return m_presetTable.data(); }

RecordButton *VortiqMainController::recordingButton() const { return m_recordButton.data(); }

QMenu *VortiqMainController::presetContextMenu() const { return m_presetContextMenu.data(); }
