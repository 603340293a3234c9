// The application delegate's main menu: its items, their validation per
// window and recording state, their visibility per window, and the window
// commands.
#include "App/AppDelegate.h"
#include "UI/Editing/EditingViewController.h"

#include "App/AppShellServices.h"
#include "App/KelvaneApp.h"
#include "App/VortiqMainController.h"
#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Preferences/GeneralPreferencesTabController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "UI/Developer/DeveloperStatisticsWindowController.h"
#include "Presets/Views/AdvancedSettingsViewController.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"
#include "QLXSharedModern/Selection/SelectAreaWindow.h"
#include "QLXSharedModern/UI/MenuChecker.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKey.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Shortcuts/GlobalShortcuts.h"
#include "Support/KelvaneErrorRecoveryAttempter.h"
#include "Support/LinkController.h"
#include "UI/Feedback/FeedbackViewController.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>

namespace {

QString appMenusTr(const char *text) { return QCoreApplication::translate("AppDelegate", text); }

// The ten recording and camera items and the shortcut each shows.
struct AppMenusShortcutItem
{
    int tag;
    const QString *shortcutKey;
};

const AppMenusShortcutItem kAppMenusShortcutItems[] = {
    {AppDelegate::kTagStartRecording, &kShortcutStartRecording},
    {AppDelegate::kTagStopRecording, &kShortcutStopRecording},
    {AppDelegate::kTagAbortRecording, &kShortcutAbortRecording},
    {AppDelegate::kTagPauseRecording, &kShortcutPauseRecording},
    {AppDelegate::kTagRetakeRecording, &kShortcutRetakeRecording},
    {AppDelegate::kTagCameraFullScreen, &kShortcutCameraFullScreen},
    {AppDelegate::kTagCameraPictureInPicture, &kShortcutCameraPictureInPicture},
    {AppDelegate::kTagCameraHidden, &kShortcutCameraHidden},
    {AppDelegate::kTagSelectArea, &kShortcutSelectArea},
    {AppDelegate::kTagToggleControlPanel, &kShortcutToggleControlPanel},
};

void appMenusValidateTree(AppDelegate *delegate, QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        if (item->menu())
            appMenusValidateTree(delegate, item->menu());
        else if (MenuChecker::tagOfItem(item) != 0)
            item->setEnabled(delegate->validateMenuItem(item));
    }
}

} // namespace

const QList<int> &AppDelegate::mainWindowOnlyTags()
{
    static const QList<int> tags = {300, 406, 411, 416, 418, 419, 700, 701, 702,
                                    703, 704, 705, 706, 707, 708, 709, 710};
    return tags;
}

const QList<int> &AppDelegate::editingOnlyTags()
{
    static const QList<int> tags = {600, 417, 711, 712, 713, 714};
    return tags;
}

QAction *AppDelegate::addMenuItem(QMenu *menu, const QString &title, int tag, std::function<void()> command)
{
    QAction *item = menu->addAction(title);
    MenuChecker::setTagOfItem(item, tag);
    if (tag != 0)
        m_itemsByTag[tag] = item;
    if (command)
        QObject::connect(item, &QAction::triggered, item, [command = std::move(command)] { command(); });
    return item;
}

