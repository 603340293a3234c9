// The editor's editing contexts: at most one small modal panel over the
// timeline, bound to the objects it edits, sliding up into place while it
// fades in, its OK button the default; removed on OK, Cancel, a change of
// mode or a context of another class. The editor is the context's feedback
// handler. In the ripple-delete-range mode the range selection itself lives
// in the timeline, which closes it.
//
// Placement: two relations between the panel and the timeline's view, kept
// as ContextPlacementConstraint objects (the editor's
// contextControllerConstraints): the panel's horizontal centre equals the
// timeline's, and its bottom edge lies at the timeline's top edge plus the
// constant (y downwards), first 100 (over the timeline), then animated to
// -10 (just above it, over the scene). They are applied to the panel's
// geometry whenever a constant or the timeline's geometry changes.
#include "UI/Editing/EditingViewController.h"

#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContextDark.h"

#include "UI/Editing/ContextPlacementConstraint.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXShared/Source/Foundation/Serializer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <typeinfo>

// --- Showing and hiding ------------------------------------------------------------------------------------------

void EditingViewController::showPotentialNewContextUserInterface(const std::shared_ptr<ContextViewController> &context,
                                                                 const ContextViewController::ModelObjects &objects)
{
    const auto className = [](const std::shared_ptr<ContextViewController> &controller) {
        return controller ? QString::fromLatin1(typeid(*controller).name()) : QString();
    };
    const bool replaced = className(context) != className(m_contextController);
    if (replaced) {
        hideContextUserInterface();
        m_contextController = context;
    }
    if (!m_contextController)
        return;
    QWidget *panel = m_contextController->view();
    m_contextController->setModelObjects(objects);
    if (replaced && panel) {
        m_contextControllerConstraints = addAndLayoutContextView(panel);
        fadeInContextView(panel);
    }
    // Return confirms only a context that started editing.
    plat::ErrorPtr error;
    const bool started = m_contextController->startEditingInContext(&error);
    if (QPushButton *ok = m_contextController->okButtonView())
        ok->setDefault(started);
    if (!started)
        Project::presentError(error);
}

std::vector<QPointer<QObject>> EditingViewController::addAndLayoutContextView(QWidget *contextView)
{
    QWidget *container = view();
    if (!contextView || !container)
        return {};
    contextView->setParent(container);
    contextView->show();
    contextView->raise();
    m_shownContextView = contextView;
    const auto constraints = constructAndAddConstraintsForContextView(contextView);
    animateContextLayerUpwards(constraints);
    return constraints;
}

std::vector<QPointer<QObject>> EditingViewController::constructAndAddConstraintsForContextView(QWidget *contextView)
{
    QWidget *timeline = topLevelTrackViewControllerView();
    QWidget *container = view();
    if (!contextView || !container)
        return {};
    contextView->adjustSize();
    // Owned by the context view: they go with it.
    auto *centre = new ContextPlacementConstraint(ContextPlacementConstraint::Attribute::CentreX, contextView, timeline,
                                                  0.0);
    auto *bottom = new ContextPlacementConstraint(ContextPlacementConstraint::Attribute::Bottom, contextView, timeline,
                                                  kContextStartBelowTimelineTop);
    centre->setParent(contextView);
    bottom->setParent(contextView);
    centre->apply();
    bottom->apply();
    return {QPointer<QObject>(centre), QPointer<QObject>(bottom)};
}

