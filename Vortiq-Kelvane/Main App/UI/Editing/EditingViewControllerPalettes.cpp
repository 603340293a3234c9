// The editing window's two palettes in the timeline's control strip: the
// tools (the editing mode) on the left, the properties toggle, "Encode" and
// "Close" on the right; the properties panel's data source.
#include "UI/Editing/EditingViewController.h"

#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "UI/Properties/PropertiesPanelCommon.h"

#include "QLXSharedEditing/Source/Model/Project.h"

#include "Platform/Foundation/UndoManager.h"

ToolPalette *EditingViewController::toolPalette() const { return nullptr; }

ToolPalette *EditingViewController::sharingPalette() const { return nullptr; }

void EditingViewController::makePalettes() {}

void EditingViewController::setupToolAndSharingPalettes() {}

void EditingViewController::reflectModeChangesInUI()
{
    willChange(kShouldToolsBeDisabledKey);
    didChange(kShouldToolsBeDisabledKey);
}

void EditingViewController::selectTheRightShapeCreationButton() {}

void EditingViewController::togglePropertiesWindow(QObject *)
{
    if (!m_propertiesCommon)
        return;
    m_propertiesCommon->togglePropertiesPanel();
    updatePropertiesIconState(m_propertiesCommon->isVisible() ? 1 : 0);
}

void EditingViewController::showPropertiesWindow(QObject *)
{
    if (!m_propertiesCommon)
        return;
    m_propertiesCommon->openPropertiesPanel();
    updatePropertiesIconState(1);
}

void EditingViewController::updatePropertiesIconState(int) {}

void EditingViewController::startEncoding(QObject *) {}

std::vector<std::shared_ptr<BasicSegment>> EditingViewController::selectedObjectsForPropertiesPanel()
{
    const auto opened = project();
    return opened ? Project::filterOutSegmentsThatAreNeverShowInProperties(opened->selectedSegments())
                  : std::vector<std::shared_ptr<BasicSegment>>();
}

std::shared_ptr<plat::UndoManager> EditingViewController::specificUndoManager()
{
    const auto opened = project();
    return opened ? opened->undoManager() : nullptr;
}
