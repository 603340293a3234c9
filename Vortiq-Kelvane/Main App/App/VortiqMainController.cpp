#include "App/VortiqMainController.h"

#include "App/KelvaneApp.h"
#include "App/MainWindowPlacement.h"
#include "App/Views/RecordButton.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/UI/UIConstants.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtGui/QAction>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

const QString VortiqMainController::kLastSelectedModeKey = QStringLiteral("lastSelectedMode");

namespace {

std::shared_ptr<ViewController> mainControllerDefaultModeView(unsigned mode)
{
    auto controller = std::make_shared<ViewController>();
    controller->setTitle(mode == VortiqMainController::kAdvancedMode ? QStringLiteral("AdvancedMode")
                                                                     : QStringLiteral("SimpleMode"));
    controller->view()->setObjectName(controller->title());
    return controller;
}

} // namespace

VortiqMainController::VortiqMainController(ModeViewFactory factory)
    : m_factory(factory ? std::move(factory) : ModeViewFactory(mainControllerDefaultModeView))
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
    m_presetTable = new QListWidget;
    m_presetTable->setObjectName(QStringLiteral("presetTable"));
    m_presetTable->setMinimumHeight(400);
    presetLayout->addWidget(m_presetTable);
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
    bar->addStretch(1);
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
    m_selectedToken = {};
    m_presetsToken = {};
    delete m_view.data();
}

void VortiqMainController::reloadPresetTable()
{
    if (!m_presetTable)
        return;
    m_reloading = true;
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    m_presetTable->clear();
    int selectedRow = -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        m_presetTable->addItem(presets[i]->name());
        if (presets[i] == manager.selectedPreset())
            selectedRow = static_cast<int>(i);
    }
    m_presetTable->setCurrentRow(selectedRow);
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
    m_selectedToken = manager.observe(QStringLiteral("selectedPreset"), plat::ObservingOption::New, follow);
    m_presetsToken = manager.observe(QStringLiteral("presets"), plat::ObservingOption::New, follow);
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
    plat::UserDefaults &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setInteger(mode, kLastSelectedModeKey);
    defaults.synchronize();

    std::shared_ptr<ViewController> next = m_factory(mode);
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
        m_current->view()->setParent(nullptr);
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
        m_window->layout() ? m_window->layout()->activate() : void();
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
