#pragma once
// Layers, transactions and the widgets that host them belong to the main
// thread. Their mutating entry points call requireLayerMainThread, which on
// any other thread logs the offending call and throws a plat::Exception
// named kLayerOffMainThreadException, before anything is changed: a race
// becomes a clear failure at the call that caused it.
//
// Threads: stateless; callable from any thread.
#include "PlatformLayersExport.h"

#include <QtCore/QString>

namespace plat {

// "LayerOffMainThread"
PLAT_LAYERS_EXPORT extern const QString kLayerOffMainThreadException;

// `what` names the call ("Layer::addSublayer", "Transaction::begin"); `key`
// the property being set, when there is one.
PLAT_LAYERS_EXPORT void requireLayerMainThread(const char *what, const QString &key = QString());

} // namespace plat
