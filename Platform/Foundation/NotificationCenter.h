#pragma once
// In-process notifications: post a named notification with the object it is
// about and user info; observers registered for a name (or every name) and
// a sender (or every sender) are called with it.
//
//   auto token = plat::NotificationCenter::defaultCenter().addObserver(
//       kProjectZOrderChanged, project, [this](const plat::Notification &n) { … });
//   plat::NotificationCenter::defaultCenter().post(kProjectZOrderChanged, shared_from_this());
//
// Delivery: an observer without a queue is called synchronously on the
// posting thread, inside post(); one with a queue gets the notification
// through queue->async(). Observers are called (or queued) in the order they
// registered; a queued observer sees the notifications of one poster in the
// order they were posted as far as its queue keeps order (serial queues and
// the main queue do).
//
// Removal: destroying or cancelling the token ends the observation. After
// cancel() returns, the observer is not called again, on any thread, including
// notifications already queued for it, and a call on another thread that had
// started has finished (see ObservationToken.h). On the posting thread: an
// observer that removes itself, or a later observer of the same post, from
// inside a callback is not called by the rest of that post. Observers may
// post, add and remove from inside callbacks; no lock is held while a callback
// runs. An observer added during a post does not get that post.
//
// Threads: any thread may post, add and remove. The observer table is
// guarded by a mutex of the centre.
#include "PlatformFoundationExport.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

namespace plat {

class NotificationObserverList;

class PLAT_FOUNDATION_EXPORT NotificationCenter
{
public:
    using Block = std::function<void(const Notification &notification)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process's centre, made on first use; lives until the process ends.
    static NotificationCenter &defaultCenter();

    void post(const Notification &notification);
    void post(const QString &name, const NotificationObject &object = {}, const QVariantMap &userInfo = {});

    // name empty: every name; object null: every sender. Called on the posting thread.
    [[nodiscard]] ObservationToken addObserver(const QString &name, const NotificationObject &object, Block block);
    // Delivered asynchronously on `queue` (null: on the posting thread).
    [[nodiscard]] ObservationToken addObserver(const QString &name, const NotificationObject &object,
                                               DispatchQueuePtr queue, Block block);
    // The same as token.cancel().
    static void removeObserver(ObservationToken &token);

private:
    std::shared_ptr<NotificationObserverList> m_observers;
};

} // namespace plat
