// The editing window from the application's side: opening a recording in
// it (loading its project first), switching between it and the main window,
// the editor's menu items, and Undo and Redo of its project.
#include "App/AppDelegate.h"

#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "UI/Editing/EditingViewController.h"
#include "UI/Editing/EditingWindowController.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Windowing/TransparentWindow.h"
#include "QLXSharedModern/Segues/Storyboard.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

QString appEditingTr(const char *text) { return QCoreApplication::translate("AppDelegate", text); }

} // namespace

void AppDelegate::showEditingWindowForProject(const std::shared_ptr<RecentRecording> &recording)
{
    if (!recording)
        return;
    if (recording->isEditingProjectAvailable()) {
        showEditingWindow(recording, recording->editingProject());
        return;
    }
    // The recording and this delegate stay alive until the load answers.
    const std::weak_ptr<bool> alive = m_alive;
    recording->loadEditingProjectAndResolveAssets(
        [this, alive, recording](bool success, const plat::ErrorPtr &error, const QVariantMap &) {
            Serializer::dispatchOnMainIfRequired([this, alive, recording, success, error] {
                const auto living = alive.lock();
                if (!living || !*living)
                    return;
                if (success)
                    showEditingWindow(recording, recording->editingProject());
                else
                    presentError(error);
            });
        });
}

void AppDelegate::showEditingWindow(const std::shared_ptr<RecentRecording> &recording, const std::shared_ptr<Project> &)
{
    if (!recording)
        return;
    std::shared_ptr<EditingWindowController> controller;
    try {
        controller = std::dynamic_pointer_cast<EditingWindowController>(
            Storyboard::storyboardWithName(EditingWindowController::kStoryboardName)->instantiateInitialController());
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "The editing window cannot be made: %s", exception.what());
        return;
    }
    const auto editor = controller
                            ? std::dynamic_pointer_cast<EditingViewController>(controller->contentViewController())
                            : nullptr;
    if (!editor)
        return;
    // An editor already open goes first (its edits are saved).
    const auto previous = editingViewController();
    if (previous)
        previous->cleanUp();
    closeEditingWindow();

    // An editor that cannot open the recording is never shown: its error is
    // presented and the current window stays (the main window when the
    // editor that was current has just been closed above).
    plat::ErrorPtr error;
    if (!editor->setRecentRecording(recording, &error)) {
        editor->cleanUp();
        if (QMainWindow *refused = controller->window())
            refused->hide();
        Serializer::asyncOnMain([controller] {});
        presentError(error ? error
                           : plat::Error::make(kErrorDomain, 0, appEditingTr("The recording cannot be edited.")));
        if (previous)
            showMainWindow();
        return;
    }
    QMainWindow *window = controller->window();
    // The menus live in every window's menu bar.
    for (QMenu *menu : std::as_const(m_menus))
        window->menuBar()->addMenu(menu);
    m_editingWindow = controller;
    if (m_controlPanel)
        m_controlPanel->hide();

    // Switch: the editor takes its stored frame, else the main window's.
    const QString key = WindowFrameAutosave::defaultsKeyForName(EditingWindowController::kWindowIdentifier);
    QWidget *mainWindow = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    if (plat::UserDefaults::standardUserDefaults().objectForKey(key).isValid() == false && mainWindow)
        window->setGeometry(mainWindow->geometry());
    controller->showWindow();
    if (m_mainWindowController) {
        m_mainWindowController->closeRecentRecordingsPopover();
        m_mainWindowController->saveWindowFrame();
        m_mainWindowController->closeWindow();
    }
    m_mainWindowMode = false;
    updateMenusForWindowMode();
    validateMenus();
}

std::shared_ptr<EditingViewController> AppDelegate::editingViewController() const
{
    return m_editingWindow ? std::dynamic_pointer_cast<EditingViewController>(m_editingWindow->contentViewController())
                           : nullptr;
}

void AppDelegate::closeEditingWindow()
{
    const std::shared_ptr<EditingWindowController> closing = std::exchange(m_editingWindow, nullptr);
    if (!closing)
        return;
    if (QMainWindow *window = closing->window()) {
        // The menus stay with the application.
        for (QMenu *menu : std::as_const(m_menus))
            window->menuBar()->removeAction(menu->menuAction());
        window->hide();
    }
    // Let go after the event that closed it has been handled.
    Serializer::asyncOnMain([closing] {});
}

void AppDelegate::editMostRecentRecording()
{
    if (!isInMainWindowMode() || recordingStartingOrRunning())
        return;
    const auto manager = std::dynamic_pointer_cast<RecentRecordingsManager>(m_recent);
    if (const auto newest = manager ? manager->firstRecording() : nullptr)
        showEditingWindowForProject(newest);
}

void AppDelegate::showRecentRecordings()
{
    if (mainWindowIsOpen())
        m_mainWindowController->showRecentRecordings();
}

void AppDelegate::performEditingMenuCommand(QAction *item)
{
    const auto editor = editingViewController();
    if (!editor || !item)
        return;
    if (!editor->performMenuCommand(MenuChecker::tagOfItem(item), item))
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "The editor has no command for %@", item->text());
}

