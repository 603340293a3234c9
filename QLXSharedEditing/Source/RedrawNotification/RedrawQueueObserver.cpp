#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

RedrawQueueObserver::~RedrawQueueObserver() = default;

QStringList RedrawQueueObserver::redrawObserverClassNames() const { return {}; }
