#pragma once
// Questions about one track of a movie: its kind, its track name, its frame
// duration and its audio rate.
//
// A track's name is found in its metadata, item by item in the file's order:
// an item "handler_name" with a non-empty text that is not a muxer's
// placeholder, or an item "title" with a non-empty text; the first item that
// qualifies gives the name.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <cstdint>

namespace MediaAssetTrackAdditions {

QLXSHAREDMODERN_EXPORT bool isAudioTrack(const plat::MediaAssetTrack &track);
QLXSHAREDMODERN_EXPORT bool isVideoTrack(const plat::MediaAssetTrack &track);
// The track's name, or a null text.
QLXSHAREDMODERN_EXPORT QString qlxMetadataTrackName(const plat::MediaAssetTrack &track);
// 1 / nominal frame rate seconds at the track's time scale (+infinity for a
// track without a frame rate).
QLXSHAREDMODERN_EXPORT plat::MediaTime frameDurationAccordingToNaturalFPS(const plat::MediaAssetTrack &track);
// The sample rate of the first format description, truncated; 0 when the
// track has no audio description.
QLXSHAREDMODERN_EXPORT std::int64_t audioRateInHz(const plat::MediaAssetTrack &track);

} // namespace MediaAssetTrackAdditions
