#pragma once
// The default delivery priority of a redraw observer, by its class: the
// timeline's container first, then its track views, selection, grouping and
// scrolling; everything else after them.
#include "QLXSharedEditingExport.h"

#include <QtCore/QStringList>

class RedrawQueueObserver;

class QLXSHAREDEDITING_EXPORT RedrawPriority
{
public:
    // The first row of the table whose class is among `classNames` (the
    // class and its ancestors) wins; 100 when none is.
    static int priorityForClass(const QStringList &classNames);
    static int priorityForClass(const RedrawQueueObserver &observer);
};
