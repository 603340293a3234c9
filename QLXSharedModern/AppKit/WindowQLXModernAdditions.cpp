#include "QLXSharedModern/AppKit/WindowQLXModernAdditions.h"

namespace WindowQLXModernAdditions {

std::shared_ptr<BackingScaleObserver> adjustLayerContentsScaleWhenWindowBackingChanges(
    QWidget *window, const std::vector<std::shared_ptr<plat::Layer>> &layers)
{
    if (!window)
        return nullptr;
    return std::make_shared<BackingScaleObserver>(window, layers);
}

void stopListeningForBackingScaleChanges(const std::shared_ptr<BackingScaleObserver> &token)
{
    if (token)
        token->stop();
}

} // namespace WindowQLXModernAdditions
