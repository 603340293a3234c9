#include "QLXSharedEditing/Source/AVFConversion/AVFConvertedSegment.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Geometry/TimeTolerance.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Keyframing/Keyframe.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFileInfo>

namespace {

bool isNumericRange(const plat::MediaTimeRange &range)
{
    return range.start().isNumeric() && range.duration().isNumeric() && range.duration().epoch() == 0
           && range.duration() >= plat::MediaTime::zero();
}

} // namespace

// ---- AVFConvertedTrack

std::shared_ptr<AVFConvertedTrack> AVFConvertedTrack::convertedTrackFor(
    const std::shared_ptr<AVFConvertedSegment> &segment, const plat::MediaAssetTrackPtr &track)
{
    const auto converter = segment ? segment->converter() : nullptr;
    const int uniqueID = converter ? converter->provideUniqueIDForObject() : 0;
    return std::make_shared<AVFConvertedTrack>(segment, uniqueID, track);
}

AVFConvertedTrack::AVFConvertedTrack(const std::shared_ptr<AVFConvertedSegment> &segment, int uniqueID,
                                     const plat::MediaAssetTrackPtr &track)
    : m_uniqueID(uniqueID)
    , m_convertedSegment(segment)
    , m_assetTrack(track)
{}

bool AVFConvertedTrack::isAudio() const
{
    return m_assetTrack && m_assetTrack->mediaType() == plat::MediaAssetTrack::MediaType::Audio;
}

bool AVFConvertedTrack::isVideo() const
{
    return m_assetTrack && m_assetTrack->mediaType() == plat::MediaAssetTrack::MediaType::Video;
}

QString AVFConvertedTrack::description() const
{
    return plat::format("<%@: ", QStringLiteral("AVFConvertedTrack"))
           + plat::format("self.idWithinComposition=%i", m_idWithinComposition)
           + plat::format(", self.uniqueID=%i", m_uniqueID)
           + plat::format(", self.assetTrack=%@",
                          m_assetTrack ? QString::number(m_assetTrack->trackID()) : QStringLiteral("(null)"))
           + plat::format(", self.lastVolumeRamp=%@",
                          m_lastVolumeRamp ? m_lastVolumeRamp->description() : QStringLiteral("(null)"))
           + QStringLiteral(">");
}

// ---- AVFConvertedSegment

std::shared_ptr<AVFConvertedSegment> AVFConvertedSegment::convertedSegmentFor(
    const std::shared_ptr<AudioVisualSegment> &segment, const std::shared_ptr<AVFConverter> &converter)
{
    return std::make_shared<AVFConvertedSegment>(segment, converter);
}

AVFConvertedSegment::AVFConvertedSegment(const std::shared_ptr<AudioVisualSegment> &segment,
                                         const std::shared_ptr<AVFConverter> &converter)
    : m_converter(converter)
    , m_segment(segment)
    , m_uniqueID(converter ? converter->provideUniqueIDForObject() : 0)
{}

AVFConvertedTrackPtr AVFConvertedSegment::addNewConvertedTrackFor(const plat::MediaAssetTrackPtr &track)
{
    auto converted = AVFConvertedTrack::convertedTrackFor(shared_from_this(), track);
    m_convertedTracks.push_back(converted);
    return converted;
}

AVFConvertedTrackPtr AVFConvertedSegment::trackHavingCompositionID(int trackID) const
{
    for (const auto &track : m_convertedTracks) {
        if (track->idWithinComposition() == trackID)
            return track;
    }
    return nullptr;
}

std::shared_ptr<Asset> AVFConvertedSegment::asset() const
{
    const auto segment = m_segment.lock();
    return segment ? segment->asset() : nullptr;
}

plat::MediaTimeRange AVFConvertedSegment::sourceTimeRange() const
{
    const auto segment = m_segment.lock();
    return segment ? segment->sourceTimeRangeIncludingTransitions() : plat::MediaTimeRange::invalid();
}

plat::MediaTimeRange AVFConvertedSegment::targetTimeRange() const
{
    const auto segment = m_segment.lock();
    if (!segment)
        return plat::MediaTimeRange::invalid();
    const plat::MediaTimeRange range = segment->convertTimeRangeToRealtime(
        segment->targetTimeRangeIncludingTransitions());
    if (!isNumericRange(range))
        QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagWarning, kQLXLogAsync, "Poh");
    return range;
}

plat::MediaTime AVFConvertedSegment::start() const
{
    const auto segment = m_segment.lock();
    return segment ? segment->targetTimeRangeIncludingTransitions().start() : plat::MediaTime::invalid();
}

plat::MediaTime AVFConvertedSegment::duration() const
{
    const auto segment = m_segment.lock();
    return segment ? segment->targetTimeRangeIncludingTransitions().duration() : plat::MediaTime::invalid();
}

QSet<int> AVFConvertedSegment::trackIDsWithinComposition() const
{
    QSet<int> ids;
    for (const auto &track : m_convertedTracks)
        ids.insert(track->idWithinComposition());
    return ids;
}

bool AVFConvertedSegment::shouldPerformEffectInterpolationForRange(const plat::MediaTimeRange &range) const
{
    (void)range;
    return true;
}

std::shared_ptr<plat::AudioMixInputParameters> AVFConvertedSegment::parametersFor(AVFMixDictionary &mix, int trackID)
{
    auto &parameters = mix[trackID];
    if (!parameters)
        parameters = std::make_shared<plat::AudioMixInputParameters>(trackID);
    return parameters;
}