void AppDelegate::buildMainMenu()
{
    // The menu's commands reach the same handlers as the hot keys.
    auto hotKeyCommand = [this](void (AppDelegate::*command)(const plat::HotKey &)) {
        return [this, command] {
            const auto sender = plat::HotKey::create(QStringLiteral("menu"), plat::KeyCombination {},
                                                     [](const plat::HotKey &) {});
            (this->*command)(*sender);
        };
    };

    QMenu *app = new QMenu(appMenusTr("Vortiq Kelvane"));
    addMenuItem(app, appMenusTr("About Vortiq Kelvane"), kTagAbout, [] {
        if (KelvaneApp *application = KelvaneApp::kelvanely())
            application->showOurAboutBox();
    });
    app->addSeparator();
    addMenuItem(app, appMenusTr("Preferences..."), kTagPreferences, [this] { showPreferences(); });
    addMenuItem(app, appMenusTr("Check for Updates..."), kTagCheckForUpdates, [this] {
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
    });
    addMenuItem(app, appMenusTr("Install Vortiq Audio Capture..."), kTagAudioCaptureDriver,
                [this] { installOrUninstallAudioCaptureDriver(); });
    app->addSeparator();
    QAction *quit = addMenuItem(app, appMenusTr("Quit Vortiq Kelvane"), 0, [] {
        if (KelvaneApp *application = KelvaneApp::kelvanely())
            application->terminate();
    });
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *file = new QMenu(appMenusTr("File"));
    addMenuItem(file, appMenusTr("Start Recording"), kTagStartRecording, hotKeyCommand(&AppDelegate::startRecording));
    addMenuItem(file, appMenusTr("Stop Recording"), kTagStopRecording, hotKeyCommand(&AppDelegate::stopRecording));
    addMenuItem(file, appMenusTr("Abort Recording"), kTagAbortRecording, hotKeyCommand(&AppDelegate::abortRecording));
    addMenuItem(file, appMenusTr("Pause Recording"), kTagPauseRecording, hotKeyCommand(&AppDelegate::pauseRecording));
    addMenuItem(file, appMenusTr("Retake Recording"), kTagRetakeRecording,
                hotKeyCommand(&AppDelegate::retakeRecording));
    file->addSeparator();
    addMenuItem(file, appMenusTr("Camera Full Screen"), kTagCameraFullScreen,
                hotKeyCommand(&AppDelegate::fullScreenCamera));
    addMenuItem(file, appMenusTr("Camera Picture in Picture"), kTagCameraPictureInPicture,
                hotKeyCommand(&AppDelegate::pictureInPictureCamera));
    addMenuItem(file, appMenusTr("Camera Hidden"), kTagCameraHidden, hotKeyCommand(&AppDelegate::hideCamera));
    file->addSeparator();
    addMenuItem(file, appMenusTr("Edit Most Recent Recording"), kTagEditMostRecentRecording,
                [this] { editMostRecentRecording(); });
    addMenuItem(file, appMenusTr("Add to Recent Recordings..."), 0, [this] {
        if (mainWindowIsOpen())
            m_mainWindowController->addToRecentRecordings();
    });

    QMenu *edit = new QMenu(appMenusTr("Edit"));
    addMenuItem(edit, appMenusTr("Select Area..."), kTagSelectArea,
                hotKeyCommand(&AppDelegate::selectAreaForSelectedPreset));

    QMenu *presets = new QMenu(appMenusTr("Presets"));
    const struct
    {
        int tag;
        const char *title;
    } presetItems[] = {{VortiqMainController::kTagNewPreset, "New Preset"},
                       {VortiqMainController::kTagDuplicatePreset, "Duplicate Preset"},
                       {VortiqMainController::kTagDeletePreset, "Delete Preset"},
                       {VortiqMainController::kTagRenamePreset, "Rename Preset"},
                       {VortiqMainController::kTagMakePresetDefault, "Make Default"},
                       {VortiqMainController::kTagAddBuiltInPresets, "Add Built-in Presets"}};
    for (const auto &row : presetItems) {
        const int tag = row.tag;
        addMenuItem(presets, appMenusTr(row.title), tag, [this, tag] {
            if (!m_mainWindowController)
                return;
            VortiqMainController *main = m_mainWindowController->mainController();
            using Sender = VortiqMainController::PresetSender;
            if (!main->validatePresetCommand(tag, Sender::MainMenu))
                return;
            switch (tag) {
            case VortiqMainController::kTagNewPreset: main->addNewPreset(Sender::MainMenu); break;
            case VortiqMainController::kTagDuplicatePreset: main->duplicatePreset(Sender::MainMenu); break;
            case VortiqMainController::kTagDeletePreset: main->deletePreset(Sender::MainMenu); break;
            case VortiqMainController::kTagRenamePreset: main->renamePreset(Sender::MainMenu); break;
            case VortiqMainController::kTagMakePresetDefault: main->makePresetDefault(Sender::MainMenu); break;
            default: main->addBuiltInPresets(); break;
            }
        });
    }

    QMenu *view = new QMenu(appMenusTr("View"));
    addMenuItem(view, appMenusTr("Simple Mode"), kTagSimpleMode, [this] { switchToBasicMode(); });
    addMenuItem(view, appMenusTr("Advanced Mode"), kTagAdvancedMode, [this] { switchToAdvancedMode(); });
    view->addSeparator();
    const char *tabTitles[] = {"Video Settings",   "Audio Settings",  "Timer Settings",
                               "Visuals Settings", "Output Settings", "Sharing Settings"};
    for (int i = 0; i < 6; ++i) {
        QAction *tab = addMenuItem(view, appMenusTr(tabTitles[i]), kTagFirstAdvancedTab + i, {});
        QObject::connect(tab, &QAction::triggered, tab, [this, tab] { switchToAdvancedModeTab(tab); });
    }
    view->addSeparator();
    addMenuItem(view, appMenusTr("Dock or Detach Live Preview"), kTagTogglePreview, [this] { togglePreviewWindow(); });
    addMenuItem(view, appMenusTr("Recent Recordings"), kTagRecentRecordings, [this] { showRecentRecordings(); });
    addMenuItem(view, appMenusTr("Control Panel"), kTagToggleControlPanel, [this] { toggleControlPanelCommand(); });

    QMenu *window = new QMenu(appMenusTr("Window"));
    addMenuItem(window, appMenusTr("Recording Window"), kTagRecordingWindow, [this] { showRecordingSettingsWindow(); });
    addMenuItem(window, appMenusTr("Developer Window"), kTagDeveloperWindow, [this] { showDeveloperWindow(); });
    // Diagnostics: actions of the application object, for support.
    QMenu *diagnostics = window->addMenu(appMenusTr("Diagnostics"));
    const auto onApp = [](void (KelvaneApp::*action)()) {
        return [action] {
            if (KelvaneApp *application = KelvaneApp::kelvanely())
                (application->*action)();
        };
    };
    addMenuItem(diagnostics, appMenusTr("Re-encode Latest Recording"), 0, onApp(&KelvaneApp::reencodeLatestRecording));
    addMenuItem(diagnostics, appMenusTr("Re-encode Newest Recording into a New One"), 0,
                onApp(&KelvaneApp::editFirstRecording));
    addMenuItem(diagnostics, appMenusTr("Toggle Offline"), 0, onApp(&KelvaneApp::toggleOffline));
    addMenuItem(diagnostics, appMenusTr("Dump Audio Graph"), 0, onApp(&KelvaneApp::dumpAudioGraph));
    addMenuItem(diagnostics, appMenusTr("Dump Scene Graph"), 0, onApp(&KelvaneApp::dumpSceneGraph));
    addMenuItem(diagnostics, appMenusTr("Toggle Desktop Background Replacement"), 0,
                onApp(&KelvaneApp::toggleReplaceDesktopBackground));
    addMenuItem(diagnostics, appMenusTr("Toggle Colour Correction"), 0, onApp(&KelvaneApp::toggleColourCorrection));
    addMenuItem(diagnostics, appMenusTr("Toggle OpenGL Alpha"), 0, onApp(&KelvaneApp::toggleOpenGLAlpha));
    addMenuItem(diagnostics, appMenusTr("Show Recording Preview"), 0, onApp(&KelvaneApp::showRecordingPreview));
    addMenuItem(diagnostics, appMenusTr("Countdown Test"), 0, onApp(&KelvaneApp::showCountdownTest));

    QMenu *help = new QMenu(appMenusTr("Help"));
    auto links = std::make_shared<LinkController>();
    const auto link = [links](void (LinkController::*page)()) { return [links, page] { ((*links).*page)(); }; };
    addMenuItem(help, appMenusTr("Vortiq Kelvane Help"), 0, link(&LinkController::showHelpSite));
    addMenuItem(help, appMenusTr("Frequently Asked Questions"), 0, link(&LinkController::showVortiqKelvaneFAQ));
    addMenuItem(help, appMenusTr("Tips"), 0, link(&LinkController::showVortiqKelvaneTips));
    addMenuItem(help, appMenusTr("Videos"), 0, link(&LinkController::showVortiqKelvaneVideos));
    help->addSeparator();
    addMenuItem(help, appMenusTr("Vortiq Audio Capture Troubleshooting"), 0,
                link(&LinkController::showVortiqAudioCaptureTroubleshooting));
    addMenuItem(help, appMenusTr("Vortiq Kelvane Website"), 0, link(&LinkController::showWebsite));
    help->addSeparator();
    addMenuItem(help, appMenusTr("New Support Request..."), 0, link(&LinkController::showNewSupportRequest));
    addMenuItem(help, appMenusTr("Send Feedback..."), 0, [this] { showFeedbackForm(); });
    addMenuItem(help, appMenusTr("Send Information to Support..."), kTagSendToSupport,
                [] { KelvaneErrorRecoveryAttempter::sendInformationToSupport(); });

    m_menus = {app, file, edit, presets, view, window, help};
    buildEditingMenus(edit, view);
    for (QMenu *menu : std::as_const(m_menus)) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { appMenusValidateTree(this, menu); });
        for (QAction *item : menu->actions())
            if (QMenu *sub = item->menu())
                QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub] { appMenusValidateTree(this, sub); });
    }
    for (const AppMenusShortcutItem &row : kAppMenusShortcutItems)
        m_shortcutItems[*row.shortcutKey] = m_itemsByTag[row.tag];
    validateMenus();
}

