// The first segments of a finished recording: the screen with its sound,
// the camera and an iOS device's picture, each on its own track, and the
// segments made from a movie's named tracks or stored track references.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaAssetTrack.h"

#include <QtCore/QFileInfo>

namespace {

void queueAudioRedraw()
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawAudioTracksModified));
}

QString seconds(const plat::MediaTime &time) { return QString::number(time.seconds(), 'f', 2) + QLatin1Char('s'); }

} // namespace

bool GroupSegment::addSegmentsForRecording(const QString &recordingPath, const QString &iosDeviceMoviePath,
                                           int noniOSTracksExpected, plat::ErrorPtr *error)
{
    std::shared_ptr<Asset> recording;
    std::shared_ptr<Asset> iosMovie;
    try {
        const auto manager = assetManager();
        if (!recordingPath.isEmpty() && noniOSTracksExpected != 0 && QFileInfo::exists(recordingPath)) {
            if (!manager)
                return ErrorDomain::setError(error, "Unable to load the asset at URL %@", recordingPath) && false;
            recording = manager->loadAndWaitForAsset(recordingPath, error);
            if (!recording)
                return false;
        }
        if (!iosDeviceMoviePath.isEmpty() && QFileInfo::exists(iosDeviceMoviePath)) {
            if (!manager)
                return ErrorDomain::setError(error, "Unable to load the asset at URL %@", iosDeviceMoviePath) && false;
            iosMovie = manager->loadAndWaitForAsset(iosDeviceMoviePath, error);
            if (!iosMovie)
                return false;
        }
        if (iosDeviceMoviePath.isEmpty() && !recording)
            return ErrorDomain::setError(
                       error, "Could not load a screencast or ios movie. Recording URL: %@, iOS URL: ", recordingPath)
                   && false;
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "Unable to load the asset at URL %@",
                                                         recordingPath);
        return false;
    }

    QLXLogInArea(kLoggingPromotion, kQLXLogFlagInfo, kQLXLogAsync, "*** Creating initial group");
    int z = 1;
    if (recording) {
        const SegmentPtr screen = addMultiTrackSegmentFromAsset(
            recording, plat::MediaTime::zero(), QStringLiteral("screen"),
            {QStringLiteral("microphoneAudio"), QStringLiteral("applicationAudio")});
        if (screen) {
            z = screen->zOrder() + 1;
            screen->setShadowRadius(0);
            QLXLogInArea(kLoggingPromotion, kQLXLogFlagInfo, kQLXLogAsync,
                         "*** MTS source range: %@, MTS target range %@", screen->sourceTimeRange().description(),
                         screen->targetTimeRange().description());
        }
        if (recording->trackWithQLXTrackName(QStringLiteral("camera"))) {
            plat::ErrorPtr cameraError;
            const SegmentPtr camera = addTrackSegmentFromAsset(recording, QStringLiteral("camera"), z, &cameraError);
            if (!camera) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error adding the camera cameraSegment, %@",
                       cameraError ? cameraError->description() : QStringLiteral("<no error>"));
                if (error)
                    *error = cameraError;
                return false;
            }
            camera->setName(QStringLiteral("camera"));
            if (!verifySegment(camera, z, {}, error))
                return false;
            if (camera->zOrder() != z)
                camera->setZOrderWithNoValidation(z);
            ++z;
        }
        if (recording->trackWithQLXTrackName(QStringLiteral("iOSVideo"))) {
            plat::ErrorPtr iosError;
            const SegmentPtr ios = addMultiTrackSegmentFromAsset(recording, plat::MediaTime::zero(),
                                                                 QStringLiteral("iOSVideo"),
                                                                 {QStringLiteral("iOSAudio")}, &iosError);
            if (!ios) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error adding the iosSegment, %@",
                       iosError ? iosError->description() : QString());
            } else {
                ios->setShadowRadius(0);
                ios->setName(QStringLiteral("iOSVideo"));
            }
        }
    }
    if (iosMovie) {
        plat::ErrorPtr iosError;
        const SegmentPtr device = addSegmentFromAsset(iosMovie, plat::MediaTime::zero(), defaultZOrderForSegments,
                                                      &iosError);
        if (!device) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error adding in the iOSDevice track: %@",
                   iosError ? iosError->description() : QString());
            return true;
        }
        device->setShadowRadius(0);
        if (!verifySegment(device, z, {}, error))
            return false;
        if (device->zOrder() != z)
            device->setZOrderWithNoValidation(z);
    }
    return true;
}

GroupSegment::SegmentPtr GroupSegment::addAssetBasedOnWhatItIs(const std::shared_ptr<Asset> &asset,
                                                               const plat::MediaTime &start, plat::ErrorPtr *error)
{
    if (!asset)
        return ErrorDomain::setError(error, kErrorNilArgument) ? nullptr : nullptr;
    if (asset->isStillImageOnly())
        return addPictureSegmentFromAsset(asset, plat::MediaTimeRange(start, plat::MediaTime::make(4000, 1000)), error);
    return addMultiTrackSegmentFromAsset(asset, start, error);
}

