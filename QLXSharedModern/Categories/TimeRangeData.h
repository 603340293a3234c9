#pragma once
// Time ranges stored as data (the project model's undo snapshots keep them
// this way): the range's dictionary form written with the keyed archiver.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QByteArray>

namespace TimeRangeData {

// A keyed archive whose root is the range's dictionary form.
QLXSHAREDMODERN_EXPORT QByteArray dataFromCMTimeRange(const plat::MediaTimeRange &range);

// The range stored by dataFromCMTimeRange(); the invalid range when the data
// holds no time-range dictionary (*error says why).
QLXSHAREDMODERN_EXPORT plat::MediaTimeRange cmTimeRangeFromData(const QByteArray &data,
                                                                plat::ErrorPtr *error = nullptr);

} // namespace TimeRangeData
