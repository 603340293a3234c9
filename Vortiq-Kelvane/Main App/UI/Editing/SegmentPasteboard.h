#pragma once
// The editor's segments on the desktop clipboard, so that cut or copied
// segments can be pasted into any editing window, also into another
// recording's project.
//
// The clipboard holds one entry of the type "com.quillobrantex.arrayOfSegments":
// a keyed archive of a list whose elements are the segments' own keyed
// archives (BasicSegment::pasteboardPropertyListForType). Reading accepts
// only that shape: the list of byte arrays, each decoded through the
// segment allow-list, so other clipboard contents never reach the decoders
// of other classes.
//
// Threads: main thread only (the clipboard is a GUI object).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <memory>
#include <vector>

class BasicSegment;

class VORTIQKELVANEAPP_EXPORT SegmentPasteboard
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;

    // Most segments one paste reads; an entry holding more is refused.
    static constexpr int kMaximumSegments = 10000;

    // Clears the clipboard and writes the segments (nothing for none).
    static void writeSegments(const SegmentList &segments);
    // Whether the clipboard holds an entry of the segments' type.
    static bool canReadSegments();
    // The segments of the clipboard's entry, decoded anew on every call;
    // empty with *error when the entry is missing or cannot be read (an
    // element that is not a segment fails the whole read).
    static SegmentList readSegments(plat::ErrorPtr *error = nullptr);

    // The clipboard entry's bytes for the segments, and the segments of such
    // bytes (what the two calls above write and read).
    static QByteArray archiveOfSegments(const SegmentList &segments);
    static SegmentList segmentsFromArchive(const QByteArray &data, plat::ErrorPtr *error = nullptr);
};