QAction *AppDelegate::menuItemWithTag(int tag) const
{
    for (QMenu *menu : m_menus)
        if (QAction *item = MenuChecker::findMenuItemWithTag(tag, menu))
            return item;
    return nullptr;
}

QAction *AppDelegate::menuItemForShortcut(const QString &shortcutKey)
{
    const auto found = m_shortcutItems.find(shortcutKey);
    return found == m_shortcutItems.end() ? nullptr : found->second;
}

void AppDelegate::followStatusForMenus()
{
    const std::weak_ptr<bool> alive = m_alive;
    auto later = [this, alive] {
        Serializer::asyncOnMain([this, alive] {
            if (const auto live = alive.lock(); live && *live) {
                validateMenus();
                updateMenuShortcuts();
            }
        });
    };
    m_menuTokens.push_back(plat::NotificationCenter::defaultCenter().addObserver(
        kGlobalShortcutsAvailabilityChanged, {}, [later](const plat::Notification &) { later(); }));
    m_menuTokens.push_back(plat::UserDefaults::standardUserDefaults().observe(
        kShortcutsEnabled, plat::ObservingOption::New, [later](const plat::KeyValueChange &) { later(); }));
    for (const AppMenusShortcutItem &row : kAppMenusShortcutItems)
        m_menuTokens.push_back(plat::UserDefaults::standardUserDefaults().observe(
            *row.shortcutKey, plat::ObservingOption::New, [later](const plat::KeyValueChange &) { later(); }));
    if (m_recording)
        if (plat::Observable *status = m_recording->statusObservable())
            m_menuTokens.push_back(status->observe(QStringLiteral("recordingStatus"), plat::ObservingOptions {},
                                                   [later](const plat::KeyValueChange &) { later(); }));
    m_menuTokens.push_back(PresetManager::sharedManager().observe(QStringLiteral("selectedPreset"),
                                                                  plat::ObservingOption::New,
                                                                  [later](const plat::KeyValueChange &) { later(); }));
}