void AVFConvertedSegment::addVolumeEffectsTo(AVFMixDictionary &mix)
{
    const auto segment = m_segment.lock();
    if (!segment)
        return;
    for (const auto &track : m_convertedTracks) {
        if (!track->isAudio())
            continue;
        const auto parameters = parametersFor(mix, track->idWithinComposition());
        const double volume = segment->volume();
        if (!Project::supportsTransitions()) {
            const auto effect = segment->volumeEffect();
            if (effect) {
                effect->createKeyframesFromRampOverTime(*segment, QVariant(1.0));
                const plat::MediaTime targetStart = segment->targetTimeRange().start();
                effect->iterateControlPoints([&](const KeyframePtr &left, const KeyframePtr &right) {
                    const QVariant leftNumber = left ? left->numberValue() : QVariant();
                    const QVariant rightNumber = right ? right->numberValue() : QVariant();
                    if (!leftNumber.isValid() || !rightNumber.isValid())
                        return true;
                    const plat::MediaTime from = targetStart + segment->convertTargetTimeToRealtime(left->cmTime());
                    const plat::MediaTime to = targetStart + segment->convertTargetTimeToRealtime(right->cmTime());
                    parameters->setVolumeRamp(static_cast<float>(leftNumber.toDouble() * volume),
                                              static_cast<float>(rightNumber.toDouble() * volume),
                                              plat::MediaTimeRange::makeFromTimeToTime(from, to));
                    return true;
                });
            }
        } else {
            parameters->setVolume(static_cast<float>(volume), targetTimeRange().start());
            if (segment->hasAnyTransitions()) {
                if (const auto in = segment->inTransition()) {
                    const plat::MediaTimeRange range = in->targetTimeRange();
                    parameters->setVolumeRamp(
                        0.0f, static_cast<float>(volume),
                        plat::MediaTimeRange(in->convertTargetTimeToRealtime(range.start()), range.duration()));
                }
                if (const auto out = segment->outTransition()) {
                    const plat::MediaTimeRange range = out->targetTimeRange();
                    parameters->setVolumeRamp(
                        static_cast<float>(volume), 0.0f,
                        plat::MediaTimeRange(out->convertTargetTimeToRealtime(range.start()), range.duration()));
                }
            }
        }
        track->setLastVolumeRamp(parameters);
    }
}

bool AVFConvertedSegment::backfillAudioVolumesAddingTo(AVFMixDictionary &mix)
{
    const auto converter = m_converter.lock();
    bool handled = false;
    for (const auto &track : m_convertedTracks) {
        if (!track->isAudio())
            continue;
        handled = true;
        const auto parameters = parametersFor(mix, track->idWithinComposition());
        const plat::MediaTimeRange ownRange = targetTimeRange();
        const auto previous = converter ? converter->findTrackPreviousInTimeTo(*track) : nullptr;
        if (previous && previous->lastVolumeRamp()) {
            const auto previousSegment = previous->convertedSegment();
            const plat::MediaTime time = previousSegment ? previousSegment->targetTimeRange().start()
                                                         : plat::MediaTime::invalid();
            if (const auto ramp = previous->lastVolumeRamp()->volumeRampForTime(time)) {
                parameters->setVolumeRamp(ramp->endVolume, ramp->endVolume, ownRange);
                continue;
            }
            QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagWarning, kQLXLogAsync,
                         "Unable to get a volume ramp for track %@, segment %@, time %@ - audio mix might be broken",
                         previous->description(), description(), StringCMTimeAdditions::niceStringForCMTime(time));
        }
        parameters->setVolumeRamp(1.0f, 1.0f, ownRange);
    }
    return handled;
}

plat::MediaTimeRange AVFConvertedSegment::clampRangeToSourceTime(const plat::MediaTimeRange &range) const
{
    return CMTimeRangeClampToRange(range, sourceTimeRange());
}

plat::MediaTimeRange AVFConvertedSegment::clampRangeToTargetTime(const plat::MediaTimeRange &range) const
{
    return CMTimeRangeClampToRange(range, targetTimeRange());
}

plat::MediaTime AVFConvertedSegment::findNextBoundaryFrom(const plat::MediaTime &time, const plat::MediaTime &lessThan,
                                                          const plat::MediaTimeRange &within)
{
    plat::MediaTime result = lessThan;
    const plat::MediaTime start = within.start();
    if (start > time && start < result)
        result = start;
    const plat::MediaTime end = within.end();
    if (end > time && end < result)
        result = end;
    return result;
}

plat::MediaTime AVFConvertedSegment::findNextStartOrEndTimeFrom(const plat::MediaTime &time,
                                                                const plat::MediaTime &lessThan) const
{
    return findNextBoundaryFrom(time, lessThan, targetTimeRange());
}

QString AVFConvertedSegment::description() const
{
    const auto assetObject = asset();
    const auto movie = assetObject ? assetObject->avasset() : nullptr;
    const auto segment = m_segment.lock();
    const plat::MediaTimeRange range = segment ? segment->targetTimeRangeIncludingTransitions()
                                               : plat::MediaTimeRange::invalid();
    return plat::format("Seg %@ of %@, %ld tracks", StringCMTimeAdditions::niceStringForCMTimeRange(range),
                        movie ? QFileInfo(movie->path()).fileName() : QStringLiteral("(null)"),
                        static_cast<long>(m_convertedTracks.size()));
}
