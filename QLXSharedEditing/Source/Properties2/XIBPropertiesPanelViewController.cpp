#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXSharedEditing/Source/Properties2/XIBDisclosableSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelWindowController.h"
#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"
#include "QLXSharedEditing/Source/Properties2/UI/EtchedTextInnerBox.h"

#include "QLXSharedModern/BlackWindow/BlackWindow.h"

#include "Platform/Foundation/Demangle.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

XIBPropertiesPanelControllerDelegate::~XIBPropertiesPanelControllerDelegate() = default;

XIBPropertiesPanelViewController::XIBPropertiesPanelViewController() { setupScrollerAndStack(); }

XIBPropertiesPanelViewController::~XIBPropertiesPanelViewController()
{
    // The wrappers' views live in the stack; the sections go with them.
    for (const WrapperPtr &wrapper : m_wrappedSections)
        if (QWidget *v = wrapper->view())
            v->setParent(nullptr);
    m_wrappedSections.clear();
}

void XIBPropertiesPanelViewController::setupScrollerAndStack()
{
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea;
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_stackView = new QWidget;
    m_stackView->setObjectName(QStringLiteral("stack"));
    m_stack = new QVBoxLayout(m_stackView);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_stack->addStretch(1); // the sections hang from the top
    m_scrollView->setWidget(m_stackView);
    BlackWindow::convertControlsToDarkHUD(m_scrollView);
    layout->addWidget(m_scrollView);
    m_nothingSelected = new EtchedTextInnerBox;
    m_nothingSelected->setIndentVisibleOnTop(false);
    m_nothingSelected->setIndentVisibleOnBottom(false);
    m_nothingSelected->setVisible(false);
    recreateSections();
}

void XIBPropertiesPanelViewController::setPanelDelegate(
    const std::shared_ptr<XIBPropertiesPanelControllerDelegate> &delegate)
{
    m_panelDelegate = delegate;
    // A panel rebuilt before its delegate was set makes its sections now.
    if (delegate && !m_sectionsCreated) {
        m_lastSectionsToMakeActive.clear();
        m_laidOutOnce = false;
        recreateSections();
    }
}

void XIBPropertiesPanelViewController::setSelectedObjects(const ObjectList &objects)
{
    BoundPropertiesPanelViewController::setSelectedObjects(objects);
    if (m_windowController && m_windowController->window() && m_windowController->window()->isVisible())
        m_windowController->sizeLargerIfRequired();
}

std::vector<XIBPropertiesPanelViewController::SectionPtr> XIBPropertiesPanelViewController::createSections()
{
    std::vector<SectionPtr> sections;
    if (!m_panelDelegate)
        return sections;
    for (const auto &factory : m_panelDelegate->sectionClassesToAdd())
        if (SectionPtr section = factory ? factory() : nullptr)
            sections.push_back(std::move(section));
    return sections;
}

XIBPropertiesPanelViewController::WrapperPtr XIBPropertiesPanelViewController::wrapSection(const SectionPtr &section,
                                                                                           const QString &heading)
{
    return XIBDisclosableSectionViewController::sectionWithChildController(
        section, heading, std::static_pointer_cast<XIBPropertiesPanelViewController>(shared_from_this()));
}

void XIBPropertiesPanelViewController::recreateSections()
{
    if (!m_stack)
        return; // still being made
    if (!m_sectionsCreated && m_panelDelegate && !weak_from_this().expired()) {
        m_sectionsCreated = true;
        m_originalUnwrappedSections = createSections();
        for (const SectionPtr &section : m_originalUnwrappedSections)
            m_wrappedSections.push_back(wrapSection(section, section->sectionHeading()));
    }
    const std::vector<WrapperPtr> active = findWrappedSectionsForActive(activeSectionsForSelection());
    if (!m_laidOutOnce || active != m_lastSectionsToMakeActive) {
        m_laidOutOnce = true;
        for (const WrapperPtr &wrapper : m_wrappedSections) {
            if (QWidget *v = wrapper->view(); v->parentWidget() == m_stackView) {
                m_stack->removeWidget(v);
                v->setParent(nullptr);
            }
            if (const SectionPtr child = wrapper->childController())
                child->sectionIsBeingRemoved();
        }
        if (shouldShowSections()) {
            findLongestLabelAndAdjustExsitingLabels(active);
            removeNothingSelectedLabel();
            int at = 0;
            for (const WrapperPtr &wrapper : active) {
                m_stack->insertWidget(at++, wrapper->view());
                // Shown now, so the window can measure the stack at once.
                wrapper->view()->show();
            }
        } else {
            showNothingSelectedLabel();
        }
        m_lastSectionsToMakeActive = active;
    }
    for (const WrapperPtr &wrapper : active)
        wrapper->sectionIsBeingShownAgain();
    view()->updateGeometry();
}

