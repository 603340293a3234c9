#pragma once
// Small media-time helpers: the host clock as a media time, and the sorting
// of media-time keys.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QList>

class QLXSHAREDMODERN_EXPORT QLXCMTimeUtils
{
public:
    // The host clock now, at timescale 1000 (QuickTime rounding).
    static plat::MediaTime hostTimeAsCMTime();

    // The times sorted by media-time comparison, earliest first when
    // ascending, latest first otherwise (equal times in no particular order).
    static QList<plat::MediaTime> CMTimeKeysInTimeOrder(const QList<plat::MediaTime> &keys, bool ascending);
    static QList<plat::MediaTime> CMTimeKeysInTimeOrder(const QList<plat::MediaTime> &keys);
};