std::shared_ptr<plat::UndoManager> AppDelegate::currentUndoManager() const
{
    if (isInMainWindowMode())
        return m_mainWindowController->windowWillReturnUndoManager();
    const auto editor = editingViewController();
    return editor ? editor->windowWillReturnUndoManager(m_editingWindow ? m_editingWindow->window() : nullptr)
                  : nullptr;
}

void AppDelegate::undoInCurrentWindow()
{
    const auto undo = currentUndoManager();
    if (undo && undo->canUndo())
        undo->undo();
}

void AppDelegate::redoInCurrentWindow()
{
    const auto undo = currentUndoManager();
    if (undo && undo->canRedo())
        undo->redo();
}

void AppDelegate::buildEditingMenus(QMenu *edit, QMenu *view)
{
    using E = EditingViewController;
    const auto command = [this](QMenu *menu, const char *title, int tag, const QKeySequence &keys = {}) {
        QAction *item = addMenuItem(menu, appEditingTr(title), tag, {});
        QObject::connect(item, &QAction::triggered, item, [this, item] { performEditingMenuCommand(item); });
        if (!keys.isEmpty())
            item->setShortcut(keys);
        return item;
    };
    // Undo and Redo work on the current window's project: the editor's, or
    // the live recording project in the main window.
    QAction *undo = addMenuItem(edit, appEditingTr("Undo"), 0, [this] { undoInCurrentWindow(); });
    undo->setShortcut(QKeySequence::Undo);
    undo->setObjectName(QStringLiteral("editorUndo"));
    QAction *redo = addMenuItem(edit, appEditingTr("Redo"), 0, [this] { redoInCurrentWindow(); });
    redo->setShortcut(QKeySequence::Redo);
    redo->setObjectName(QStringLiteral("editorRedo"));
    QObject::connect(edit, &QMenu::aboutToShow, edit, [this, undo, redo] {
        const auto manager = currentUndoManager();
        undo->setEnabled(manager && manager->canUndo());
        redo->setEnabled(manager && manager->canRedo());
    });
    edit->addSeparator();
    command(edit, "Cut", E::kTagCut, QKeySequence::Cut);
    command(edit, "Copy", E::kTagCopy, QKeySequence::Copy);
    command(edit, "Paste", E::kTagPaste, QKeySequence::Paste);
    command(edit, "Delete", E::kTagDelete);
    edit->addSeparator();
    command(edit, "Select All", E::kTagSelectAll, QKeySequence::SelectAll);
    command(edit, "Select None", E::kTagSelectNone);

    // The editor's own menu, shown while the editor is current.
    auto *editor = new QMenu(appEditingTr("Editor"));
    MenuChecker::setTagOfItem(editor->menuAction(), E::kTagEditorMenu);
    command(editor, "Scrubbing Mode", E::kTagScrubbingMode);
    command(editor, "Create Shapes", E::kTagObjectCreationMode);
    command(editor, "Ripple Delete Range", E::kTagRippleDeleteRangeMode);
    editor->addSeparator();
    command(editor, "Play/Pause", E::kTagTogglePlay);
    command(editor, "Play Selection", E::kTagPlaySelection);
    command(editor, "Stop", E::kTagStopPlayback);
    editor->addSeparator();
    QAction *beginning = command(editor, "Go to Beginning", E::kTagPlayheadBackward);
    beginning->setObjectName(QStringLiteral("gotoBeginning"));
    QAction *previous = command(editor, "Go to Previous Edit", E::kTagPlayheadBackward);
    previous->setObjectName(QStringLiteral("gotoPreviousEdit"));
    QAction *next = command(editor, "Go to Next Edit", E::kTagPlayheadForward);
    next->setObjectName(QStringLiteral("gotoNextEdit"));
    QAction *end = command(editor, "Go to End", E::kTagPlayheadForward);
    end->setObjectName(QStringLiteral("gotoEnd"));
    editor->addSeparator();
    command(editor, "Bring to Front", E::kTagBringToFront);
    command(editor, "Bring Forward", E::kTagBringForward);
    command(editor, "Send Backward", E::kTagSendBackward);
    command(editor, "Send to Back", E::kTagSendToBack);
    editor->addSeparator();
    command(editor, "Reset Position", E::kTagResetTranslation);
    command(editor, "Reset Scale", E::kTagResetScale);
    command(editor, "Reset Rotation", E::kTagResetRotation);
    command(editor, "Reset All", E::kTagResetAll);
    command(editor, "Reset Objects Out of Bounds", E::kTagResetOutOfBounds);
    editor->addSeparator();
    command(editor, "Snapping", E::kTagToggleSnapping);
    command(editor, "Show Properties", E::kTagToggleProperties);
    editor->addSeparator();
    editor->addMenu(E::makeShareMenu([this] { return editingViewController(); }, editor));
    m_menus.insert(m_menus.indexOf(view), editor);

    view->addSeparator();
    command(view, "Zoom to Fit", E::kTagZoomToFit);
    command(view, "Zoom to Fit Selection", E::kTagZoomToFitSelection);
    command(view, "Zoom In", E::kTagZoomIn, QKeySequence::ZoomIn);
    command(view, "Zoom Out", E::kTagZoomOut, QKeySequence::ZoomOut);
}
