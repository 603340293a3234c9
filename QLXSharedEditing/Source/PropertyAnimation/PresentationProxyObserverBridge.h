#pragma once
// Observes a presentation proxy's real object for the proxy (old and new
// values of every observed property) and hands each change to the proxy.
// Holds the proxy weakly; a change arriving after the proxy or the bridge
// is gone does nothing.
//
// Threads: starting and stopping are serialised by the bridge's mutex;
// observations are cancelled outside it.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <memory>
#include <mutex>
#include <vector>

class PresentationProxy;

class QLXSHAREDEDITING_EXPORT PresentationProxyObserverBridge
    : public std::enable_shared_from_this<PresentationProxyObserverBridge>
{
public:
    explicit PresentationProxyObserverBridge(const std::shared_ptr<PresentationProxy> &proxy);
    ~PresentationProxyObserverBridge();

    static std::shared_ptr<PresentationProxyObserverBridge> bridgeFor(const std::shared_ptr<PresentationProxy> &proxy);

    void listenToObservableProperties();
    void stopListeningToObservableProperties();
    void cleanUp() { stopListeningToObservableProperties(); }
    bool listeningToObservers() const;

private:
    std::weak_ptr<PresentationProxy> m_proxy;
    mutable std::mutex m_mutex; // guards the two fields below
    std::vector<plat::ObservationToken> m_tokens;
    bool m_listening = false;
};
