#pragma once
// Delaying a method call and collapsing repeated requests within the delay
// into one (the recording controller saves the live camera position only
// after half a second without further camera changes).
//
// The method is an invokable method (slot or Q_INVOKABLE) without arguments,
// named as Qt names it ("saveCameraPosition"). A burst of debounce() calls for
// the same receiver and method, each within the delay of the previous,
// performs the method once, the delay after the last call; different methods
// and receivers are independent. A receiver destroyed meanwhile gets nothing.
//
// Works on the event loop of the calling thread (callers use the main
// thread); the method is called on that thread. The pending calls are kept
// per thread, so no lock is involved.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>

class QObject;

namespace ObjectDebounce {

// Cancels a pending call of the method on the receiver made by an earlier
// debounce() on this thread and schedules it anew, delaySeconds from now.
// False (with an error, nothing scheduled) for a null receiver or a method
// the receiver cannot invoke without arguments.
QLXSHAREDMODERN_EXPORT bool debounce(QObject *receiver, const QByteArray &method, double delaySeconds,
                                     plat::ErrorPtr *error = nullptr);

} // namespace ObjectDebounce
