#include "App/VortiqMainWindowController.h"

#include "App/MainWindowPlacement.h"
#include "App/RecordingAnimation.h"
#include "App/AppShellServices.h"
#include "App/VortiqMainController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Utilities/Categories/Colorising.h"

#include "UI/RecentRecordings/RecentRecordingsController.h"
#include "Utilities/Views/ProgressButton.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedEditing/Source/AVFConversion/AVFCompositionUtilities.h"

#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QRandomGenerator>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Runs the close handler when the window is about to close, and hands
// modifier keys going down or up to the flags handler.
class MainWindowCloseWatch : public QObject
{
public:
    MainWindowCloseWatch(QObject *parent, std::function<void()> closing,
                         std::function<void(QInputEvent *)> flagsChanged)
        : QObject(parent)
        , m_closing(std::move(closing))
        , m_flagsChanged(std::move(flagsChanged))
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close && m_closing) {
            m_closing();
        } else if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && m_flagsChanged) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_Meta:
            case Qt::Key_Super_L:
            case Qt::Key_Super_R:
            case Qt::Key_CapsLock: m_flagsChanged(key); break;
            default: break;
            }
        }
        return false;
    }

private:
    std::function<void()> m_closing;
    std::function<void(QInputEvent *)> m_flagsChanged;
};

// The hue of the next rainbow picture, for the whole run.
double gMainWindowRainbowHue = 0.0;

} // namespace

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

    // The combined progress of the running encodes, on the button.
    m_encodingProgress = plat::Progress::progressWithTotalUnitCount(0);
    QObject::connect(m_encodingProgress.get(), &plat::Progress::fractionCompletedChanged, m_window.data(),
                     [this] { updateEncodingProgressButton(); });
    QObject::connect(m_encodingProgress.get(), &plat::Progress::totalUnitCountChanged, m_window.data(),
                     [this] { updateEncodingProgressButton(); });
    updateEncodingProgressButton();

    m_closeWatch = new MainWindowCloseWatch(
        m_window.data(),
        [this] {
            if (m_willClose)
                m_willClose();
        },
        [this](QInputEvent *event) {
            if (m_flagsChanged)
                m_flagsChanged(event);
        });
    m_window->installEventFilter(m_closeWatch.data());

    m_window->resize(960, 600);
    const QRectF frame = stored == VortiqMainController::kAdvancedMode ? m_mainController->lastAdvancedModeFrameRect()
                                                                       : m_mainController->lastBasicModeFrameRect();
    if (!frame.isEmpty())
        MainWindowPlacement::setDesktopFrameOfWindow(m_window, frame);
}

