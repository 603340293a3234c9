#include "App/VortiqMainWindowController.h"

#include "App/MainWindowPlacement.h"
#include "App/VortiqMainController.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolBar>

const QString VortiqMainWindowController::kFrameAutosaveName = QStringLiteral("VortiqKelvaneWindow");

VortiqMainWindowController::VortiqMainWindowController()
    : m_window(new QMainWindow)
    , m_content(std::make_shared<ViewController>())
    , m_mainController(std::make_unique<VortiqMainController>())
{
    m_window->setObjectName(kFrameAutosaveName);
    m_window->setWindowTitle(QStringLiteral("Vortiq Kelvane"));
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_content->setView(m_mainController->view());
    m_window->setCentralWidget(m_mainController->view());
    m_mainController->setWindow(m_window);
    m_mainController->setPresentingController(m_content);

    QToolBar *toolbar = m_window->addToolBar(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    m_modeControl = new QLXSegmentedControl;
    m_modeControl->setSegmentCount(2);
    m_modeControl->setLabel(0, QCoreApplication::translate("MainWindow", "Simple"));
    m_modeControl->setLabel(1, QCoreApplication::translate("MainWindow", "Advanced"));
    const qint64 stored = plat::UserDefaults::standardUserDefaults().integerForKey(
        VortiqMainController::kLastSelectedModeKey);
    m_modeControl->setSelectedSegment(stored == VortiqMainController::kAdvancedMode ? 1 : 0);
    toolbar->addWidget(m_modeControl);
    QObject::connect(m_modeControl.data(), &QLXSegmentedControl::segmentClicked, m_window.data(), [this](int segment) {
        m_mainController->switchToMode(segment != 0 ? VortiqMainController::kAdvancedMode
                                                    : VortiqMainController::kSimpleMode);
    });

    m_window->resize(960, 600);
    const QRectF frame = stored == VortiqMainController::kAdvancedMode ? m_mainController->lastAdvancedModeFrameRect()
                                                                       : m_mainController->lastBasicModeFrameRect();
    if (!frame.isEmpty())
        MainWindowPlacement::setDesktopFrameOfWindow(m_window, frame);
}

VortiqMainWindowController::~VortiqMainWindowController()
{
    if (m_window)
        m_window->takeCentralWidget();
    m_mainController.reset();
    delete m_window.data();
}

void VortiqMainWindowController::showWindow()
{
    if (!m_appeared) {
        m_appeared = true;
        m_mainController->viewWillAppear();
        m_modeControl->setSelectedSegment(int(m_mainController->mode()));
    } else {
        m_mainController->viewWillAppear();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool VortiqMainWindowController::isWindowVisible() const { return m_window && m_window->isVisible(); }

void VortiqMainWindowController::switchToMode(unsigned mode)
{
    if (mode > VortiqMainController::kAdvancedMode)
        return;
    m_modeControl->setSelectedSegment(int(mode));
    m_mainController->switchToMode(mode);
}

void VortiqMainWindowController::saveWindowFrame()
{
    if (!m_window || !m_mainController->currentController())
        return;
    const QRectF frame = MainWindowPlacement::desktopFrameOfWindow(m_window);
    if (m_mainController->mode() == VortiqMainController::kAdvancedMode)
        m_mainController->setLastAdvancedModeFrameRect(frame);
    else
        m_mainController->setLastBasicModeFrameRect(frame);
}

std::shared_ptr<plat::Progress> VortiqMainWindowController::createProgressForEncoding()
{
    if (!m_encodingProgress)
        m_encodingProgress = plat::Progress::progressWithTotalUnitCount(0);
    return m_encodingProgress->addChildWithTotalUnitCount(100, 100);
}