void AppDelegate::updateMenuShortcuts()
{
    // A combination that a global hot key holds reaches its command through
    // the hot key only; the menu shows it but does not answer it too.
    const plat::HotKeyCenter &center = plat::HotKeyCenter::shared();
    for (const auto &[shortcutKey, item] : m_shortcutItems) {
        if (!item)
            continue;
        item->setShortcutContext(center.isActive(shortcutKey) ? Qt::WidgetShortcut : Qt::WindowShortcut);
    }
}

bool AppDelegate::isInMainWindowMode() const { return m_mainWindowMode && m_mainWindowController; }

bool AppDelegate::mainWindowIsOpen() const { return isInMainWindowMode() && m_mainWindowController->isWindowVisible(); }

bool AppDelegate::isInSelectAreaMode() const
{
    return dynamic_cast<SelectAreaWindow *>(QApplication::activeWindow()) != nullptr;
}

bool AppDelegate::recordingStartingOrRunning() const
{
    return m_recording && m_recording->isStartingOrHasStartedRecording();
}

bool AppDelegate::mainWindowHasSheet() const
{
    if (!m_mainWindowController)
        return false;
    for (const std::shared_ptr<ViewController> &presented :
         m_mainWindowController->contentViewController()->presentedViewControllers())
        if (presented->presentationStyle() == ViewController::PresentationStyle::Sheet)
            return true;
    return false;
}

