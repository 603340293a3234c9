#include "UI/Properties/PropertiesPanelCommon.h"

#include "UI/Properties/YosemitePropertiesPanelWindow.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/AudioLevelSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/BackgroundSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/BorderSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/KeypressSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/LegacyAudio/LegacyAudioLevelSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/MouseAnimationSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/OpacitySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/ReflectionSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/ShadowSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/ShapesSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/TextSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelWindowController.h"
#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include "QLXShared/Source/Fonts/SharedFontPanel.h"
#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtWidgets/QMenu>

#include <algorithm>
#include <map>

PropertiesPanelDatasource::~PropertiesPanelDatasource() = default;
PropertiesPanel::~PropertiesPanel() = default;

namespace {

QString propertiesPanelSectionClassName(const XIBSectionController &section)
{
    QString name = plat::demangledName(typeid(section));
    return name;
}

void propertiesPanelAddOnce(std::vector<QString> &classes, const QString &name)
{
    if (std::find(classes.begin(), classes.end(), name) == classes.end())
        classes.push_back(name);
}

} // namespace

// The inspector holds its delegate strongly; this one holds the panel weakly,
// so panel and inspector do not keep each other alive.
class PropertiesPanelCommon::InspectorDelegate : public XIBPropertiesPanelControllerDelegate
{
public:
    explicit InspectorDelegate(std::weak_ptr<PropertiesPanelCommon> owner)
        : m_owner(std::move(owner))
    {}
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        static const std::map<QString, SectionFactory> known {
            {QStringLiteral("GeometrySectionViewController"),
             [] { return std::make_shared<GeometrySectionViewController>(); }},
            {QStringLiteral("TextSectionViewController"), [] { return std::make_shared<TextSectionViewController>(); }},
            {QStringLiteral("KeypressSectionViewController"),
             [] { return std::make_shared<KeypressSectionViewController>(); }},
            {QStringLiteral("BackgroundSectionViewController"),
             [] { return std::make_shared<BackgroundSectionViewController>(); }},
            {QStringLiteral("BorderSectionViewController"),
             [] { return std::make_shared<BorderSectionViewController>(); }},
            {QStringLiteral("ShapesSectionViewController"),
             [] { return std::make_shared<ShapesSectionViewController>(); }},
            {QStringLiteral("ShadowSectionViewController"),
             [] { return std::make_shared<ShadowSectionViewController>(); }},
            {QStringLiteral("ReflectionSectionViewController"),
             [] { return std::make_shared<ReflectionSectionViewController>(); }},
            {QStringLiteral("OpacitySectionViewController"),
             [] { return std::make_shared<OpacitySectionViewController>(); }},
            {QStringLiteral("AudioLevelSectionViewController"),
             [] { return std::make_shared<AudioLevelSectionViewController>(); }},
            {QStringLiteral("LegacyAudioLevelSectionViewController"),
             [] { return std::make_shared<LegacyAudioLevelSectionViewController>(); }},
            {QStringLiteral("MouseAnimationSectionViewController"),
             [] { return std::make_shared<MouseAnimationSectionViewController>(); }},
        };
        std::vector<SectionFactory> factories;
        for (const QString &name : sectionClassNamesToAdd())
            if (const auto it = known.find(name); it != known.end())
                factories.push_back(it->second);
        return factories;
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        const auto owner = m_owner.lock();
        return owner ? owner->activeSectionsForSelection(panel) : std::vector<std::shared_ptr<XIBSectionController>> {};
    }
    std::optional<bool> shouldShowTextFieldForSelectedSegments() override
    {
        const auto owner = m_owner.lock();
        return owner ? std::optional<bool>(owner->shouldShowTextFieldForSelectedSegments()) : std::nullopt;
    }

private:
    std::weak_ptr<PropertiesPanelCommon> m_owner;
};