void XIBPropertiesPanelViewController::bindSectionsToSelectedObjects()
{
    for (const SectionPtr &section : activeSectionsForSelection()) {
        section->bindSectionsToSelectedObjects();
        if (section->isViewLoaded())
            section->view()->updateGeometry();
    }
}

std::vector<XIBPropertiesPanelViewController::SectionPtr> XIBPropertiesPanelViewController::activeSectionsForSelection()
{
    if (!m_panelDelegate)
        return m_originalUnwrappedSections;
    return m_panelDelegate->activeSectionsForSelection(*this);
}

std::vector<XIBPropertiesPanelViewController::WrapperPtr>
XIBPropertiesPanelViewController::findWrappedSectionsForActive(const std::vector<SectionPtr> &active) const
{
    std::vector<WrapperPtr> wrappers;
    for (const SectionPtr &section : active)
        if (WrapperPtr wrapper = findWrapperFor(section))
            wrappers.push_back(std::move(wrapper));
    return wrappers;
}

XIBPropertiesPanelViewController::WrapperPtr XIBPropertiesPanelViewController::findWrapperFor(
    const SectionPtr &section) const
{
    for (const WrapperPtr &wrapper : m_wrappedSections)
        if (wrapper->childController() == section)
            return wrapper;
    return nullptr;
}

void XIBPropertiesPanelViewController::findLongestLabelAndAdjustExsitingLabels(const std::vector<WrapperPtr> &wrappers)
{
    int width = 0;
    std::vector<SectionPtr> sections;
    for (const WrapperPtr &wrapper : wrappers) {
        const SectionPtr section = wrapper->childController();
        if (!section || !section->isViewLoaded() || !section->view()->parentWidget())
            continue;
        sections.push_back(section);
        for (QLabel *label : section->labels())
            if (label)
                width = std::max(width, label->fontMetrics().horizontalAdvance(label->text()) + 2);
    }
    for (const SectionPtr &section : sections)
        section->setSpecificLabelWidthConstraint(width);
}

// --- "Nothing Selected" -----------------------------------------------------------------

QString XIBPropertiesPanelViewController::standardNothingSelectedLabel() { return QStringLiteral("Nothing Selected"); }

void XIBPropertiesPanelViewController::showNothingSelectedLabel()
{
    m_nothingSelected->setIsEmpty(true);
    m_nothingSelected->setTextToShowWhenEmpty(m_customNothingSelectedLabel.isEmpty() ? standardNothingSelectedLabel()
                                                                                     : m_customNothingSelectedLabel);
    if (m_nothingSelected->parentWidget() != m_stackView) {
        m_stack->setContentsMargins(20, 10, 20, 10);
        m_stack->insertWidget(0, m_nothingSelected, 1);
    }
    m_nothingSelected->setVisible(true);
}

void XIBPropertiesPanelViewController::removeNothingSelectedLabel()
{
    if (m_nothingSelected->parentWidget() == m_stackView) {
        m_stack->removeWidget(m_nothingSelected);
        m_nothingSelected->setParent(view());
    }
    m_nothingSelected->setVisible(false);
    m_nothingSelected->setIsEmpty(false);
    m_nothingSelected->setTextToShowWhenEmpty({});
    m_stack->setContentsMargins(0, 0, 0, 0);
}

