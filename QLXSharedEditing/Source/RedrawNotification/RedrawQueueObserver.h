#pragma once
// What a view implements to hear from the redraw queue. Deliveries arrive on
// a background thread and may overlap (also two calls to one observer); an
// implementation that touches widgets moves to the main thread itself.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include <QtCore/QStringList>

class QLXSHAREDEDITING_EXPORT RedrawQueueObserver
{
public:
    virtual ~RedrawQueueObserver();
    // The delivered reason: a copy of what the queue collected, never
    // changed afterwards.
    virtual void redrawQueueNotification(const RedrawReasonPtr &reason) = 0;
    // The names of the observer's class and of its ancestors, most derived
    // first; they choose the default priority (RedrawPriority).
    virtual QStringList redrawObserverClassNames() const;
};