QStringList PropertiesPanelCommon::sectionClassNamesToAdd()
{
    return {QStringLiteral("GeometrySectionViewController"),
            QStringLiteral("TextSectionViewController"),
            QStringLiteral("KeypressSectionViewController"),
            QStringLiteral("BackgroundSectionViewController"),
            QStringLiteral("BorderSectionViewController"),
            QStringLiteral("ShapesSectionViewController"),
            QStringLiteral("ShadowSectionViewController"),
            QStringLiteral("ReflectionSectionViewController"),
            QStringLiteral("OpacitySectionViewController"),
            Project::supportsTransitions() ? QStringLiteral("AudioLevelSectionViewController")
                                           : QStringLiteral("LegacyAudioLevelSectionViewController"),
            QStringLiteral("MouseAnimationSectionViewController")};
}

std::shared_ptr<PropertiesPanelCommon> PropertiesPanelCommon::create(SetUp when)
{
    auto panel = std::make_shared<PropertiesPanelCommon>(ConstructionKey());
    if (when == SetUp::Now)
        panel->setup();
    return panel;
}

PropertiesPanelCommon::PropertiesPanelCommon(ConstructionKey) {}

PropertiesPanelCommon::~PropertiesPanelCommon()
{
    m_windowController.reset();
    delete m_window.data();
}

void PropertiesPanelCommon::setup()
{
    m_inspectorDelegate = std::make_shared<InspectorDelegate>(weak_from_this());
    m_propertiesViewController = std::make_shared<XIBPropertiesPanelViewController>();
    m_propertiesViewController->setPanelDelegate(m_inspectorDelegate);
    m_window = new YosemitePropertiesPanelWindow;
    m_windowController = std::make_unique<XIBPropertiesPanelWindowController>(m_window.data());
    m_windowController->setViewController(m_propertiesViewController);
    m_window->setObjectName(QStringLiteral("YosemiteXIBPropertiesPanelWindow"));
}

void PropertiesPanelCommon::setUpIfNeeded()
{
    if (isSetUp())
        return;
    setup();
    if (m_selectionBeforeSetUp) {
        const std::vector<std::shared_ptr<BasicSegment>> selected = std::move(*m_selectionBeforeSetUp);
        m_selectionBeforeSetUp.reset();
        m_propertiesViewController->setSelectedObjects(
            XIBPropertiesPanelViewController::ObjectList(selected.begin(), selected.end()));
    }
}

const std::shared_ptr<XIBPropertiesPanelViewController> &PropertiesPanelCommon::propertiesViewController() const
{
    const_cast<PropertiesPanelCommon *>(this)->setUpIfNeeded();
    return m_propertiesViewController;
}

XIBPropertiesPanelWindowController *PropertiesPanelCommon::propertiesWindowController() const
{
    const_cast<PropertiesPanelCommon *>(this)->setUpIfNeeded();
    return m_windowController.get();
}

YosemitePropertiesPanelWindow *PropertiesPanelCommon::window() const
{
    const_cast<PropertiesPanelCommon *>(this)->setUpIfNeeded();
    return m_window.data();
}

bool PropertiesPanelCommon::isVisible() const { return m_window && m_window->isVisible(); }

// --- Commands ---------------------------------------------------------------------------------

void PropertiesPanelCommon::togglePropertiesPanel()
{
    if (isVisible())
        closePropertiesPanel();
    else
        openPropertiesPanel();
}

void PropertiesPanelCommon::openPropertiesPanel()
{
    setUpIfNeeded();
    m_showPropertiesAfterSelectionChanges = false;
    if (const auto source = datasource())
        m_propertiesViewController->setUndoManager(source->specificUndoManager());
    m_windowController->showWindow();
    updatePropertiesWindowWithSelectedObjects();
}

void PropertiesPanelCommon::closePropertiesPanel()
{
    if (m_propertiesViewController && m_window && m_window->isVisible())
        m_window->close();
}

// --- Selection ---------------------------------------------------------------------------------

