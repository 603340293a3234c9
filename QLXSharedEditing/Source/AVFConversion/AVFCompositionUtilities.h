#pragma once
// Small helpers of the audio composition: the composition track a converted
// segment's sound goes into, a text dump of a converter and its composition,
// and whether a file is a movie.
//
// Threads: stateless; the composition helpers are used by the converter's
// one user.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/Composition.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class AVFConvertedSegment;
class AVFConverter;

namespace AVFCompositionUtilities {

// The first track of the media type none of whose segments (empty ones
// included) overlaps the converted segment's target range for a positive
// time; else a new track asking for the segment's unique ID as its ID.
QLXSHAREDEDITING_EXPORT plat::Composition::Track &findOrCreateSuitableTrackFor(
    plat::Composition &composition, const AVFConvertedSegment &segment, plat::MediaAssetTrack::MediaType mediaType);

// Appends the dump of the converter's converted segments and the
// composition's tracks, each line ended by "\r\n".
QLXSHAREDEDITING_EXPORT void dumpCompositionToNSString(const plat::Composition &composition,
                                                       const AVFConverter &converter, QString &appendTo);

} // namespace AVFCompositionUtilities

namespace UTIUtils {

// Whether the file's name extension names a movie type.
QLXSHAREDEDITING_EXPORT bool isFileAPublicMovie(const QString &path);
// The movie, sound and picture types (MIME names) the system can open.
QLXSHAREDEDITING_EXPORT QStringList allowableAudioVisualUTIs();

} // namespace UTIUtils
