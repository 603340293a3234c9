#pragma once
// Drives numeric properties of live objects from keyframes: for a time it
// computes each animated property's value and sets it on its object. A scene
// owns one; its items get their AnimationTarget from it and the scene's
// update pass calls updateWithTime() with the frame's time.
//
// Objects are held weakly: an entry vanishes when its object is freed.
//
// Threads: used from the thread that renders the scene; the table is guarded
// by a mutex and updates run over a snapshot of it, so setting a value may
// add or remove targets.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Animation/AnimationTarget.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT AnimationTimeline
{
public:
    static const QString kInvalidArgException; // "InvalidArg"

    using TargetTable = std::map<std::weak_ptr<plat::Observable>, std::shared_ptr<AnimationTarget>,
                                 std::owner_less<std::weak_ptr<plat::Observable>>>;

    AnimationTimeline();
    ~AnimationTimeline();

    // The object's target, made and stored on first request. Throws
    // kInvalidArgException ("Target argument cannot be nil") for null.
    std::shared_ptr<AnimationTarget> getOrCreateTarget(const std::shared_ptr<plat::Observable> &object);
    // Removes the object's entry; null does nothing.
    void removeAnimationTargetFor(const std::shared_ptr<plat::Observable> &object);
    // Every target's updateWithTime(), in the table's order.
    void updateWithTime(double seconds);

    // The entries whose objects are alive.
    TargetTable targets() const;
    void setTargets(TargetTable targets);

private:
    void dropFreedLocked() const;

    mutable std::mutex m_mutex; // guards m_targets
    mutable TargetTable m_targets;
};
