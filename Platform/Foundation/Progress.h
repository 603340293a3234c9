#pragma once
// The progress of one piece of work in whole units: a total, the units done
// and the fraction done ("fractionCompleted", announced by the signal of the
// same name whenever it changes). A progress may be a child of another: the
// child's fraction counts for the units it was given in its parent, so the
// parent shows the combined progress of its children. Cancelling a progress
// runs its cancellation handler once, cancels its children and, when it is a
// child, completes its units in the parent and leaves it.
//
// Threads: every member may be called from any thread. The values are atomics
// and m_mutex (a leaf lock) guards the children and the handler; no lock is
// held while a handler runs or a signal is emitted. Signals are emitted on the
// changing thread (receivers in other threads get them queued).
#include "PlatformFoundationExport.h"

#include <QtCore/QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class PLAT_FOUNDATION_EXPORT Progress : public QObject, public std::enable_shared_from_this<Progress>
{
    Q_OBJECT
    Q_PROPERTY(double fractionCompleted READ fractionCompleted NOTIFY fractionCompletedChanged)

public:
    static std::shared_ptr<Progress> progressWithTotalUnitCount(qint64 total);
    // A child of this progress that stands for `pendingUnits` of its total
    // (the total grows by them).
    std::shared_ptr<Progress> addChildWithTotalUnitCount(qint64 childTotal, qint64 pendingUnits);
    ~Progress() override;

    qint64 totalUnitCount() const { return m_total.load(); }
    void setTotalUnitCount(qint64 total);
    qint64 completedUnitCount() const { return m_completed.load(); }
    void setCompletedUnitCount(qint64 completed);
    // Completed units (children count by their fraction) over the total; 0
    // without a total.
    double fractionCompleted() const;

    bool isCancelled() const { return m_cancelled.load(); }
    void cancel();
    void setCancellationHandler(std::function<void()> handler);
    // Children still in this progress.
    std::size_t childCount() const;

Q_SIGNALS:
    void fractionCompletedChanged(double fraction);
    void totalUnitCountChanged(qint64 total);

private:
    explicit Progress(qint64 total);
    struct Child
    {
        std::shared_ptr<Progress> progress;
        qint64 pendingUnits = 0;
    };
    void childChanged();
    void childLeft(const Progress *child);
    void announce();

    std::atomic<qint64> m_total {0};
    std::atomic<qint64> m_completed {0};
    std::atomic<bool> m_cancelled {false};
    mutable std::mutex m_mutex;
    std::vector<Child> m_children; // guarded by m_mutex
    std::function<void()> m_cancellationHandler; // guarded by m_mutex
    std::weak_ptr<Progress> m_parent; // set once, before sharing
    std::atomic<double> m_lastAnnounced {-1.0};
};

using ProgressPtr = std::shared_ptr<Progress>;

} // namespace plat
