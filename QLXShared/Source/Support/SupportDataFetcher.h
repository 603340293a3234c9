#pragma once
// Fetches one small document over https for the support request, on a
// thread of its own, and waits for it: on the main thread the event loop
// keeps turning meanwhile, so the interface stays alive; other threads
// simply wait. Only https addresses are fetched, redirects are followed only
// to the same scheme, host and port, and a body larger than
// kMaximumBodyBytes is refused.
//
// Threads: stateless; any thread with a QCoreApplication in the process.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <optional>

class QLXSHARED_EXPORT SupportDataFetcher
{
public:
    static const QString kErrorDomain; // "SupportDataFetcherErrorDomain"
    enum ErrorCode : qint64 {
        kRefusedAddressError = 1, // not an https address
        kTransferError = 2, // no answer, a network or TLS failure, an HTTP error status
        kTooLargeError = 3, // the body exceeds kMaximumBodyBytes
    };
    static constexpr qint64 kMaximumBodyBytes = 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 15000;

    SupportDataFetcher() = delete;

    // The body of the document; nullopt with *error on failure.
    static std::optional<QByteArray> fetch(const QUrl &url, int timeoutMs = kDefaultTimeoutMs,
                                           plat::ErrorPtr *error = nullptr);
};
