#include "UI/Editing/EditingWindowController.h"

#include "UI/Editing/EditingViewController.h"

#include "QLXShared/Source/Windowing/TransparentWindow.h"
#include "QLXSharedModern/Segues/Storyboard.h"

#include <QtWidgets/QMainWindow>

const QString EditingWindowController::kStoryboardName = QStringLiteral("Editing");
const QString EditingWindowController::kWindowIdentifier = QStringLiteral("VortiqKelvaneEditingWindow");

void EditingWindowController::registerStoryboard()
{
    QHash<QString, Storyboard::SceneFactory> scenes;
    scenes.insert(QStringLiteral("editingWindow"), [] {
        auto controller = std::make_shared<EditingWindowController>();
        controller->setContentViewController(EditingViewController::create());
        controller->awakeFromNib();
        return std::static_pointer_cast<StoryboardScene>(controller);
    });
    scenes.insert(QStringLiteral("editingViewController"),
                  [] { return std::static_pointer_cast<StoryboardScene>(EditingViewController::create()); });
    Storyboard::registerStoryboard(
        std::make_shared<Storyboard>(kStoryboardName, QStringLiteral("editingWindow"), std::move(scenes)));
}

EditingWindowController::EditingWindowController()
    : m_window(new QMainWindow)
{
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(1024, 768);
}

EditingWindowController::~EditingWindowController()
{
    if (m_window) {
        // The content's view belongs to its controller.
        if (QWidget *central = m_window->takeCentralWidget())
            central->setParent(nullptr);
        delete m_window.data();
    }
}

QMainWindow *EditingWindowController::window() const { return m_window.data(); }

void EditingWindowController::awakeFromNib()
{
    if (!m_window)
        return;
    m_window->setObjectName(kWindowIdentifier);
    WindowFrameAutosave::setFrameAutosaveName(m_window, kWindowIdentifier);
}

void EditingWindowController::setContentViewController(const std::shared_ptr<ViewController> &controller)
{
    if (m_content == controller || !m_window)
        return;
    if (QWidget *old = m_window->takeCentralWidget())
        old->setParent(nullptr);
    m_content = controller;
    if (m_content)
        m_window->setCentralWidget(m_content->view());
}

void EditingWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void EditingWindowController::close()
{
    if (m_window)
        m_window->close();
}
