#pragma once
// The process-wide starting point of property animations: begins
// transactions (with the context's duration, 0.5 s, unless given one),
// keeps every transaction it began until that transaction completes or is
// cancelled, and knows the one begun last (the current transaction) until it
// is committed, completes, or another begins. With animations disabled the
// begin operations give null: callers then animate nothing.
//
// Threads: used on the main thread; the list and the current transaction
// are guarded by the context's mutex and copied before they are walked.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimatorNotifications.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QLXSHAREDEDITING_EXPORT PropertyAnimationContext : public PresentationPropertyAnimatorNotifications,
                                                         public std::enable_shared_from_this<PropertyAnimationContext>
{
public:
    using TransactionPtr = std::shared_ptr<PropertyAnimationTransaction>;

    PropertyAnimationContext();
    ~PropertyAnimationContext() override;

    static std::shared_ptr<PropertyAnimationContext> current();

    float enabled() const { return m_enabled.load(); }
    void disableAnimations() { m_enabled = 0.0f; }
    void enableAnimations() { m_enabled = 1.0f; }
    float duration() const { return m_duration.load(); }
    void setDuration(float seconds) { m_duration = seconds; }

    TransactionPtr beginTransactionWithDuration(double durationSeconds,
                                                PropertyAnimationTransaction::Handler handler = {});
    TransactionPtr beginTransaction();
    // Starts the current transaction and lets it go as current.
    void commitExistingTranscation();

    TransactionPtr currentTransaction() const;
    std::vector<TransactionPtr> transactions() const;
    TransactionPtr transactionManagingTargettedKeyPath(const QString &targettedKeyPath) const;

    void presentationTransactionCompleted(const TransactionPtr &transaction) override;

private:
    friend class PropertyAnimationTransaction;
    void forgetTransaction(const PropertyAnimationTransaction *transaction);

    std::atomic<float> m_enabled {1.0f};
    std::atomic<float> m_duration {0.5f};
    mutable std::mutex m_mutex; // guards the two fields below
    std::vector<TransactionPtr> m_transactions;
    TransactionPtr m_currentTransaction;
};
