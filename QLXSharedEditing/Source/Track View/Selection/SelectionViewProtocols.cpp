#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewProtocols.h"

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
    return selectionFactory();
}

void SelectionViewControlling::setDefaultFactory(Factory factory)
{
    std::lock_guard lock(g_selectionFactoryMutex);
    selectionFactory() = std::move(factory);
}
