#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Foundation/Exception.h"

const QString TrackMappingView::kBadArgException = QStringLiteral("BadArg");

TrackMappingView::TrackMappingView(std::optional<QSet<QString>> allowableTypes, int minimumTrackID, int maximumTrackID,
                                   const std::shared_ptr<TrackMapping> &mapping)
    : m_allowableTypes(std::move(allowableTypes))
    , m_minimumTrackID(minimumTrackID)
    , m_maximumTrackID(maximumTrackID)
    , m_mapping(mapping)
{
    if (!mapping)
        plat::Exception::raise(kBadArgException, "TrackMapping cannot be nil");
}

std::shared_ptr<TrackMappingView> TrackMappingView::mappingViewForTypes(std::optional<QSet<QString>> allowableTypes,
                                                                        int minimumTrackID, int maximumTrackID,
                                                                        const std::shared_ptr<TrackMapping> &mapping)
{
    return std::make_shared<TrackMappingView>(std::move(allowableTypes), minimumTrackID, maximumTrackID, mapping);
}

bool TrackMappingView::isAllowedType(const std::shared_ptr<BasicSegment> &segment) const
{
    if (!m_allowableTypes)
        return true;
    return segment && m_allowableTypes->contains(segment->segmentClassName());
}

TrackMapping::TrackPtr TrackMappingView::getMappedTrackAtIndex(int trackID) const
{
    const auto held = mapping();
    return held ? held->getCopyOfTrack(trackID) : nullptr;
}

int TrackMappingView::maxTrackIDThroughView() const
{
    const auto held = mapping();
    const auto track = held ? held->firstTrackLessThanOrEqualTo(m_maximumTrackID) : nullptr;
    return track ? int(track->trackID()) : TrackMapping::trackNotFoundID();
}

int TrackMappingView::minTrackIDThroughView() const
{
    const auto held = mapping();
    const auto track = held ? held->firstTrackGreaterThanOrEqualTo(m_minimumTrackID) : nullptr;
    return track ? int(track->trackID()) : TrackMapping::trackNotFoundID();
}

std::vector<TrackMapping::TrackPtr> TrackMappingView::mappedTracksInView() const
{
    std::vector<TrackMapping::TrackPtr> inView;
    const auto held = mapping();
    if (!held)
        return inView;
    const int lowestThrough = minTrackIDThroughView();
    const int highestThrough = maxTrackIDThroughView();
    const qint64 low = lowestThrough == TrackMapping::trackNotFoundID() ? m_minimumTrackID : lowestThrough;
    const qint64 high = highestThrough == TrackMapping::trackNotFoundID() ? m_maximumTrackID : highestThrough;
    for (const auto &track : held->tracks()) {
        if (track->trackID() >= low && track->trackID() <= high)
            inView.push_back(track);
    }
    return inView;
}

int TrackMappingView::numberOfDiscreteTracks() const
{
    if (mappedTracksInView().empty())
        return 0;
    return maxTrackIDThroughView() - minTrackIDThroughView() + 1;
}

int TrackMappingView::zOrderOfYPixel(int y) const
{
    const auto held = mapping();
    if (!held || numberOfDiscreteTracks() == 0)
        return TrackMapping::trackNotFoundID();
    const int lowest = minTrackIDThroughView();
    const int defaultHeight = held->defaultTrackHeight();
    if (y >= 0) {
        // Up through the tracks (and the IDs between them) one row at a time.
        const int highestTrack = maxTrackIDThroughView();
        qint64 start = 0;
        for (qint64 k = lowest; k <= m_maximumTrackID; ++k) {
            if (k > highestTrack && defaultHeight > 0) {
                // Above the last track every row has the default height.
                const qint64 row = k + (qint64(y) - start) / defaultHeight;
                return row <= m_maximumTrackID ? int(row) : TrackMapping::trackNotFoundID();
            }
            const qint64 height = held->preferredHeightOfTrackWithID(int(k));
            if (y >= start && y < start + height)
                return int(k);
            start += height;
        }
        return TrackMapping::trackNotFoundID();
    }
    // Down below the lowest track: no track lies between it and the window's
    // bottom, so every row has the default height.
    qint64 start = 0;
    for (qint64 k = qint64(lowest) - 1; k >= m_minimumTrackID; --k) {
        const qint64 height = held->preferredHeightOfTrackWithID(int(k));
        start -= height;
        if (y >= start && y < start + height)
            return int(k);
    }
    return TrackMapping::trackNotFoundID();
}

int TrackMappingView::yPixelOfZOrder(int trackID) const
{
    const auto held = mapping();
    const int lowest = minTrackIDThroughView();
    if (!held || trackID < m_minimumTrackID || trackID > m_maximumTrackID || lowest == TrackMapping::trackNotFoundID())
        return TrackMapping::trackNotFoundID();
    qint64 start = 0;
    if (trackID >= lowest) {
        for (qint64 k = lowest; k < trackID; ++k)
            start += held->preferredHeightOfTrackWithID(int(k));
    } else {
        for (qint64 k = trackID; k < lowest; ++k)
            start -= held->preferredHeightOfTrackWithID(int(k));
    }
    return int(start);
}

QString TrackMappingView::description() const
{
    return QStringLiteral("<TrackMappingView: >, min: %1, max: %2").arg(m_minimumTrackID).arg(m_maximumTrackID);
}
