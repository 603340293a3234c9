#pragma once
// The properties panel of a scene: the floating window with the property
// inspector for the objects selected in the editing window's scene or in the
// live preview. Its owner is its data source: it answers the selection, the
// undo manager of the edits, its contextual menu and two switches, and it
// forwards the toggle and open commands, the scene view's mouse-downs, right
// mouse-downs and every selection change.
//
// The panel decides which inspector sections exist and which of them show
// for the selection (by exact class), opens itself after a double click in
// the scene once a selectable object is selected, offers the owner's
// contextual menu after a right click once the selection has followed it,
// carries font changes of the shared font panel to the selected text
// objects as one undo step, and keeps Undo and Redo of its window on the
// project's undo manager.
//
// Threads: main thread only. The contextual menu is popped up from a task
// queued on the main queue, after the current event's handling.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

class BasicSegment;
class QMenu;
class QWidget;
class SharedFontPanel;
class XIBPropertiesPanelViewController;
class XIBPropertiesPanelWindowController;
class XIBSectionController;
class YosemitePropertiesPanelWindow;
namespace plat {
class UndoManager;
}

// What the panel asks its owner (the editing window's or the live preview
// window's controller).
class VORTIQKELVANEAPP_EXPORT PropertiesPanelDatasource
{
public:
    virtual ~PropertiesPanelDatasource();
    virtual std::vector<std::shared_ptr<BasicSegment>> selectedObjectsForPropertiesPanel() = 0;
    virtual std::shared_ptr<plat::UndoManager> specificUndoManager() = 0;
    // Null: no contextual menu.
    virtual QMenu *customRightClickContextMenu() = 0;
    virtual bool shouldShowTextFieldForTextSegments() = 0;
    virtual bool showOpacityEditor() = 0;
};

// What the owners of a panel forward to it.
class VORTIQKELVANEAPP_EXPORT PropertiesPanel
{
public:
    virtual ~PropertiesPanel();
    virtual void updatePropertiesWindowWithSelectedObjects() = 0;
    virtual void selectNothing() = 0;
    virtual void possiblyShowPropertiesPanelOrContextMenu() = 0;
};

class VORTIQKELVANEAPP_EXPORT PropertiesPanelCommon : public PropertiesPanel,
                                                      public std::enable_shared_from_this<PropertiesPanelCommon>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // The inspector's sections, in display order (the tenth is the legacy
    // audio level section while transitions are switched off).
    static QStringList sectionClassNamesToAdd();
    // Font panel modes: face and collection; face, size and collection.
    static constexpr int kFontModesWithoutSize = 5;
    static constexpr int kFontModesAll = 7;

    // When the inspector and its window are made: at once, or when first
    // needed (opening, a double click, a font change, the accessors below),
    // or by setUpIfNeeded(). Until then a selection is only remembered and
    // handed to the inspector when it is made.
    enum class SetUp { Now, OnFirstUse };
    // The inspector (its panel delegate is this object) in the panel window.
    static std::shared_ptr<PropertiesPanelCommon> create(SetUp when = SetUp::Now);
    explicit PropertiesPanelCommon(ConstructionKey);
    ~PropertiesPanelCommon() override;
    PropertiesPanelCommon(const PropertiesPanelCommon &) = delete;
    PropertiesPanelCommon &operator=(const PropertiesPanelCommon &) = delete;

    std::shared_ptr<PropertiesPanelDatasource> datasource() const { return m_datasource.lock(); }
    void setDatasource(const std::weak_ptr<PropertiesPanelDatasource> &datasource) { m_datasource = datasource; }
    // The object the panel window reports to (its owner); kept weakly.
    std::shared_ptr<void> windowDelegate() const { return m_windowDelegate.lock(); }
    void setWindowDelegate(const std::weak_ptr<void> &delegate) { m_windowDelegate = delegate; }

    // These make the inspector and its window when they are not made yet.
    const std::shared_ptr<XIBPropertiesPanelViewController> &propertiesViewController() const;
    XIBPropertiesPanelWindowController *propertiesWindowController() const;
    YosemitePropertiesPanelWindow *window() const;
    // False while not made.
    bool isVisible() const;
    bool isSetUp() const { return m_propertiesViewController != nullptr; }
    void setUpIfNeeded();

    bool showPropertiesAfterSelectionChanges() const { return m_showPropertiesAfterSelectionChanges; }
    void setShowPropertiesAfterSelectionChanges(bool show) { m_showPropertiesAfterSelectionChanges = show; }
    bool showContextMenuAfterSelectionChanges() const { return m_showContextMenuAfterSelectionChanges; }
    QPoint savedMouseLocation() const { return m_savedMouseLocation; }

    // --- Commands ----------------------------------------------------------------
    void togglePropertiesPanel();
    void openPropertiesPanel();
    void closePropertiesPanel();

    // --- PropertiesPanel ------------------------------------------------------------
    void updatePropertiesWindowWithSelectedObjects() override;
    void selectNothing() override;
    void possiblyShowPropertiesPanelOrContextMenu() override;

    // --- Events from the scene ------------------------------------------------------
    // A mouse-down in the scene view with its click count: a double click
    // arms the panel and is consumed (true); any other count is not.
    bool mouseDownFromOSGView(int clickCount);
    // A right mouse-down at that global position: the next selection change
    // offers the contextual menu there.
    void rightMouseDown(const QPoint &globalPosition);

    // --- Inspector delegate ----------------------------------------------------------
    // The section classes to show for the inspector's current selection, in
    // display order (before they are matched with the sections that exist).
    std::vector<QString> activeSectionClassNames(XIBPropertiesPanelViewController &panel) const;
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) const;
    bool shouldShowTextFieldForSelectedSegments() const;

    // --- Fonts ------------------------------------------------------------------------
    // Gives every selected text object the first one's font converted by the
    // panel, as one undo step; nothing without a text object.
    void changeFont(SharedFontPanel &panel);
    int validModesForFontPanel() const;

private:
    class InspectorDelegate;
    void setup();

    bool m_showPropertiesAfterSelectionChanges = false;
    bool m_showContextMenuAfterSelectionChanges = false;
    std::weak_ptr<PropertiesPanelDatasource> m_datasource;
    std::weak_ptr<void> m_windowDelegate;
    std::shared_ptr<InspectorDelegate> m_inspectorDelegate;
    std::shared_ptr<XIBPropertiesPanelViewController> m_propertiesViewController;
    QPointer<YosemitePropertiesPanelWindow> m_window;
    std::unique_ptr<XIBPropertiesPanelWindowController> m_windowController;
    QPoint m_savedMouseLocation;
    // The last selection handed over before the inspector was made.
    std::optional<std::vector<std::shared_ptr<BasicSegment>>> m_selectionBeforeSetUp;
};
