// The row of toggle buttons of a screen recording's segment layer: the
// recorded pointer's visibility, the mouse-click and the key-press
// animations.
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "QLXSharedEditing/Source/Layer Buttons/ButtonLayer.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayer.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/LayoutConstraint.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontDatabase>

#include <cstdio>

namespace {

const QString kPointerToggle = QStringLiteral("pointerToggle");
const QString kMouseToggle = QStringLiteral("mouseToggle");
const QString kKeypressToggle = QStringLiteral("keypressToggle");

// The button's new selected state, its tooltip hidden.
void updateSender(ButtonLayer *sender, bool selected)
{
    if (!sender)
        return;
    sender->setSelected(selected);
    sender->hideTooltip();
}

} // namespace

void SegmentLayer::addSegmentActions(const plat::LayerPtr &container)
{
    ScreencastSegment *recording = screencastSegment();
    if (!recording || !recording->hasScreenVideoTrack())
        return;
    const auto self = std::static_pointer_cast<SegmentLayer>(shared_from_this());
    auto actions = ActionsLayer::actionsLayerWithOwner(self);
    actions->setName(QStringLiteral("actions"));
    actions->setOpacity(0.0f);
    actions->setMasksToBounds(true);
    actions->setLayoutManager(std::make_shared<plat::ConstraintLayoutManager>());
    actions->setZPosition(17.0);
    m_actionsLayer = actions;
    if (!container)
        std::fprintf(stderr, "*** Wondering why actions are not appearing? It's because you don't have a superlayer "
                             "called 'actionsContainer'\n");
    else
        container->addSublayer(actions);

    std::weak_ptr<SegmentLayer> weak = self;
    struct ButtonRow
    {
        const QString &name;
        const char *tip;
        const char *text;
        void (SegmentLayer::*action)(ButtonLayer *);
    };
    std::vector<ButtonRow> buttons;
    if (recording->supportsShowHideMouseCursor())
        buttons.push_back(
            {kPointerToggle, "Toggle mouse cursor visibility", "P", &SegmentLayer::togglePointerVisibility});
    buttons.push_back({kMouseToggle, "Toggle mouse animations", "M", &SegmentLayer::toggleMouseAnimation});
    buttons.push_back({kKeypressToggle, "Toggle keypress animations", "K", &SegmentLayer::toggleKeypressAnimation});

    QString previous;
    for (const ButtonRow &row : buttons) {
        const auto action = row.action;
        auto button = ButtonLayer::layerWithSelector(
            [weak, action](ButtonLayer &sender) {
                if (const auto layer = weak.lock())
                    ((*layer).*action)(&sender);
            },
            self);
        setupActionLayer(*button, QCoreApplication::translate("SegmentLayer", row.tip), QString::fromLatin1(row.text),
                         row.name);
        using plat::LayoutConstraint;
        std::vector<LayoutConstraint> constraints;
        if (previous.isEmpty())
            constraints.push_back(LayoutConstraint::constraint(
                LayoutConstraint::MinX, LayoutConstraint::kSuperlayerName, LayoutConstraint::MinX));
        else
            constraints.push_back(
                LayoutConstraint::constraint(LayoutConstraint::MinX, previous, LayoutConstraint::MaxX, 1.0));
        constraints.push_back(LayoutConstraint::constraint(LayoutConstraint::Height, LayoutConstraint::kSuperlayerName,
                                                           LayoutConstraint::Height));
        constraints.push_back(LayoutConstraint::constraint(LayoutConstraint::MidY, LayoutConstraint::kSuperlayerName,
                                                           LayoutConstraint::MidY));
        button->setConstraints(constraints);
        previous = row.name;
    }
    updateActionLayerState();
    toneDownActions();
}

void SegmentLayer::setupActionLayer(ButtonLayer &button, const QString &tip, const QString &text, const QString &name)
{
    button.setName(name);
    button.setTooltip(tip);
    button.setText(text);
    m_actionsLayer->addSublayer(button.shared_from_this());
    button.makeUsSizeOfSmallButton();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(9.0);
    button.setFont(font);
}

void SegmentLayer::updateActionLayerState()
{
    ScreencastSegment *recording = screencastSegment();
    if (!m_actionsLayer || !recording)
        return;
    const auto setSelected = [this](const QString &name, bool selected) {
        if (auto *button = dynamic_cast<ButtonLayer *>(LayerAdditions::sublayerWithName(*m_actionsLayer, name).get()))
            button->setSelected(selected);
    };
    setSelected(kPointerToggle, recording->pointerVisible());
    setSelected(kMouseToggle, recording->mouseClicksEnabled());
    setSelected(kKeypressToggle, recording->keypressesEnabled());
}

void SegmentLayer::togglePointerVisibility(ButtonLayer *sender)
{
    ScreencastSegment *recording = screencastSegment();
    if (!recording)
        return;
    const bool visible = !recording->pointerVisible();
    recording->setPointerVisible(visible);
    updateSender(sender, visible);
}

void SegmentLayer::toggleMouseAnimation(ButtonLayer *sender)
{
    ScreencastSegment *recording = screencastSegment();
    if (!recording)
        return;
    const bool enabled = !recording->mouseClicksEnabled();
    recording->setMouseClicksEnabled(enabled);
    updateSender(sender, enabled);
}

void SegmentLayer::toggleKeypressAnimation(ButtonLayer *sender)
{
    ScreencastSegment *recording = screencastSegment();
    if (!recording)
        return;
    const bool enabled = !recording->keypressesEnabled();
    recording->setKeypressesEnabled(enabled);
    if (enabled) {
        if (const auto project = recording->project()) {
            project->unselectAllSegments();
            if (const auto keypress = recording->keypressSegment())
                project->selectSegments({keypress});
        }
    }
    updateSender(sender, enabled);
}

void SegmentLayer::highlightActions()
{
    if (auto *actions = dynamic_cast<ActionsLayer *>(m_actionsLayer.get()))
        actions->setShownOpacity(1.0f);
}

void SegmentLayer::toneDownActions()
{
    if (auto *actions = dynamic_cast<ActionsLayer *>(m_actionsLayer.get()))
        actions->setShownOpacity(0.5f);
}

void SegmentLayer::repositionActionsLayer()
{
    if (m_actionsLayer)
        m_actionsLayer->setNeedsLayout();
}