bool AppDelegate::validateMenuItem(QAction *item)
{
    const int tag = MenuChecker::tagOfItem(item);
    switch (tag) {
    case kTagAbout:
    case kTagSendToSupport: return true;
    case kTagCheckForUpdates: return !(m_services.softwareUpdateInProgress && m_services.softwareUpdateInProgress());
    case kTagAudioCaptureDriver:
        item->setText(AudioDevice::VortiqAudioCaptureDevice() ? appMenusTr("Uninstall Vortiq Audio Capture...")
                                                              : appMenusTr("Install Vortiq Audio Capture..."));
        return true;
    case kTagDeveloperWindow: item->setVisible(false); return false;
    case kTagRecordingWindow: return !recordingStartingOrRunning();
    case kTagPreferences: return !isInSelectAreaMode();
    case kTagRecentRecordings: return isInMainWindowMode() && !isInSelectAreaMode();
    default: return isInMainWindowMode() ? validateMenuItemForMainWindow(item) : validateMenuItemForEditingWindow(item);
    }
}

bool AppDelegate::validateMenuItemForMainWindow(QAction *item)
{
    if (mainWindowHasSheet())
        return false;
    const bool busy = recordingStartingOrRunning();
    const PresetPtr preset = PresetManager::sharedManager().selectedPreset();
    const int tag = MenuChecker::tagOfItem(item);
    switch (tag) {
    case kTagStartRecording:
    case 208: return !busy && preset;
    case kTagStopRecording:
    case kTagAbortRecording: return busy;
    case kTagPauseRecording:
        item->setText(m_recording && m_recording->isPaused() ? appMenusTr("Resume Recording")
                                                             : appMenusTr("Pause Recording"));
        return m_recording && m_recording->isRecording();
    case kTagRetakeRecording: return m_recording && m_recording->isRecording();
    case kTagCameraFullScreen:
    case kTagCameraPictureInPicture:
    case kTagCameraHidden: return busy && m_recording->recordingCamera();
    case kTagSelectArea: return !busy && preset && preset->captureFromDisplay();
    case kTagEditMostRecentRecording: return !busy && m_recent && m_recent->numberOfRecentRecordings() > 0;
    case kTagSimpleMode:
    case kTagAdvancedMode:
    case kTagTogglePreview:
    case 704:
    case 705:
    case 706:
    case 707:
    case 708:
    case 709:
    case kTagToggleControlPanel: return validateViewMenuItemForMainWindow(item);
    default: return false;
    }
}

