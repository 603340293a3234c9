#include "Recording/SuperQueueOperation.h"

#include <utility>

SuperQueueOperation::SuperQueueOperation(QString name)
    : m_name(std::move(name))
{}

SuperQueueOperation::~SuperQueueOperation() = default;

void SuperQueueOperation::cancel() { m_cancelled.store(true); }

void SuperQueueOperation::start()
{
    if (m_started.exchange(true))
        return;
    if (isCancellable() && isCancelled()) {
        m_finished.store(true);
        return;
    }
    m_executing.store(true);
    main();
    m_executing.store(false);
    m_finished.store(true);
}
