#pragma once
// Notifications between processes of the same login session, carried as
// signals on the D-Bus session bus. A notification has a name, a sender text
// (its object) and user info made only of property-list values (texts,
// numbers, booleans, data, dates, arrays and dictionaries of them; see
// post()). Every process that observes the name gets it, the posting process
// included.
//
//   auto token = plat::DistributedNotificationCenter::defaultCenter().addObserver(
//       "kLoggingOptionsChanged", {}, [](const plat::Notification &n) { … });
//   plat::DistributedNotificationCenter::defaultCenter().post(
//       "kLoggingOptionsChanged", loggerDescription, settings);
//
// Observers are called on the main thread (from the Qt main event loop), in
// the order they registered; n.object().string() is the sender text. Removal
// follows ObservationToken.h.
//
// On the bus: signal "Posted" (name s, sender s, user info ay: the user info
// as an XML property list) on the object path kObjectPath with the
// interface kInterface, sent without a destination. Signals whose user info
// is not a readable dictionary are ignored with a warning.
//
// Threads: post and addObserver from any thread; a QCoreApplication must
// exist. The observer table is guarded by a mutex of the centre; the bus
// subscription by another (a leaf), never held across a bus call.
#include "PlatformFoundationExport.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

class DistributedNotificationReceiver;
class NotificationObserverList;

PLAT_FOUNDATION_EXPORT extern const QString kDistributedNotificationErrorDomain;
enum DistributedNotificationError : qint64 {
    kDistributedNotificationNoBusError = 1, // no session bus to talk to
    kDistributedNotificationSendError = 2, // the bus refused the signal
    kDistributedNotificationInvalidValueError = 3, // user info that is not property-list values
};

class PLAT_FOUNDATION_EXPORT DistributedNotificationCenter
{
public:
    using Block = std::function<void(const Notification &notification)>;

    static const QString kObjectPath;
    static const QString kInterface;
    static const QString kSignalName;

    // The process's centre, made on first use; lives until the process ends.
    static DistributedNotificationCenter &defaultCenter();

    // Sends the notification to every observing process. False with *error
    // when there is no session bus, when userInfo holds a value that has no
    // property-list form, or when the bus refuses the message.
    bool post(const QString &name, const QString &object = {}, const QVariantMap &userInfo = {},
              ErrorPtr *error = nullptr);

    // name empty: every name; object empty: every sender. Called on the main
    // thread. Without a session bus the token is inactive and *error says why.
    [[nodiscard]] ObservationToken addObserver(const QString &name, const QString &object, Block block,
                                               ErrorPtr *error = nullptr);
    static void removeObserver(ObservationToken &token);

private:
    DistributedNotificationCenter();
    ~DistributedNotificationCenter();
    bool subscribe(ErrorPtr *error);
    // The bus calls of subscribing; made with no lock held.
    bool subscribeOnBus(DistributedNotificationReceiver **receiver, ErrorPtr *error);

    std::shared_ptr<NotificationObserverList> m_observers;
    std::mutex m_subscriptionMutex;
    std::condition_variable m_subscriptionChanged;
    // Guarded by m_subscriptionMutex (a leaf, never held across a bus call).
    // m_subscribing is set while one thread subscribes on the bus; the
    // receiver lives on the main thread once made.
    bool m_subscribing = false;
    DistributedNotificationReceiver *m_receiver = nullptr;
};

} // namespace plat
