#pragma once
// The base of the handles' callbacks: one drag (START, MOVEs, FINISH) becomes
// exactly one undo step of every selected item's visual state, registered
// with the undo target at the drag's first movement; a press and release
// without movement registers none. It keeps the undo target weakly and
// refuses every command once the target is gone.
//
// Threads: the main thread (the viewer's event traversal delivers commands).
#include "QLXSharedEditingExport.h"

#include <osgManipulator/Command>
#include <osgManipulator/Dragger>

#include <QtCore/QString>

#include <memory>

class OSGMediaUndo;

class QLXSHAREDEDITING_EXPORT UndoAwareDraggerTransformCallback : public osgManipulator::DraggerTransformCallback
{
public:
    UndoAwareDraggerTransformCallback(const std::shared_ptr<OSGMediaUndo> &undo, const QString &actionName);

    using osgManipulator::DraggerTransformCallback::receive;
    bool receive(const osgManipulator::MotionCommand &command) override;

    std::shared_ptr<OSGMediaUndo> undoTarget() const { return m_undo.lock(); }
    QString undoActionName() const { return m_actionName; }
    bool undoRegistered() const { return m_registered; }

protected:
    ~UndoAwareDraggerTransformCallback() override;

private:
    std::weak_ptr<OSGMediaUndo> m_undo;
    QString m_actionName;
    bool m_registered = false;
};
