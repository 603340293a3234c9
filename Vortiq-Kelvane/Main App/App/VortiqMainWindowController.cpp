#include "App/VortiqMainWindowController.h"

#include "App/MainWindowPlacement.h"
#include "App/VortiqMainController.h"

#include "UI/RecentRecordings/RecentRecordingsController.h"
#include "Utilities/Views/ProgressButton.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QSequentialAnimationGroup>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolBar>

#include <algorithm>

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
    // Equal segments, each wide enough for the longer title.
    const QFontMetrics titles(m_modeControl->font());
    const int segment = std::max(titles.horizontalAdvance(QCoreApplication::translate("MainWindow", "Simple")),
                                 titles.horizontalAdvance(QCoreApplication::translate("MainWindow", "Advanced")))
                        + 24;
    m_modeControl->setMinimumWidth(2 * segment);
    toolbar->addWidget(m_modeControl);
    QObject::connect(m_modeControl.data(), &QLXSegmentedControl::segmentClicked, m_window.data(), [this](int segment) {
        m_mainController->switchToMode(segment != 0 ? VortiqMainController::kAdvancedMode
                                                    : VortiqMainController::kSimpleMode);
    });

    // The recent recordings: the button opens the list as a pop-over.
    m_recentRecordingsButton = new ProgressButton;
    m_recentRecordingsButton->setObjectName(QStringLiteral("recentRecordingsButton"));
    m_recentRecordingsButton->setText(QCoreApplication::translate("MainWindow", "Recent Recordings"));
    m_recentRecordingsButton->setToolTip(QCoreApplication::translate("MainWindow", "Recent Recordings"));
    toolbar->addWidget(m_recentRecordingsButton);
    QObject::connect(m_recentRecordingsButton.data(), &QToolButton::clicked, m_window.data(),
                     [this] { showRecentRecordings(); });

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

ProgressButton *VortiqMainWindowController::recentRecordingsButton() const { return m_recentRecordingsButton.data(); }

QWidget *VortiqMainWindowController::recentRecordingsButtonView() const { return m_recentRecordingsButton.data(); }

const std::shared_ptr<RecentRecordingsController> &VortiqMainWindowController::recentRecordingsController()
{
    if (!m_recentRecordingsController)
        m_recentRecordingsController = std::make_shared<RecentRecordingsController>();
    return m_recentRecordingsController;
}

bool VortiqMainWindowController::isRecentRecordingsPopoverShown() const
{
    return m_recentRecordingsController && m_recentRecordingsController->presentingViewController() != nullptr;
}

void VortiqMainWindowController::showRecentRecordings()
{
    if (isRecentRecordingsPopoverShown()) {
        closeRecentRecordingsPopover();
        return;
    }
    QWidget *anchor = recentRecordingsButtonView();
    if (!anchor || !m_content)
        return;
    m_content->presentViewControllerAsPopover(recentRecordingsController(), QRectF(anchor->rect()), anchor,
                                              ViewController::kMaxYEdge, ViewController::kTransient);
}

void VortiqMainWindowController::closeRecentRecordingsPopover()
{
    if (isRecentRecordingsPopoverShown() && m_content)
        m_content->dismissViewController(m_recentRecordingsController);
}

void VortiqMainWindowController::animateStartEncodingAt(QWidget *view)
{
    if (!view || !view->isVisible())
        return;
    // The button's picture grows by 1.8 and shrinks back while it fades,
    // in a small frameless window over the button.
    const QPixmap picture = view->grab();
    if (picture.isNull())
        return;
    auto *overlay = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    overlay->setObjectName(QStringLiteral("Recording Animation"));
    overlay->setAttribute(Qt::WA_TranslucentBackground, true);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    overlay->setAttribute(Qt::WA_DeleteOnClose, true);
    overlay->setScaledContents(true);
    overlay->setPixmap(picture);
    const QPoint centre = view->mapToGlobal(view->rect().center());
    const QSize size = view->size();
    const auto rectAtScale = [centre, size](double scale) {
        const QSize scaled(int(size.width() * scale), int(size.height() * scale));
        return QRect(centre - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    };
    overlay->setGeometry(rectAtScale(1.0));
    overlay->show();
    const int total = int(kGulpDurationSeconds * 1000);
    auto *grow = new QPropertyAnimation(overlay, "geometry");
    grow->setKeyValueAt(0.0, rectAtScale(1.0));
    grow->setKeyValueAt(0.15, rectAtScale(1.8));
    grow->setKeyValueAt(1.0, rectAtScale(1.0));
    grow->setDuration(total);
    auto *fade = new QPropertyAnimation(overlay, "windowOpacity");
    fade->setKeyValueAt(0.0, 1.0);
    fade->setKeyValueAt(0.75, 1.0);
    fade->setKeyValueAt(1.0, 0.0);
    fade->setDuration(total);
    auto *group = new QParallelAnimationGroup(overlay);
    group->addAnimation(grow);
    group->addAnimation(fade);
    QObject::connect(group, &QAbstractAnimation::finished, overlay, &QWidget::close);
    group->start();
}