void XIBPropertiesPanelViewController::setCustomNothingSelectedLabel(const QString &label)
{
    m_customNothingSelectedLabel = label;
    if (isShowingNothingSelected())
        showNothingSelectedLabel();
}

bool XIBPropertiesPanelViewController::isShowingNothingSelected() const
{
    return m_nothingSelected && m_nothingSelected->parentWidget() == m_stackView;
}

// --- Questions ----------------------------------------------------------------------------

QString XIBPropertiesPanelViewController::exactClassName(const plat::ObservablePtr &object)
{
    if (const auto *segment = dynamic_cast<const BasicSegment *>(object.get()))
        return segment->segmentClassName();
    return plat::demangledName(typeid(*object).name());
}

bool XIBPropertiesPanelViewController::haveObjectsOfClass(const QString &className) const
{
    return std::any_of(
        getSelectedObjects().begin(), getSelectedObjects().end(),
        [&](const plat::ObservablePtr &object) { return object && exactClassName(object) == className; });
}

bool XIBPropertiesPanelViewController::haveObjectsOfAnyClass(const QStringList &classNames) const
{
    return std::any_of(classNames.begin(), classNames.end(),
                       [this](const QString &name) { return haveObjectsOfClass(name); });
}

bool XIBPropertiesPanelViewController::haveKeypressSegments() const
{
    return haveObjectsOfClass(QStringLiteral("KeypressSegment"));
}

bool XIBPropertiesPanelViewController::showTextFieldForSelectedSegments() const
{
    if (m_panelDelegate)
        if (const std::optional<bool> answer = m_panelDelegate->shouldShowTextFieldForSelectedSegments())
            return *answer;
    return !haveKeypressSegments();
}

bool XIBPropertiesPanelViewController::propertiesIsOnlyShowingTransitions() const
{
    return std::all_of(getSelectedObjects().begin(), getSelectedObjects().end(), [](const plat::ObservablePtr &object) {
        return object && exactClassName(object) == QLatin1String("TransitionSegment");
    });
}

bool XIBPropertiesPanelViewController::allSegmentsAreCamera()
{
    const ControllerPtr controller = arrayControllerForClass(QStringLiteral("ScreencastSegment"), false);
    if (!controller)
        return true;
    return std::all_of(controller->content().begin(), controller->content().end(), [](const plat::ObservablePtr &o) {
        const auto *segment = dynamic_cast<const MultipleTrackSegment *>(o.get());
        return segment && segment->isRepresentingTrackWithName(kTrackNameCamera);
    });
}

bool XIBPropertiesPanelViewController::anyAVSegmentHasAudio()
{
    const ControllerPtr controller = arrayControllerForClass(QStringLiteral("AssetSegment"), false);
    if (!controller)
        return false;
    return std::any_of(controller->content().begin(), controller->content().end(), [](const plat::ObservablePtr &o) {
        const auto *segment = dynamic_cast<const BasicSegment *>(o.get());
        return segment && segment->containsAudio();
    });
}

bool XIBPropertiesPanelViewController::propertiesIsShowingSomeVisualObjects() const
{
    return std::any_of(getSelectedObjects().begin(), getSelectedObjects().end(), [](const plat::ObservablePtr &o) {
        const auto *segment = dynamic_cast<const BasicSegment *>(o.get());
        return segment && segment->hasVisualRepresentation();
    });
}

bool XIBPropertiesPanelViewController::selectedSegmentsCanBeFlipped() const
{
    return std::all_of(getSelectedObjects().begin(), getSelectedObjects().end(), [](const plat::ObservablePtr &object) {
        const auto *segment = dynamic_cast<const BasicSegment *>(object.get());
        return segment && segment->canBeFlipped();
    });
}

void XIBPropertiesPanelViewController::iterateRepresentedObjects(
    const std::function<bool(const plat::ObservablePtr &)> &block) const
{
    for (const plat::ObservablePtr &object : getSelectedObjects())
        if (!block(object))
            return;
}
