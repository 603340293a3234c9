#pragma once
// A window onto a track mapping: the segment kinds one track group shows
// and the track IDs that belong to it ("editable": every kind but pan/zoom,
// -200 to 12499; "specials": pan/zoom only, 12500). It converts between a
// vertical pixel position in the group's coordinates (y grows upward; y = 0
// is the lower edge of the lowest track in the window; rows follow edge to
// edge, each as high as the mapping's preferred height of its ID) and a
// track ID. Nothing is stored but the window.
//
// Threads: no locks; reads the mapping on the caller's thread (the main
// thread).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

class QLXSHAREDEDITING_EXPORT TrackMappingView
{
public:
    static const QString kBadArgException; // "BadArg"

    // allowableTypes: segment class names; nullopt allows every kind. A null
    // mapping raises "BadArg".
    TrackMappingView(std::optional<QSet<QString>> allowableTypes, int minimumTrackID, int maximumTrackID,
                     const std::shared_ptr<TrackMapping> &mapping);
    static std::shared_ptr<TrackMappingView> mappingViewForTypes(std::optional<QSet<QString>> allowableTypes,
                                                                 int minimumTrackID, int maximumTrackID,
                                                                 const std::shared_ptr<TrackMapping> &mapping);

    const std::optional<QSet<QString>> &allowableTypes() const { return m_allowableTypes; }
    int minimumTrackID() const { return m_minimumTrackID; }
    int maximumTrackID() const { return m_maximumTrackID; }
    std::shared_ptr<TrackMapping> mapping() const { return m_mapping.lock(); }

    // The segment's own class is listed (a subclass only when listed itself).
    bool isAllowedType(const std::shared_ptr<BasicSegment> &segment) const;
    // A copy of the mapping's track with that ID.
    TrackMapping::TrackPtr getMappedTrackAtIndex(int trackID) const;
    // The highest track not above the window's top (it may lie below the
    // window), or trackNotFoundID.
    int maxTrackIDThroughView() const;
    // The lowest track not below the window's bottom (it may lie above the
    // window), or trackNotFoundID.
    int minTrackIDThroughView() const;
    // The mapping's own tracks inside the window, ascending ID.
    std::vector<TrackMapping::TrackPtr> mappedTracksInView() const;
    // The span of IDs from the lowest to the highest track through the window.
    int numberOfDiscreteTracks() const;
    int zOrderOfYPixel(int y) const;
    int yPixelOfZOrder(int trackID) const;
    // "<TrackMappingView: >, min: -200, max: 12499".
    QString description() const;

private:
    std::optional<QSet<QString>> m_allowableTypes;
    int m_minimumTrackID;
    int m_maximumTrackID;
    std::weak_ptr<TrackMapping> m_mapping;
};