VortiqMainWindowController::~VortiqMainWindowController()
{
    *m_alive = false;
    if (m_window && m_closeWatch)
        m_window->removeEventFilter(m_closeWatch.data());
    if (m_encodingProgress)
        QObject::disconnect(m_encodingProgress.get(), nullptr, m_window.data(), nullptr);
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

void VortiqMainWindowController::closeWindow()
{
    if (m_window && m_window->isVisible())
        m_window->close();
}

void VortiqMainWindowController::switchToMode(unsigned mode)
{
    if (mode > VortiqMainController::kAdvancedMode)
        return;
    m_modeControl->setSelectedSegment(int(mode));
    m_mainController->switchToMode(mode);
}

std::shared_ptr<plat::UndoManager> VortiqMainWindowController::windowWillReturnUndoManager() const
{
    return m_recording ? m_recording->liveProjectUndoManager() : nullptr;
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
    // 100 more units in the whole; a cancelled (or ended) encode's child
    // takes its units out again (plat::Progress::cancel).
    return m_encodingProgress->addChildWithTotalUnitCount(100, 100);
}

void VortiqMainWindowController::updateEncodingProgressButton()
{
    ProgressButton *button = recentRecordingsProgressButton();
    if (!button || !m_encodingProgress)
        return;
    button->setShowProgress(m_encodingProgress->totalUnitCount() > 0);
    button->setProgress(m_encodingProgress->fractionCompleted());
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
    // The user has found the list: no more hints.
    VortiqKelvanePreferences::defaultController().setRecentRecordingsRemainingPopoverCount(0);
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

void VortiqMainWindowController::addToRecentRecordings()
{
    if (!m_window || m_addDialog)
        return;
    auto *dialog = new QFileDialog(m_window.data(),
                                   QCoreApplication::translate("MainWindow", "Add to Recent Recordings"));
    dialog->setObjectName(QStringLiteral("addToRecentRecordingsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QStringList movies;
    for (const QString &type : UTIUtils::allowableAudioVisualUTIs())
        if (type.startsWith(QLatin1String("video/")))
            movies << type;
    dialog->setMimeTypeFilters(movies);
    dialog->setWindowModality(Qt::WindowModal);
    m_addDialog = dialog;
    const std::weak_ptr<bool> alive = m_alive;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [this, alive](const QStringList &files) {
        if (const auto live = alive.lock(); !live || !*live || !m_recent)
            return;
        for (const QString &file : files)
            if (UTIUtils::isFileAPublicMovie(file) && QFileInfo(file).isFile())
                m_recent->addNewFromURLIfNotAlreadyExist(QUrl::fromLocalFile(file));
        m_recent->saveRecentRecordings();
    });
    dialog->open();
}

const std::shared_ptr<ViewController> &VortiqMainWindowController::recentRecordingsNotificationViewController()
{
    if (!m_hintController) {
        m_hintController = std::make_shared<ViewController>();
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("recentRecordingsPopover"));
        auto *layout = new QVBoxLayout(view);
        auto *text = new QLabel(QCoreApplication::translate(
            "MainWindow", "Your recordings are kept here. Click Recent Recordings to watch, edit or share them."));
        text->setWordWrap(true);
        text->setFixedWidth(220);
        layout->addWidget(text);
        m_hintController->setView(view);
    }
    return m_hintController;
}

void VortiqMainWindowController::showRecentRecordingsPopover(QWidget *anchor)
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    const qint64 remaining = preferences.recentRecordingsRemainingPopoverCount();
    const std::shared_ptr<ViewController> &hint = recentRecordingsNotificationViewController();
    if (remaining <= 0 || !hint || hint->presentingViewController() || !anchor)
        return;
    preferences.setRecentRecordingsRemainingPopoverCount(remaining - 1);
    const std::weak_ptr<bool> alive = m_alive;
    const QPointer<QWidget> target = anchor;
    Serializer::asyncDelayedOnMainAfter(float(kHintDelaySeconds), [this, alive, target] {
        if (const auto live = alive.lock(); !live || !*live || !target || !m_content)
            return;
        if (m_hintController->presentingViewController())
            return;
        m_content->presentViewControllerAsPopover(m_hintController, QRectF(target->rect()), target.data(),
                                                  ViewController::kMinXEdge, ViewController::kTransient);
    });
}

double VortiqMainWindowController::nextRainbowHue() { return gMainWindowRainbowHue; }

QWidget *VortiqMainWindowController::animationOverlayWindow() const { return m_overlay.data(); }

void VortiqMainWindowController::setAnimationImageForView(QWidget *view, bool rainbow)
{
    if (rainbow != m_lastRainbow)
        m_animationImage = QImage();
    m_lastRainbow = rainbow;
    if (!m_animationImage.isNull())
        return;
    const QImage named = RecordingAnimation::namedPicture(rainbow ? QStringLiteral("magic_unicorn.png")
                                                                  : QStringLiteral("quicktime-movie.png"));
    if (!named.isNull()) {
        m_animationImage = named;
        m_animationImageRect = QRectF(0, 0, named.width() / 2.0, named.height() / 2.0);
        return;
    }
    // No picture: a snapshot of the view.
    if (view) {
        m_animationImage = view->grab().toImage();
        m_animationImageRect = QRectF(QPointF(0, 0), QSizeF(view->size()));
    }
}

QPointF VortiqMainWindowController::animationMidPointForView(QWidget *view) const
{
    return view->mapToGlobal(QPointF(view->width() / 2.0, view->height() / 2.0));
}

QRectF VortiqMainWindowController::setupWindowForAnimation(const QPointF &from, const QPointF &to)
{
    const QRect area = RecordingAnimation::overlayRect(from, to, m_animationImageRect.size()).toAlignedRect();
    if (!m_overlay)
        m_overlay = new RecordingAnimation::Overlay(m_window.data());
    m_overlay->placeAt(area, m_window.data());
    return QRectF(area);
}

void VortiqMainWindowController::animateRecordingFrom(QWidget *from, QWidget *to, bool rainbow)
{
    if (!from || !to || !isWindowVisible())
        return;
    if (!rainbow)
        showRecentRecordingsPopover(to);
    setAnimationImageForView(from, rainbow);
    if (m_animationImage.isNull())
        return;
    RecordingAnimation::Sprite sprite;
    sprite.picture = m_animationImage;
    if (rainbow) {
        sprite.picture = Colorising::coloredWith(m_animationImage,
                                                 QColor::fromHsvF(float(gMainWindowRainbowHue), 1.0f, 1.0f, 0.8f));
        gMainWindowRainbowHue = RecordingAnimation::nextRainbowHue(gMainWindowRainbowHue);
    }
    sprite.size = m_animationImageRect.size();
    const QPointF start = animationMidPointForView(from);
    const QPointF end = animationMidPointForView(to);
    const QPointF origin = setupWindowForAnimation(start, end).topLeft();
    sprite.from = start - origin;
    sprite.to = end - origin;
    sprite.rise = m_window->frameGeometry().height() / 2.0;
    sprite.fling = true;
    sprite.spin = RecordingAnimation::spinsThisRun(QRandomGenerator::global()->generate());
    m_overlay->addSprite(std::move(sprite));
}

void VortiqMainWindowController::animateStartEncodingAt(QWidget *view)
{
    if (!view || !view->isVisible())
        return;
    setAnimationImageForView(view, false);
    if (m_animationImage.isNull())
        return;
    RecordingAnimation::Sprite sprite;
    sprite.picture = m_animationImage;
    sprite.size = m_animationImageRect.size();
    const QPointF middle = animationMidPointForView(view);
    const QPointF origin = setupWindowForAnimation(middle, middle).topLeft();
    sprite.from = sprite.to = middle - origin;
    sprite.fling = false;
    m_overlay->addSprite(std::move(sprite));
}
