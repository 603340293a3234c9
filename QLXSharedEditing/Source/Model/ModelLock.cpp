#include "QLXSharedEditing/Source/Model/ModelLock.h"

std::recursive_mutex &modelLock()
{
    static std::recursive_mutex lock;
    return lock;
}

ModelLockGuard::ModelLockGuard()
    : m_lock(modelLock())
{}

ModelLockGuard::~ModelLockGuard() = default;
