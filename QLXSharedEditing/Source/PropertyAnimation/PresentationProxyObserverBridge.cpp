#include "QLXSharedEditing/Source/PropertyAnimation/PresentationProxyObserverBridge.h"

#include "QLXSharedEditing/Source/PropertyAnimation/PresentationProxy.h"

PresentationProxyObserverBridge::PresentationProxyObserverBridge(const std::shared_ptr<PresentationProxy> &proxy)
    : m_proxy(proxy)
{}

PresentationProxyObserverBridge::~PresentationProxyObserverBridge() { stopListeningToObservableProperties(); }

std::shared_ptr<PresentationProxyObserverBridge> PresentationProxyObserverBridge::bridgeFor(
    const std::shared_ptr<PresentationProxy> &proxy)
{
    return std::make_shared<PresentationProxyObserverBridge>(proxy);
}

void PresentationProxyObserverBridge::listenToObservableProperties()
{
    stopListeningToObservableProperties();
    const std::shared_ptr<PresentationProxy> proxy = m_proxy.lock();
    const std::shared_ptr<plat::Observable> object = proxy ? proxy->realObject() : nullptr;
    if (!object)
        return;
    std::vector<plat::ObservationToken> tokens;
    const std::weak_ptr<PresentationProxyObserverBridge> weakSelf = weak_from_this();
    for (const QString &property : proxy->observedProperties()) {
        tokens.push_back(object->observe(property, plat::ObservingOption::New | plat::ObservingOption::Old,
                                         [weakSelf](const plat::KeyValueChange &change) {
                                             const auto bridge = weakSelf.lock();
                                             const auto target = bridge ? bridge->m_proxy.lock() : nullptr;
                                             if (target)
                                                 target->observeValueForChangeNotification(change);
                                         }));
    }
    std::lock_guard lock(m_mutex);
    m_tokens = std::move(tokens);
    m_listening = true;
}

void PresentationProxyObserverBridge::stopListeningToObservableProperties()
{
    std::vector<plat::ObservationToken> tokens;
    {
        std::lock_guard lock(m_mutex);
        tokens.swap(m_tokens);
        m_listening = false;
    }
    // Cancelled without the lock: cancelling waits for a change being
    // delivered on another thread, which may be in this bridge.
    tokens.clear();
}

bool PresentationProxyObserverBridge::listeningToObservers() const
{
    std::lock_guard lock(m_mutex);
    return m_listening;
}
