#pragma once
// Media times and time ranges in keyed archives.
//
// A time is archived as a small object of class kMediaTimeArchiveClassName
// with its four fields ("value", "timescale", "flags", "epoch"); a range as
// one of class kMediaTimeRangeArchiveClassName with the fields of its start
// and duration ("start.value", ..., "duration.epoch"). Both are value classes
// of the archive registry, registered when PlatformMedia is loaded, so
// QVariants holding a MediaTime or a MediaTimeRange (keyframe values, property
// bags) archive and decode like any other value.
//
// Decoding checks the fields as MediaTime::fromFields() does: unknown flag
// bits or a numeric time without a positive timescale reject the archive.
//
// Stateless; the registration is thread-safe.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>

namespace plat {

class KeyedArchiver;
class KeyedUnarchiver;

PLAT_MEDIA_EXPORT extern const QString kMediaTimeArchiveClassName; // "PlatMediaTime"
PLAT_MEDIA_EXPORT extern const QString kMediaTimeRangeArchiveClassName; // "PlatMediaTimeRange"

// Registers the two value classes (already done when the library loads;
// calling again changes nothing).
PLAT_MEDIA_EXPORT bool registerMediaTimeArchiveClasses(ErrorPtr *error = nullptr);

// Writes the time (the range) under key.
PLAT_MEDIA_EXPORT void encodeMediaTime(KeyedArchiver &coder, const MediaTime &time, const QString &key);
PLAT_MEDIA_EXPORT void encodeMediaTimeRange(KeyedArchiver &coder, const MediaTimeRange &range, const QString &key);

// The time (the range) under key; an absent or nil key gives the invalid
// time (range). Another kind of value under the key is a wrong type: the
// unarchiver fails and the invalid time comes back.
PLAT_MEDIA_EXPORT MediaTime decodeMediaTime(KeyedUnarchiver &coder, const QString &key);
PLAT_MEDIA_EXPORT MediaTimeRange decodeMediaTimeRange(KeyedUnarchiver &coder, const QString &key);

} // namespace plat
