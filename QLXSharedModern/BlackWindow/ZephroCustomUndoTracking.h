#pragma once
// How a control cell reports one continuous edit of a bound key path (a
// slider drag, a stepper held down, a button press, a choice from a pop-up)
// so that its target makes one undo step of it: started when the edit
// begins, completed when it ends, both naming the key path.
//
// Threads: main thread only (sent from mouse tracking and menu handling).
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <memory>

// Adopted by whoever keeps the undo state (the property inspector's panel).
class QLXSHAREDMODERN_EXPORT ZephroCustomUndoTrackingTarget
{
public:
    virtual ~ZephroCustomUndoTrackingTarget() = default;
    virtual void groupBasedUndoEventStarted(const QString &keyPath) = 0;
    virtual void groupBasedUndoEventCompleted(const QString &keyPath) = 0;
};

// Adopted by the tracking cells.
class QLXSHAREDMODERN_EXPORT ZephroCustomUndoTracking
{
public:
    virtual ~ZephroCustomUndoTracking() = default;
    // The target is held weakly: one that goes away leaves the cell silent.
    virtual void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                             const QString &keyPath) = 0;
};

// The fields and messages every tracking cell shares.
class QLXSHAREDMODERN_EXPORT ZephroCustomUndoTrackingState
{
public:
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_trackingTarget.lock(); }
    void setTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target) { m_trackingTarget = target; }
    const QString &keyPath() const { return m_keyPath; }
    void setKeyPath(const QString &keyPath) { m_keyPath = keyPath; }

    // Sent to the target when there is one.
    void sendUndoEventStarted() const;
    void sendUndoEventCompleted() const;

private:
    std::weak_ptr<ZephroCustomUndoTrackingTarget> m_trackingTarget;
    QString m_keyPath;
};