GroupSegment::SegmentPtr GroupSegment::addMultiTrackSegmentFromAsset(const std::shared_ptr<Asset> &asset,
                                                                     const plat::MediaTime &start,
                                                                     plat::ErrorPtr *error)
{
    try {
        const plat::MediaTimeRange source = asset->durationAsTimeRange();
        const plat::MediaTimeRange target(start, source.duration());
        const SegmentPtr segment = MultipleTrackSegment::segmentWithAsset(asset, source, target);
        if (!segment)
            return nullptr;
        segment->setZOrderWithoutNotification(zOrderAppropriateToBeAbleToSeeNewSegment(segment));
        if (!addSegment(segment, error))
            return nullptr;
        queueAudioRedraw();
        return segment;
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "Unable to create the MTS at %@",
                                                         seconds(start));
        return nullptr;
    }
}

GroupSegment::SegmentPtr GroupSegment::addMultiTrackSegmentFromAssetWithReferences(const std::shared_ptr<Asset> &asset,
                                                                                   const QVariantList &references,
                                                                                   const plat::MediaTime &start,
                                                                                   plat::ErrorPtr *error)
{
    plat::MediaAssetTrackPtr video;
    Asset::Tracks videos;
    Asset::Tracks audio;
    for (const QVariant &reference : references) {
        const auto track = asset->resolveAssetTrackReference(reference.toMap());
        if (!track)
            continue;
        if (track->isVideo())
            videos.push_back(track);
        else if (track->isAudio())
            audio.push_back(track);
    }
    if (videos.empty() && audio.empty())
        return ErrorDomain::setError(error, "Cannot the reference (alias) to known tracks in the asset named %@",
                                     asset->readableName())
                   ? nullptr
                   : nullptr;
    if (videos.size() > 1)
        return ErrorDomain::setError(error, "Sorry, cant support more than one video track in an MTS at this stage")
                   ? nullptr
                   : nullptr;
    if (!videos.empty())
        video = videos.front();
    SegmentPtr segment;
    try {
        segment = MultipleTrackSegment::segmentWithAsset(asset, video, audio, start);
    } catch (const plat::Exception &exception) {
        ErrorDomain::setError(error, "%@", exception.reason());
        return nullptr;
    }
    if (segment) {
        segment->setZOrderWithoutNotification(zOrderAppropriateToBeAbleToSeeNewSegment(segment));
        if (!addSegment(segment, error))
            return nullptr;
    }
    queueAudioRedraw();
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addMultiTrackSegmentFromAsset(const std::shared_ptr<Asset> &asset,
                                                                     const plat::MediaTime &start,
                                                                     const QString &videoTrackName,
                                                                     const QStringList &audioTrackNames,
                                                                     plat::ErrorPtr *error)
{
    const auto video = asset->trackWithQLXTrackName(videoTrackName);
    const auto audio = asset->audioTracksMatchingNames(audioTrackNames);
    if (!video && audio.empty())
        return ErrorDomain::setError(error, "Cannot find track %@, nor any of %@ - not added to the media group",
                                     videoTrackName, audioTrackNames.join(QStringLiteral(", ")))
                   ? nullptr
                   : nullptr;
    QStringList names {videoTrackName};
    names << audioTrackNames;
    SegmentPtr segment;
    try {
        segment = MultipleTrackSegment::segmentWithAssetTrackNames(asset, names);
    } catch (const plat::Exception &exception) {
        ErrorDomain::setError(error, "%@", exception.reason());
        return nullptr;
    }
    if (!segment || !segment->moveTargetOffsetBy(start, true, error))
        return nullptr;
    if (!addSegment(segment, error))
        return nullptr;
    queueAudioRedraw();
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addTrackSegmentFromAsset(const std::shared_ptr<Asset> &asset,
                                                                const QString &trackName, int zOrder,
                                                                plat::ErrorPtr *error)
{
    const auto track = asset ? asset->trackWithQLXTrackName(trackName) : nullptr;
    if (!track)
        return ErrorDomain::setError(error, "Cannot find track %@ - not added to the media group", trackName) ? nullptr
                                                                                                              : nullptr;
    SegmentPtr segment;
    try {
        segment = MultipleTrackSegment::segmentWithAssetSingleTrack(asset, track);
    } catch (const plat::Exception &exception) {
        ErrorDomain::setError(error, "%@", exception.reason());
        return nullptr;
    }
    if (segment && !addSegmentWithZOrder(segment, zOrder, error))
        return nullptr;
    queueAudioRedraw();
    return segment;
}

std::shared_ptr<ZephroRect> GroupSegment::sizeOfLargestAsset() const
{
    QSizeF largest(0, 0);
    double scale = 0;
    for (const SegmentPtr &segment : segments()) {
        const auto media = std::dynamic_pointer_cast<AudioVisualSegment>(segment);
        if (!media || !segment->hasVisualRepresentation())
            continue;
        for (const auto &track : media->videoAVAssetTracks()) {
            // The media layer shows tracks untransformed: the displayed size
            // is the natural size.
            const QSizeF shown = track->naturalSize();
            if (shown.width() * shown.height() > largest.width() * largest.height()) {
                largest = shown;
                scale = shown.width() > 0 ? track->naturalSize().width() / shown.width() : 0;
            }
        }
    }
    if (scale == 0)
        scale = 1;
    return ZephroRect::rectWithPoints(QRectF(QPointF(0, 0), largest), scale, 1.0);
}