void PropertiesPanelCommon::updatePropertiesWindowWithSelectedObjects()
{
    const auto source = datasource();
    const std::vector<std::shared_ptr<BasicSegment>> selected = source ? source->selectedObjectsForPropertiesPanel()
                                                                       : std::vector<std::shared_ptr<BasicSegment>> {};
    if (m_showPropertiesAfterSelectionChanges) {
        openPropertiesPanel(); // shows the selection
        return;
    }
    if (isSetUp())
        m_propertiesViewController->setSelectedObjects(
            XIBPropertiesPanelViewController::ObjectList(selected.begin(), selected.end()));
    else
        m_selectionBeforeSetUp = selected;
    TextSegment::updateSharedFontPanel(selected);
}

void PropertiesPanelCommon::selectNothing()
{
    if (isSetUp())
        m_propertiesViewController->setSelectedObjects({});
    else
        m_selectionBeforeSetUp.emplace();
    TextSegment::updateSharedFontPanel({});
}

void PropertiesPanelCommon::possiblyShowPropertiesPanelOrContextMenu()
{
    if (m_showPropertiesAfterSelectionChanges) {
        const auto source = datasource();
        const auto selected = source ? source->selectedObjectsForPropertiesPanel()
                                     : std::vector<std::shared_ptr<BasicSegment>> {};
        if (std::any_of(selected.begin(), selected.end(), [](const auto &s) { return s && s->selectable(); }))
            updatePropertiesWindowWithSelectedObjects();
    }
    if (m_showContextMenuAfterSelectionChanges) {
        m_showContextMenuAfterSelectionChanges = false;
        const std::weak_ptr<PropertiesPanelCommon> weakSelf = weak_from_this();
        const QPoint at = m_savedMouseLocation;
        Serializer::asyncOnMain([weakSelf, at] {
            const auto self = weakSelf.lock();
            const auto source = self ? self->datasource() : nullptr;
            if (QMenu *menu = source ? source->customRightClickContextMenu() : nullptr)
                menu->popup(at);
        });
    }
}

// --- Events --------------------------------------------------------------------------------------

bool PropertiesPanelCommon::mouseDownFromOSGView(int clickCount)
{
    if (clickCount != 2)
        return false;
    setUpIfNeeded();
    m_showPropertiesAfterSelectionChanges = true;
    m_propertiesViewController->setSelectedTextFieldAndContentsWhenShowingPanel(true);
    possiblyShowPropertiesPanelOrContextMenu();
    return true;
}

void PropertiesPanelCommon::rightMouseDown(const QPoint &globalPosition)
{
    m_showContextMenuAfterSelectionChanges = true;
    m_savedMouseLocation = globalPosition;
}

// --- Sections ---------------------------------------------------------------------------------

std::vector<QString> PropertiesPanelCommon::activeSectionClassNames(XIBPropertiesPanelViewController &panel) const
{
    std::vector<QString> classes;
    const bool visual = panel.propertiesIsShowingSomeVisualObjects();
    if (visual) {
        propertiesPanelAddOnce(classes, QStringLiteral("GeometrySectionViewController"));
        propertiesPanelAddOnce(classes, QStringLiteral("BorderSectionViewController"));
    }
    if (panel.haveObjectsOfClass(QStringLiteral("ShapeSegment"))) {
        propertiesPanelAddOnce(classes, QStringLiteral("ShapesSectionViewController"));
        propertiesPanelAddOnce(classes, QStringLiteral("BackgroundSectionViewController"));
    }
    if (panel.haveObjectsOfClass(QStringLiteral("TextSegment"))) {
        propertiesPanelAddOnce(classes, QStringLiteral("TextSectionViewController"));
        propertiesPanelAddOnce(classes, QStringLiteral("BackgroundSectionViewController"));
    }
    if (panel.haveObjectsOfClass(QStringLiteral("KeypressSegment")))
        propertiesPanelAddOnce(classes, QStringLiteral("KeypressSectionViewController"));
    if (panel.haveObjectsOfClass(QStringLiteral("KelvaneRealtimeKeypressSegment")) || panel.haveKeypressSegments()) {
        propertiesPanelAddOnce(classes, QStringLiteral("TextSectionViewController"));
        propertiesPanelAddOnce(classes, QStringLiteral("BackgroundSectionViewController"));
    }
    if (visual) {
        propertiesPanelAddOnce(classes, QStringLiteral("ShadowSectionViewController"));
        propertiesPanelAddOnce(classes, QStringLiteral("ReflectionSectionViewController"));
        const auto source = datasource();
        if (!Project::supportsTransitions() && source && source->showOpacityEditor())
            propertiesPanelAddOnce(classes, QStringLiteral("OpacitySectionViewController"));
    }
    if (panel.haveObjectsOfClass(QStringLiteral("ScreencastSegment")))
        propertiesPanelAddOnce(classes, QStringLiteral("MouseAnimationSectionViewController"));
    if (panel.haveObjectsOfAnyClass({QStringLiteral("MultipleTrackSegment"), QStringLiteral("ScreencastSegment"),
                                     QStringLiteral("AudioVisualSegment")})
        && panel.anyAVSegmentHasAudio())
        propertiesPanelAddOnce(classes, Project::supportsTransitions()
                                            ? QStringLiteral("AudioLevelSectionViewController")
                                            : QStringLiteral("LegacyAudioLevelSectionViewController"));
    // Shown in the inspector's fixed order.
    const QStringList order = sectionClassNamesToAdd();
    std::stable_sort(classes.begin(), classes.end(),
                     [&order](const QString &a, const QString &b) { return order.indexOf(a) < order.indexOf(b); });
    return classes;
}