void EditingViewController::animateContextLayerUpwards(const std::vector<QPointer<QObject>> &constraints)
{
    if (constraints.size() < 2)
        return;
    auto *bottom = qobject_cast<QObject *>(constraints[1].data());
    auto *placement = dynamic_cast<ContextPlacementConstraint *>(bottom);
    if (!placement)
        return;
    auto *slide = new QVariantAnimation(placement);
    slide->setStartValue(placement->constant());
    slide->setEndValue(kContextEndAboveTimelineTop);
    slide->setDuration(kContextSlideMilliseconds);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(slide, &QVariantAnimation::valueChanged, placement,
                     [placement](const QVariant &value) { placement->setConstant(value.toDouble()); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditingViewController::fadeInContextView(QWidget *contextView)
{
    auto *opacity = new QGraphicsOpacityEffect(contextView);
    opacity->setOpacity(0.0);
    contextView->setGraphicsEffect(opacity);
    const QPointer<QGraphicsOpacityEffect> effect = opacity;
    Serializer::asyncOnMain([effect] {
        if (!effect)
            return;
        auto *fade = new QVariantAnimation(effect.data());
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(kContextSlideMilliseconds);
        QObject::connect(fade, &QVariantAnimation::valueChanged, effect.data(), [effect](const QVariant &value) {
            if (effect)
                effect->setOpacity(value.toDouble());
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void EditingViewController::hideContextUserInterface()
{
    if (!m_contextController)
        return;
    const std::shared_ptr<ContextViewController> context = m_contextController;
    context->goingAway();
    context->setRepresentedObject(QVariant());
    if (QWidget *shown = m_shownContextView.data()) {
        shown->hide();
        shown->setParent(nullptr);
    }
    m_shownContextView.clear();
    for (const QPointer<QObject> &constraint : m_contextControllerConstraints)
        delete constraint.data();
    m_contextControllerConstraints.clear();
    m_contextController.reset();
}

void EditingViewController::closeCurrentContextInterface()
{
    const auto state = userInterfaceState();
    if (state)
        state->resetPlayheadOverride();
    if (state && state->uiMode() == kModeRippleDeleteRange) {
        if (m_topLevelTrackViewController)
            m_topLevelTrackViewController->closeRippleDeleteRangeContextInterface();
        return;
    }
    if (!m_contextController)
        return;
    QString cancellation;
    if (!m_contextController->canCancelOperation(nullptr, &cancellation))
        return;
    hideContextUserInterface();
    setFeedbackMessage(cancellation.isEmpty()
                           ? QCoreApplication::translate("EditingViewController", "Cancelled adjustments")
                           : cancellation,
                       2.0f);
}

// The ripple-delete-range context: its OK deletes the chosen range.
void EditingViewController::offerRippleDeleteRangeContext()
{
    const std::shared_ptr<RippleDeleteRangeContextDark> context = RippleDeleteRangeContextDark::context();
    context->setFeedbackHandler(selfPointer());
    ContextViewController::ModelObjects objects;
    if (const auto opened = project())
        objects.push_back(opened);
    showPotentialNewContextUserInterface(context, objects);
}

// --- The context's reports ---------------------------------------------------------------------------------------

bool EditingViewController::contextFeedbackOKButtonPressed(ContextViewController *context, plat::ErrorPtr *)
{
    // The ripple-delete-range contexts (the plain and the dark kind).
    if (dynamic_cast<RippleDeleteRangeContext *>(context))
        rippleDeleteRange();
    closeCurrentContextInterface();
    hideContextUserInterface();
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncDelayedOnMainAfter(0.0f, [weakSelf] {
        if (const auto editor = weakSelf.lock())
            editor->updateUIElementsInResponseToContextChange(kModeScrubbing);
    });
    return true;
}

bool EditingViewController::contextFeedbackCancelButtonPressed(ContextViewController *, plat::ErrorPtr *)
{
    closeCurrentContextInterface();
    hideContextUserInterface();
    setToolAndUIStateToScrubbing();
    return true;
}

void EditingViewController::contextFeedbackSwitchContextViewTo(QWidget *newView)
{
    if (!m_contextController || !newView)
        return;
    if (QWidget *old = m_shownContextView.data()) {
        old->hide();
        old->setParent(nullptr);
    }
    auto added = addAndLayoutContextView(newView);
    fadeInContextView(newView);
    m_contextControllerConstraints.insert(m_contextControllerConstraints.end(), added.begin(), added.end());
}
