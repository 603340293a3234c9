#pragma once
// Chooses the inspector's sections: which exist (made once, in display
// order) and which apply to the current selection.
#include "QLXSharedEditingExport.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class XIBPropertiesPanelViewController;
class XIBSectionController;

class QLXSHAREDEDITING_EXPORT XIBPropertiesPanelControllerDelegate
{
public:
    using SectionFactory = std::function<std::shared_ptr<XIBSectionController>()>;
    virtual ~XIBPropertiesPanelControllerDelegate();

    virtual std::vector<SectionFactory> sectionClassesToAdd() = 0;
    // Taken from the panel's originalUnwrappedSections().
    virtual std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) = 0;
    // No answer: the panel decides.
    virtual std::optional<bool> shouldShowTextFieldForSelectedSegments() { return std::nullopt; }
};
