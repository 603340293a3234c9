#include "QLXSharedEditing/Source/Model/ModelLock.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QtGlobal>

#include <exception>
#include <utility>
#include <vector>

namespace {

// How many guards this thread holds, and what waits for the outermost to go.
struct ModelLockThreadState
{
    int depth = 0;
    std::vector<std::function<void()>> pending;
    // The observer call sink the outermost guard replaced.
    plat::Observable::ObserverCallSink previousSink = nullptr;
};

ModelLockThreadState &modelLockThreadState()
{
    thread_local ModelLockThreadState state;
    return state;
}

void runAnnouncement(const std::function<void()> &announce) noexcept
{
    try {
        announce();
    } catch (const std::exception &e) {
        qWarning("An announcement of the project model failed: %s", e.what());
    } catch (...) {
        qWarning("An announcement of the project model failed");
    }
}

} // namespace

std::recursive_mutex &modelLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void runOutsideModelLock(std::function<void()> announce)
{
    if (!announce)
        return;
    ModelLockThreadState &state = modelLockThreadState();
    if (state.depth == 0)
        runAnnouncement(announce);
    else
        state.pending.push_back(std::move(announce));
}

ModelLockGuard::ModelLockGuard()
    : m_lock(modelLock())
{
    ModelLockThreadState &state = modelLockThreadState();
    // Observers of the objects this thread changes under the lock (members'
    // own keys, the group's keys) are called once it is released.
    if (state.depth++ == 0)
        state.previousSink = plat::Observable::setObserverCallSink(&runOutsideModelLock);
}

ModelLockGuard::~ModelLockGuard()
{
    ModelLockThreadState &state = modelLockThreadState();
    if (--state.depth > 0)
        return;
    plat::Observable::setObserverCallSink(std::exchange(state.previousSink, nullptr));
    if (state.pending.empty())
        return;
    m_lock.unlock();
    // Announcements may take the lock again and hand over more: those run
    // when their own guard goes, or here if they were handed over outside one.
    while (!state.pending.empty()) {
        std::vector<std::function<void()>> work = std::move(state.pending);
        state.pending.clear();
        for (const auto &announce : work)
            runAnnouncement(announce);
    }
}