std::vector<std::shared_ptr<XIBSectionController>> PropertiesPanelCommon::activeSectionsForSelection(
    XIBPropertiesPanelViewController &panel) const
{
    const std::vector<QString> classes = activeSectionClassNames(panel);
    std::vector<std::shared_ptr<XIBSectionController>> active;
    for (const auto &section : panel.originalUnwrappedSections())
        if (section
            && std::find(classes.begin(), classes.end(), propertiesPanelSectionClassName(*section)) != classes.end())
            active.push_back(section);
    return active;
}

bool PropertiesPanelCommon::shouldShowTextFieldForSelectedSegments() const
{
    const auto source = datasource();
    return source && source->shouldShowTextFieldForTextSegments();
}

// --- Fonts ---------------------------------------------------------------------------------------

void PropertiesPanelCommon::changeFont(SharedFontPanel &panel)
{
    const auto source = datasource();
    if (!source)
        return;
    std::optional<QFont> font;
    const auto texts = TextSegment::sortTextObjectsFromSelected(source->selectedObjectsForPropertiesPanel(), nullptr,
                                                                &font);
    if (!font)
        return;
    setUpIfNeeded();
    const QFont converted = panel.panelConvertFont(*font);
    // The step goes to the owner's undo manager also while the panel is closed.
    const std::shared_ptr<plat::UndoManager> undo = source->specificUndoManager();
    m_propertiesViewController->setUndoManager(undo);
    if (m_propertiesViewController->boundProperty(kTextSegmentFont, false)) {
        // A section shows the font: the inspector records the step.
        m_propertiesViewController->groupBasedUndoEventStarted(kTextSegmentFont);
        for (const auto &text : texts)
            text->setFont(converted);
        m_propertiesViewController->groupBasedUndoEventCompleted(kTextSegmentFont);
        return;
    }
    // No section follows the font: the project records each old font, as one step.
    if (undo)
        undo->beginUndoGrouping();
    for (const auto &text : texts) {
        const QFont old = text->font();
        text->setFont(converted);
        if (const auto project = text->project(); project && undo)
            project->registerUndoForVisualStateOfSegment(text,
                                                         QVariantMap {{kTextSegmentFont, QVariant::fromValue(old)}});
    }
    if (undo) {
        undo->setActionName(QStringLiteral("Edit"));
        undo->endUndoGrouping();
    }
}

int PropertiesPanelCommon::validModesForFontPanel() const
{
    const auto source = datasource();
    if (!source)
        return kFontModesAll;
    for (const auto &object : source->selectedObjectsForPropertiesPanel()) {
        const QStringList hierarchy = object ? object->segmentClassHierarchy() : QStringList();
        if (hierarchy.contains(QStringLiteral("KeypressSegment")))
            return kFontModesWithoutSize;
    }
    return kFontModesAll;
}