bool AppDelegate::validateViewMenuItemForMainWindow(QAction *item)
{
    if (recordingStartingOrRunning())
        return false;
    const int tag = MenuChecker::tagOfItem(item);
    const unsigned mode = m_mainWindowController ? m_mainWindowController->mainController()->mode() : 0;
    switch (tag) {
    case kTagSimpleMode: return !(mainWindowIsOpen() && mode == VortiqMainController::kSimpleMode);
    case kTagAdvancedMode: return !(mainWindowIsOpen() && mode == VortiqMainController::kAdvancedMode);
    case kTagTogglePreview:
    case kTagToggleControlPanel: return mainWindowIsOpen();
    case 704:
    case 705:
    case 706:
    case 707:
    case 708:
    case 709: return true;
    default: return false;
    }
}

bool AppDelegate::validateMenuItemForEditingWindow(QAction *item) const
{
    const auto editor = editingViewController();
    return editor && editor->validateMenuItem(item);
}

void AppDelegate::validateMenus()
{
    for (QMenu *menu : std::as_const(m_menus))
        appMenusValidateTree(this, menu);
}

void AppDelegate::updateMenusForWindowMode()
{
    const bool mainMode = isInMainWindowMode();
    const auto apply = [&](QAction *item) {
        const int tag = MenuChecker::tagOfItem(item);
        if (mainWindowOnlyTags().contains(tag)) {
            item->setVisible(mainMode);
            return true;
        }
        if (editingOnlyTags().contains(tag)) {
            item->setVisible(!mainMode);
            return true;
        }
        return false;
    };
    // The menu bar's items, then the items of each one's menu: one level
    // only, deeper submenus keep their items as they are.
    for (QMenu *menu : std::as_const(m_menus)) {
        if (apply(menu->menuAction()))
            continue;
        for (QAction *item : menu->actions())
            apply(item);
    }
}

void AppDelegate::switchToBasicMode()
{
    if (!isInMainWindowMode() || recordingStartingOrRunning())
        return;
    if (!mainWindowIsOpen())
        showMainWindow();
    m_mainWindowController->switchToMode(VortiqMainController::kSimpleMode);
    validateMenus();
}

void AppDelegate::switchToAdvancedMode()
{
    if (!isInMainWindowMode() || recordingStartingOrRunning())
        return;
    if (!mainWindowIsOpen())
        showMainWindow();
    m_mainWindowController->switchToMode(VortiqMainController::kAdvancedMode);
    validateMenus();
}

void AppDelegate::switchToAdvancedModeTab(QAction *sender)
{
    if (!isInMainWindowMode() || recordingStartingOrRunning())
        return;
    if (!mainWindowIsOpen())
        showMainWindow();
    const int tag = sender ? MenuChecker::tagOfItem(sender) : 0;
    if (tag < kTagFirstAdvancedTab || tag > kTagFirstAdvancedTab + 5)
        return;
    // The advanced settings open on the tab once their tab controller exists;
    // the window switches to advanced mode (its control following) first.
    m_mainWindowController->switchToMode(VortiqMainController::kAdvancedMode);
    m_lastRequestedTab = tag - kTagFirstAdvancedTab;
    if (const auto tabs = std::dynamic_pointer_cast<AdvancedSettingsViewController>(
            m_mainWindowController->mainController()->currentController()))
        tabs->selectTab(m_lastRequestedTab);
    validateMenus();
}

void AppDelegate::togglePreviewWindow()
{
    if (mainWindowIsOpen() && m_services.togglePreviewAttachment)
        m_services.togglePreviewAttachment();
}

