#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewProtocols.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

#include <mutex>

namespace {
std::mutex g_selectionFactoryMutex; // leaf
SelectionViewControlling::Factory &selectionFactory()
{
    static SelectionViewControlling::Factory factory;
    return factory;
}
} // namespace

SelectionViewEventNotification::~SelectionViewEventNotification() = default;
SelectionViewFeedback::~SelectionViewFeedback() = default;
SelectionViewDepedentInformation::~SelectionViewDepedentInformation() = default;
ScrubbingActionNotification::~ScrubbingActionNotification() = default;
ContextActionNotifications::~ContextActionNotifications() = default;
SelectionViewControlling::~SelectionViewControlling() = default;

SelectionViewControlling::Factory SelectionViewControlling::defaultFactory()
{
    std::lock_guard lock(g_selectionFactoryMutex);
    if (const Factory &set = selectionFactory())
        return set;
    return &SelectionViewController::makeSelector;
}

void SelectionViewControlling::setDefaultFactory(Factory factory)
{
    std::lock_guard lock(g_selectionFactoryMutex);
    selectionFactory() = std::move(factory);
}
