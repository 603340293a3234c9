#pragma once
// Registering one observer for several key paths of an observable object at
// once, and removing it again.
//
// The observer is an identity (usually `this` of the observing object); its
// callback carries whatever context the observer needs. As with
// plat::Observable::addObserver, an observer removes itself before it is
// destroyed. Safe from any thread (see plat::Observable).
#include "QLXSharedExport.h"

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QStringList>

namespace ObjectObservation {

// Adds the observer for each key path with the same options and callback.
QLXSHARED_EXPORT void addObserver(plat::Observable &object, const void *observer, const QStringList &keyPaths,
                                  plat::ObservingOptions options, const plat::KeyValueObserver &callback);

// Removes the observer from each key path. A failure of one removal is
// written to the log and the others still happen; a key path that was not
// observed is not an error.
QLXSHARED_EXPORT void removeObserver(plat::Observable &object, const void *observer, const QStringList &keyPaths);

} // namespace ObjectObservation
