#pragma once
// Duration texts of media times for labels and bound values: zero-padded
// hours, minutes and seconds ("01:02:05") or a short form with units
// (" 1hr  2m  5s").
//
// Threads: stateless; the class functions may be called on any thread.
#include "QLXSharedExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

class QLXSHARED_EXPORT CMTimeAsDuration
{
public:
    // An invalid QVariant gives the empty string; a QVariant holding a
    // plat::MediaTime its long duration text (the empty string for a time
    // that has no duration text, or a value of another type).
    QString transformedValue(const QVariant &value) const;

    // The type transformed values hold.
    static QMetaType transformedValueClass();
    static bool allowsReverseTransformation() { return false; }

    // The whole seconds of the time (truncated toward zero) as
    //   fillZeroes: "%02ld:%02ld:%02ld"                (01:02:05, 61:00:00)
    //   otherwise:  "%2ldhr%s %2ldm %2lds" with hours, "s" for more than one
    //               hour, minutes and seconds; without hours "%2ldm %2lds";
    //               without minutes "%2lds".
    // nullopt for a time that is not a number of seconds (invalid,
    // indefinite or infinite).
    static std::optional<QString> formatCMTimeAsHMS(const plat::MediaTime &time, bool fillZeroes);
    static std::optional<QString> formatCMTimeAsHMS(const plat::MediaTime &time);
};
