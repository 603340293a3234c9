#include "Presets/Views/AdvancedSettingsViewController.h"

#include "Presets/Views/AdvancedAudioViewController.h"
#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/AdvancedSharingViewController.h"
#include "Presets/Views/AdvancedTimerViewController.h"
#include "Presets/Views/AdvancedVisualisationViewController.h"
#include "Presets/Views/AdvancedVideoViewController.h"
#include "Presets/Views/SimpleViewController.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace {
QString settingsText(const char *text) { return QCoreApplication::translate("AdvancedSettingsViewController", text); }
} // namespace

AdvancedSettingsViewController::AdvancedSettingsViewController() = default;

AdvancedSettingsViewController::~AdvancedSettingsViewController() = default;

QString AdvancedSettingsViewController::sceneClassName() const
{
    return QStringLiteral("AdvancedSettingsViewController");
}

void AdvancedSettingsViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedMode"));
    auto *fill = new QVBoxLayout(view);
    fill->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget;
    m_tabs->setDocumentMode(true);
    fill->addWidget(m_tabs);
    setView(view);
    addTab(std::make_shared<AdvancedVideoViewController>(), settingsText("Video"),
           settingsText("Configure what is recorded."));
    addTab(std::make_shared<AdvancedAudioViewController>(), settingsText("Audio"),
           settingsText("Configure which sound is recorded."));
    addTab(std::make_shared<AdvancedTimerViewController>(), settingsText("Timer"),
           settingsText("Configure when the recording should start and stop."));
    addTab(std::make_shared<AdvancedVisualisationViewController>(), settingsText("Visuals"),
           settingsText("Configure what is drawn into the recording."));
    addTab(std::make_shared<AdvancedOutputViewController>(), settingsText("Output"),
           settingsText("Configure where and how the movie is written."));
    addTab(std::make_shared<AdvancedSharingViewController>(), settingsText("Sharing"),
           settingsText("Configure what happens after the recording."));
}

void AdvancedSettingsViewController::addTab(const std::shared_ptr<PresetViewController> &controller,
                                            const QString &title, const QString &tip)
{
    controller->setRepresentedObject(representedObject());
    addChildViewController(controller);
    // A tab scrolls when the window is smaller than its settings.
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(controller->view());
    const int index = m_tabs->addTab(scroller, title);
    m_tabs->setTabToolTip(index, tip);
    m_tabControllers.push_back(controller);
}

void AdvancedSettingsViewController::setRepresentedObject(const QVariant &object)
{
    PresetViewController::setRepresentedObject(object);
    for (const auto &controller : m_tabControllers)
        controller->setRepresentedObject(object);
}

void AdvancedSettingsViewController::selectTab(int index)
{
    view();
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

std::shared_ptr<ViewController> makePresetSettingsForMode(unsigned mode)
{
    if (mode == 1)
        return std::make_shared<AdvancedSettingsViewController>();
    return std::make_shared<SimpleViewController>();
}
