#include "Presets/Views/AdvancedVisualisationViewController.h"

#include "Presets/Views/VisualisationSettingsViewController.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kVisualsInset = static_cast<int>(UIConstants::kStandardInset);

// Forwards the preview's calls to the tab while it lives.
class VisualsPreviewHost : public PreviewViewHost
{
public:
    explicit VisualsPreviewHost(AdvancedVisualisationViewController *tab, std::weak_ptr<ViewController> alive)
        : m_tab(tab)
        , m_alive(std::move(alive))
    {}
    void previewWillJoinView() override
    {
        if (!m_alive.expired())
            m_tab->previewWillJoinView();
    }
    void previewDidLeaveView() override
    {
        if (!m_alive.expired())
            m_tab->previewDidLeaveView();
    }

private:
    AdvancedVisualisationViewController *m_tab;
    std::weak_ptr<ViewController> m_alive;
};

} // namespace

AdvancedVisualisationViewController::AdvancedVisualisationViewController()
    : m_settings(std::make_shared<VisualisationSettingsViewController>())
{}

AdvancedVisualisationViewController::~AdvancedVisualisationViewController() = default;

QString AdvancedVisualisationViewController::sceneClassName() const
{
    return QStringLiteral("AdvancedVisualisationViewController");
}

void AdvancedVisualisationViewController::setRepresentedObject(const QVariant &object)
{
    if (object == representedObject() && object.isValid())
        return;
    PresetViewController::setRepresentedObject(object);
    m_settings->setRepresentedObject(object);
}

void AdvancedVisualisationViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedVisuals"));
    auto *columns = new QHBoxLayout(view);
    // The settings keep the inset all round; the preview's part reaches the
    // top and the bottom (the preview itself starts the inset down).
    columns->setContentsMargins(kVisualsInset, 0, kVisualsInset, 0);
    columns->setSpacing(kVisualsInset);
    auto *settingsColumn = new QVBoxLayout;
    settingsColumn->setContentsMargins(0, kVisualsInset, 0, kVisualsInset);
    settingsColumn->addWidget(m_settings->view());
    columns->addLayout(settingsColumn, 0);
    m_layoutContainer = new QWidget;
    m_layoutContainer->setObjectName(QStringLiteral("layoutContainer"));
    m_layoutContainer->setMinimumHeight(kLayoutMinimumHeight);
    auto *container = new QHBoxLayout(m_layoutContainer);
    container->setContentsMargins(0, 0, 0, 0);
    m_containerView = new QWidget;
    container->addWidget(m_containerView, 1);
    auto *inside = new QVBoxLayout(m_containerView);
    inside->setContentsMargins(0, kVisualsInset, 0, 0);
    m_layoutView = new QWidget;
    m_layoutView->setObjectName(QStringLiteral("layoutView"));
    inside->addWidget(m_layoutView);
    columns->addWidget(m_layoutContainer, 1);
    setView(view);
    addChildViewController(m_settings);
    const auto &docked = PresetViewShell::shared().previewDocked;
    updateConstraintsForPreviewDetachment(docked && docked(), false);
}

void AdvancedVisualisationViewController::viewDidAppear()
{
    PresetViewController::viewDidAppear();
    const PresetViewShell &shell = PresetViewShell::shared();
    if (shell.dockedViewWillAppear)
        shell.dockedViewWillAppear(m_layoutView);
    if (!m_host)
        m_host = std::make_shared<VisualsPreviewHost>(this, weak_from_this());
    if (shell.setPreviewViewHost)
        shell.setPreviewViewHost(m_host);
}

void AdvancedVisualisationViewController::viewWillDisappear()
{
    if (const auto &gone = PresetViewShell::shared().dockedViewWillDisappear)
        gone(m_layoutView);
    PresetViewController::viewWillDisappear();
}

void AdvancedVisualisationViewController::previewWillJoinView() { updateConstraintsForPreviewDetachment(true, false); }

void AdvancedVisualisationViewController::previewDidLeaveView() { updateConstraintsForPreviewDetachment(false, true); }

void AdvancedVisualisationViewController::updateConstraintsForPreviewDetachment(bool docked, bool resizeWindow)
{
    m_docked = docked;
    if (docked) {
        m_layoutContainer->setMaximumWidth(QWIDGETSIZE_MAX);
        m_layoutContainer->setMinimumWidth(kDockedMinimumWidth);
        m_layoutContainer->show();
        return;
    }
    m_layoutContainer->setMinimumWidth(0);
    m_layoutContainer->setMaximumWidth(0);
    if (resizeWindow && view()->window()) {
        QWidget *window = view()->window();
        const QPoint origin = window->pos();
        if (window->layout())
            window->layout()->activate();
        window->adjustSize(); // the size its content fits into
        window->move(origin);
        window->update();
    }
}