void AppDelegate::showRecordingSettingsWindow()
{
    if (!recordingStartingOrRunning())
        showMainWindow();
}

void AppDelegate::installOrUninstallAudioCaptureDriver()
{
    // The outside capture driver comes with its own pages: how to remove it
    // when it is installed, how to install it otherwise.
    LinkController links;
    if (AudioDevice::VortiqAudioCaptureDevice())
        links.showVortiqAudioCaptureUninstallation();
    else
        links.showVortiqAudioCaptureInstallation();
}

void AppDelegate::editFirstRecording()
{
    const auto manager = std::dynamic_pointer_cast<RecentRecordingsManager>(m_recent);
    if (!manager)
        return;
    RecentRecordingPtr newest;
    manager->synchronizedEnumerateRecordingsUsingBlock(
        [&newest](const RecentRecordingPtr &recording, qsizetype, bool *stop) {
            if (recording && !recording->isEncoding()) {
                newest = recording;
                *stop = true;
            }
        });
    if (!newest)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(
        newest, [this, alive, newest](bool success, const plat::ErrorPtr &error) {
            Serializer::asyncOnMain([this, alive, newest, success, error] {
                if (success)
                    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Queued: %@", newest->name());
                else if (alive.lock())
                    presentError(error);
            });
        });
}

void AppDelegate::showDeveloperWindow()
{
    if (!m_developerWindowController)
        m_developerWindowController = DeveloperStatisticsWindowController::create();
    m_developerWindowController->showWindow();
}

void AppDelegate::toggleControlPanelCommand()
{
    if (!m_controlPanel) {
        commandWithoutRecordingController("toggleControlPanel");
        return;
    }
    if (m_controlPanel->window() && m_controlPanel->window()->isVisible())
        m_controlPanel->hide();
    else
        m_controlPanel->show();
}

PreferencesWindowController *AppDelegate::preferencesController()
{
    if (!m_preferencesController) {
        std::weak_ptr<AppRecordingController> recording = m_recording;
        ShortcutPreferencesTabController::Hooks shortcuts;
        shortcuts.menuItems = [this] {
            QList<QAction *> items;
            std::function<void(QMenu *)> collect = [&](QMenu *menu) {
                for (QAction *item : menu->actions()) {
                    items << item;
                    if (item->menu())
                        collect(item->menu());
                }
            };
            for (QMenu *menu : m_menus)
                collect(menu);
            return items;
        };
        shortcuts.menuItemForShortcut = [this](const QString &shortcutKey) { return menuItemForShortcut(shortcutKey); };
        shortcuts.unavailableShortcutKeys = [this] {
            return m_shortcuts ? m_shortcuts->unavailableShortcutKeys() : QSet<QString>();
        };
        m_preferencesController = PreferencesWindowController::makeDefault(
            [recording] {
                if (const auto controller = recording.lock())
                    controller->updateCaptureGuide();
            },
            std::move(shortcuts));
    }
    return m_preferencesController.get();
}

void AppDelegate::showPreferences() { preferencesController()->showWindow(); }

void AppDelegate::showPreferencesTabWithIdentifier(const QString &identifier)
{
    PreferencesWindowController *preferences = preferencesController();
    if (const auto &tabs = preferences->contentViewController())
        tabs->switchToTabWithIdentifier(identifier);
    preferences->showWindow();
}

void AppDelegate::showFeedbackForm()
{
    // A form that was closed is made anew, so it starts empty.
    if (!m_feedbackForm || !m_feedbackForm->view()->isVisible()) {
        m_feedbackForm = std::make_shared<FeedbackViewController>(m_launchTime);
        QWidget *form = m_feedbackForm->view();
        form->setWindowFlag(Qt::Window);
        form->setWindowTitle(appMenusTr("Send Feedback"));
    }
    QWidget *form = m_feedbackForm->view();
    form->show();
    form->raise();
    form->activateWindow();
}
