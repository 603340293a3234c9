#pragma once
// Questions the editing side asks of a movie: its duration as a range, its
// track names and the track of a name, its highest frame rate and the frame
// duration to use for it, its smallest time scale and its largest picture.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <vector>

namespace MediaAssetAdditions {

// From time zero for the asset's duration.
QLXSHAREDMODERN_EXPORT plat::MediaTimeRange durationAsTimeRange(const plat::MediaAsset &asset);
// The asset object's identity (its address): equal only for the same object.
QLXSHAREDMODERN_EXPORT std::uint64_t uniqueAssetID(const plat::MediaAsset &asset);
// The track names of all tracks.
QLXSHAREDMODERN_EXPORT QSet<QString> qlxMetadataTrackNames(const plat::MediaAsset &asset);
// The first track, in the asset's order, with the name; null for a null name
// or when none has it.
QLXSHAREDMODERN_EXPORT plat::MediaAssetTrackPtr trackWithQLXTrackName(const plat::MediaAsset &asset,
                                                                      const QString &name);
// The names of the given tracks (tracks without one add nothing).
QLXSHAREDMODERN_EXPORT QSet<QString> getTrackNamesForTracks(const std::vector<plat::MediaAssetTrackPtr> &tracks);
// The highest nominal frame rate among the video tracks; 0 without any.
QLXSHAREDMODERN_EXPORT double maxfps(const plat::MediaAsset &asset);
// The frame duration for maxfps(): 1000/23976 s for 23.976 fps, 1001/30000 s
// for 29.97 fps, else (100 x fps)-ths of a second; the invalid time when the
// asset has no frame rate (no video) or one no time scale can hold.
QLXSHAREDMODERN_EXPORT plat::MediaTime frameDurationAccordingToQTRules(const plat::MediaAsset &asset);
// The same rules for a frame rate.
QLXSHAREDMODERN_EXPORT plat::MediaTime frameDurationAccordingToQTRules(double framesPerSecond);
// The smallest natural time scale of all tracks; 2,147,483,647 without tracks.
QLXSHAREDMODERN_EXPORT std::int32_t minimumNaturalTimeScale(const plat::MediaAsset &asset);
// The natural size with the largest area among all tracks (a later one only
// when strictly larger); an empty size when none has a positive area.
QLXSHAREDMODERN_EXPORT QSizeF largestNaturalSize(const plat::MediaAsset &asset);

} // namespace MediaAssetAdditions

// The range's dictionary form.
QLXSHAREDMODERN_EXPORT QVariantMap NSDictionaryFromCMTimeRange(const plat::MediaTimeRange &range);
