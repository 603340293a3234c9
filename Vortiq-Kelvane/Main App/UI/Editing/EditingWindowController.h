#pragma once
// The window controller of the editing window: the initial controller of the
// storyboard "Editing", whose content is an EditingViewController. The
// window remembers its frame under "VortiqKelvaneEditingWindow" (its
// identifier too), so that the editor reopens where the user left it. The
// window is not destroyed when it closes; its controller goes when the
// application lets it go.
//
//   EditingWindowController::registerStoryboard();   // once, at start-up
//   auto controller = std::dynamic_pointer_cast<EditingWindowController>(
//       Storyboard::storyboardWithName("Editing")->instantiateInitialController());
//   auto editor = std::dynamic_pointer_cast<EditingViewController>(controller->contentViewController());
//
// Threads: main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/StoryboardScene.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class QMainWindow;
class ViewController;

class VORTIQKELVANEAPP_EXPORT EditingWindowController : public StoryboardScene
{
public:
    static const QString kStoryboardName; // "Editing"
    static const QString kWindowIdentifier; // "VortiqKelvaneEditingWindow"

    // Registers the storyboard "Editing" (again: replaces it).
    static void registerStoryboard();

    EditingWindowController();
    ~EditingWindowController() override;
    EditingWindowController(const EditingWindowController &) = delete;
    EditingWindowController &operator=(const EditingWindowController &) = delete;
    QString sceneClassName() const override { return QStringLiteral("EditingWindowController"); }

    // The window's frame autosave name and identifier.
    void awakeFromNib();

    QMainWindow *window() const;
    const std::shared_ptr<ViewController> &contentViewController() const { return m_content; }
    void setContentViewController(const std::shared_ptr<ViewController> &controller);
    void showWindow();
    void close();

private:
    QPointer<QMainWindow> m_window;
    std::shared_ptr<ViewController> m_content;
};
