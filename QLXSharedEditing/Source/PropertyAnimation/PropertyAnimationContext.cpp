#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"

#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimator.h"

#include <algorithm>

PropertyAnimationContext::PropertyAnimationContext() = default;

PropertyAnimationContext::~PropertyAnimationContext()
{
    std::vector<TransactionPtr> listed;
    {
        std::lock_guard lock(m_mutex);
        listed.swap(m_transactions);
        m_currentTransaction.reset();
    }
    for (const TransactionPtr &transaction : listed)
        transaction->removeNotificationObserver(this);
}

std::shared_ptr<PropertyAnimationContext> PropertyAnimationContext::current()
{
    static const std::shared_ptr<PropertyAnimationContext> context = std::make_shared<PropertyAnimationContext>();
    return context;
}

PropertyAnimationContext::TransactionPtr PropertyAnimationContext::beginTransactionWithDuration(
    double durationSeconds, PropertyAnimationTransaction::Handler handler)
{
    if (enabled() == 0.0f)
        return nullptr;
    TransactionPtr transaction = PropertyAnimationTransaction::transactionWithDuration(durationSeconds,
                                                                                       std::move(handler));
    transaction->addNotificationObserver(shared_from_this());
    transaction->m_context = weak_from_this();
    std::lock_guard lock(m_mutex);
    m_currentTransaction = transaction;
    m_transactions.push_back(transaction);
    return m_currentTransaction;
}

PropertyAnimationContext::TransactionPtr PropertyAnimationContext::beginTransaction()
{
    return beginTransactionWithDuration(duration());
}

void PropertyAnimationContext::commitExistingTranscation()
{
    TransactionPtr transaction;
    {
        std::lock_guard lock(m_mutex);
        transaction = std::move(m_currentTransaction);
        m_currentTransaction.reset();
    }
    // Started with no lock held: the first tick runs handlers and observers.
    if (transaction)
        transaction->start();
}

PropertyAnimationContext::TransactionPtr PropertyAnimationContext::currentTransaction() const
{
    std::lock_guard lock(m_mutex);
    return m_currentTransaction;
}

std::vector<PropertyAnimationContext::TransactionPtr> PropertyAnimationContext::transactions() const
{
    std::lock_guard lock(m_mutex);
    return m_transactions;
}

PropertyAnimationContext::TransactionPtr PropertyAnimationContext::transactionManagingTargettedKeyPath(
    const QString &targettedKeyPath) const
{
    for (const TransactionPtr &transaction : transactions())
        if (transaction->animatorForTargettedKeyPath(targettedKeyPath))
            return transaction;
    return nullptr;
}

void PropertyAnimationContext::presentationTransactionCompleted(const TransactionPtr &transaction)
{
    transaction->removeNotificationObserver(this);
    forgetTransaction(transaction.get());
}

void PropertyAnimationContext::forgetTransaction(const PropertyAnimationTransaction *transaction)
{
    TransactionPtr keep; // released after the lock
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_transactions.begin(), m_transactions.end(),
                           [transaction](const TransactionPtr &t) { return t.get() == transaction; });
    if (it != m_transactions.end()) {
        keep = *it;
        m_transactions.erase(it);
    }
    if (m_currentTransaction.get() == transaction)
        m_currentTransaction.reset();
}
