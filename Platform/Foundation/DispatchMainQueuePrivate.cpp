#include "Platform/Foundation/DispatchMainQueuePrivate.h"

#include "Platform/Foundation/CallbackGate.h"
#include "Platform/Foundation/DispatchFramePrivate.h"
#include "Platform/Foundation/DispatchGuardPrivate.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QThread>

namespace plat {

namespace {

// Debug messages of the main queue (off unless enabled by the logging rules).
Q_LOGGING_CATEGORY(platMainQueueLog, "plat.dispatch.main", QtInfoMsg)

QEvent::Type runBlockEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Runs one main-queue block per event it receives.
class MainQueueReceiver : public QObject
{
public:
    bool event(QEvent *event) override
    {
        DispatchMainQueuePrivate &mainQueue = DispatchMainQueuePrivate::instance();
        if (!mainQueue.isRunBlockEvent(event))
            return QObject::event(event);
        mainQueue.runOldest();
        return true;
    }
};

} // namespace

DispatchMainQueuePrivate &DispatchMainQueuePrivate::instance()
{
    static DispatchMainQueuePrivate *mainQueue = new DispatchMainQueuePrivate;
    return *mainQueue;
}

QObject *DispatchMainQueuePrivate::receiverFor(QCoreApplication *application)
{
    // Not under m_mutex: moving the receiver sends it an event, and its
    // event() takes m_mutex.
    std::lock_guard lock(m_receiverMutex);
    if (!m_receiver) {
        m_receiver = new MainQueueReceiver;
        if (m_receiver->thread() != application->thread())
            m_receiver->moveToThread(application->thread());
    }
    if (m_watchedApplication != application) {
        m_watchedApplication = application;
        // The slot captures nothing: it is called on the main thread while
        // the application object is destroyed.
        QObject::connect(application, &QObject::destroyed, [] { instance().abandonAll(); });
    }
    return m_receiver;
}

void DispatchMainQueuePrivate::enqueue(Item item)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application && QCoreApplication::closingDown()) {
        // The main loop has ended for good: the block meets the fate of
        // those still queued when the application object went.
        if (item.wait)
            throw DispatchQueue::UsageError(QStringLiteral("DispatchMainLoopGone"),
                                            QStringLiteral("the application object was destroyed before the block "
                                                           "could run"));
        qCDebug(platMainQueueLog) << "queue" << item.queue->label()
                                  << "a block was dropped: it was submitted after the application object was "
                                     "destroyed";
        // Kept, never run nor destroyed: what it holds belongs to the main
        // thread (windows, OpenGL contexts), whose loop is gone; the process
        // is ending.
        std::lock_guard lock(m_mutex);
        m_droppedAfterTheLoop.push_back(std::move(item.block));
        return;
    }
    if (!application)
        throw DispatchQueue::UsageError(QStringLiteral("DispatchNoApplication"),
                                        QStringLiteral("the main queue runs on the Qt main event loop; "
                                                       "create the QCoreApplication before submitting to it"));
    QObject *receiver = receiverFor(application);
    QEvent *event = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Made under the mutex that the main thread takes before reading it
        // (isRunBlockEvent), so the hand-over is visible to race checkers.
        event = new QEvent(runBlockEventType());
        m_items.push_back(std::move(item));
    }
    QCoreApplication::postEvent(receiver, event);
}

bool DispatchMainQueuePrivate::isRunBlockEvent(const QEvent *event)
{
    std::lock_guard lock(m_mutex);
    return event->type() == runBlockEventType();
}

bool DispatchMainQueuePrivate::takeOldest(Item &item)
{
    std::lock_guard lock(m_mutex);
    if (m_items.empty())
        return false;
    item = std::move(m_items.front());
    m_items.pop_front();
    return true;
}

void DispatchMainQueuePrivate::finishSync(SyncWait *wait, std::exception_ptr failure)
{
    std::lock_guard lock(m_mutex);
    wait->failure = std::move(failure);
    wait->done = true;
    wait->doneChanged.notify_one();
}

void DispatchMainQueuePrivate::runOldest()
{
    Item item;
    if (!takeOldest(item))
        return;
    if (!item.wait) {
        DispatchFramePrivate frame(item.queue);
        DispatchGuardPrivate::run(item.block, item.queue->label());
        return;
    }
    std::exception_ptr failure;
    {
        DispatchFramePrivate frame(item.queue, item.wait->waiterFrame);
        try {
            (*item.wait->block)();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    finishSync(item.wait, std::move(failure));
}

void DispatchMainQueuePrivate::abandonAll()
{
    {
        std::lock_guard lock(m_receiverMutex);
        m_watchedApplication = nullptr;
    }
    std::deque<Item> abandoned;
    {
        std::lock_guard lock(m_mutex);
        abandoned.swap(m_items);
    }
    for (Item &item : abandoned) {
        if (item.wait) {
            const DispatchQueue::UsageError gone(
                QStringLiteral("DispatchMainLoopGone"),
                QStringLiteral("the application object was destroyed before the block could run"));
            finishSync(item.wait, std::make_exception_ptr(gone));
        } else {
            // Nobody waits for it: at a clean exit a notice still queued
            // has no one left to tell, which is no fault.
            qCDebug(platMainQueueLog) << "queue" << item.queue->label()
                                      << "a block was dropped: the application object was destroyed before it "
                                         "could run";
        }
    }
}

void DispatchMainQueuePrivate::async(DispatchQueue *queue, std::function<void()> block)
{
    enqueue(Item {std::move(block), nullptr, queue});
}

void DispatchMainQueuePrivate::sync(DispatchQueue *queue, const std::function<void()> &block)
{
    SyncWait wait;
    wait.block = &block;
    wait.waiterFrame = DispatchFramePrivate::top();
    // Observer callbacks running here are waiting for the main thread now.
    const CallbackGate::WaitScope waiting(queue);
    enqueue(Item {{}, &wait, queue});
    std::unique_lock lock(m_mutex);
    wait.doneChanged.wait(lock, [&wait] { return wait.done; });
    if (wait.failure)
        std::rethrow_exception(wait.failure);
}

} // namespace plat
