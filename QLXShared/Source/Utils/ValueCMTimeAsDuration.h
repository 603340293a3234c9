#pragma once
// Ordering values that hold media times.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QVariant>

namespace ValueCMTimeAsDuration {

// -1 when the receiver's time is earlier than the other's, 0 when equal, 1
// when later (plat::MediaTime::compare, a total order). A value that holds
// no media time counts as the invalid time.
QLXSHARED_EXPORT int compareCMTime(const QVariant &receiver, const QVariant &other);

} // namespace ValueCMTimeAsDuration
