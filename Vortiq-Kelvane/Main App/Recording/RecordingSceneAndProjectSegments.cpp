// The live segments of the captured pictures and of the input overlays: made
// from the preset when missing, shown or hidden as it asks, and moved with
// the overlays when the captured size changes.
#include "Recording/RecordingSceneAndProject.h"

#include "Presets/Preset.h"
#include "Recording/KelvaneRealtimeKeypressSegment.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/SegmentPositioner.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Media/MediaTimeRange.h"

namespace {

constexpr double kLiveMouseLabelFontSize = 20.0;
constexpr int kLiveMouseLabelPadding = 10;
constexpr unsigned kLiveCentredAlignment = 2;

plat::MediaTimeRange liveOneSecondFromZero()
{
    return plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(1000, 1000));
}

// The captured segments may not be turned, moved or scaled by the user.
void pinLiveSampler(QLXAVFRealtimeSamplerSegment &segment)
{
    segment.setAllowsRotation(false);
    segment.setAllowsTranslation(false);
    segment.setAllowsRescalling(false);
    segment.setOpacity(1.0f);
}

} // namespace

void RecordingSceneAndProject::setIsSelectable(const std::shared_ptr<BasicSegment> &segment, bool selectable)
{
    if (!segment)
        return;
    segment->setSelectable(selectable);
    if (!segment->selectable())
        segment->unselect();
}

bool RecordingSceneAndProject::updateScreencastSegment(plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    const auto area = preset->selectedAreaRect();
    const bool fromDisplay = preset->captureFromDisplay();
    auto segment = std::dynamic_pointer_cast<RealtimeScreenSegment>(lookup(kKelvaneSegmentScreen));
    if (fromDisplay && area) {
        const auto size = area->size() ? area->size()->copy() : ZephroSize::zeroSize();
        if (!segment) {
            segment = RealtimeScreenSegment::segmentWithTrackName<RealtimeScreenSegment>(kTrackNameScreenInput, size);
            segment->setSelectable(false);
            if (!addLiveSegment(segment, kKelvaneSegmentScreen, kKelvaneSegmentScreenZOrder, error))
                return false;
        }
        if (const auto screen = preset->selectedScreen()) {
            if (const auto profile = ColourProfile::createWithDisplayID(screen->displayID))
                segment->setColorSpace(ColourSpace::colourSpaceWithProfile(profile));
        }
        pinLiveSampler(*segment);
        segment->setShadowRadius(0.0f);
        const auto old = segment->size();
        if (!old || !old->isEqualToSize(size.get())) {
            const auto from = old ? old : size;
            segment->setSize(size);
            return resizeAllSegmentsFromScreenSize(*from, *size, error);
        }
        updateCoverPosition();
    } else if (const auto item = screenMediaItem()) {
        item->hideCover();
    }
    if (segment)
        segment->setVisible(fromDisplay);
    return true;
}

bool RecordingSceneAndProject::updateIOSSegment(bool deviceScreenAvailable, plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    auto segment = std::dynamic_pointer_cast<QLXAVFRealtimeSamplerSegment>(lookup(kKelvaneSegmentIOS));
    if (!preset->captureFromDisplay()) {
        const QSizeF deviceSize = preset->lastKnownIOSDeviceScreenSize();
        if (!deviceScreenAvailable || deviceSize.isEmpty()) {
            if (segment)
                segment->setVisible(false);
            return true;
        }
        const auto size = ZephroSize::sizeWithPixels(deviceSize, 1.0);
        if (!segment) {
            segment = QLXAVFRealtimeSamplerSegment::segmentWithTrackName<QLXAVFRealtimeSamplerSegment>(
                kTrackNameiOSVideo, size);
            segment->setSelectable(false);
            if (!addLiveSegment(segment, kKelvaneSegmentIOS, kKelvaneSegmentIOSZOrder, error))
                return false;
        }
        pinLiveSampler(*segment);
        const auto old = segment->size();
        if (!old || !old->isEqualToSize(size.get())) {
            const auto from = old ? old : size;
            segment->setSize(size);
            return resizeAllSegmentsFromScreenSize(*from, *size, error);
        }
    }
    if (segment)
        segment->setVisible(!preset->captureFromDisplay());
    return true;
}

bool RecordingSceneAndProject::updateCameraSegment(bool applyCameraDefaults, plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    const auto live = project();
    auto segment = lookup(kKelvaneSegmentCamera);
    bool placeWithDefaults = applyCameraDefaults;
    const auto camera = preset->selectedCamera();
    const auto cameraSize = camera ? preset->selectedCameraSizeFromFormat() : nullptr;
    if (preset->captureFromDisplay() && camera && cameraSize && !cameraSize->isEmpty()) {
        if (!segment) {
            segment = QLXAVFRealtimeSamplerSegment::segmentWithTrackName<QLXAVFRealtimeSamplerSegment>(
                kTrackNameCamera, cameraSize->copy());
            if (!addLiveSegment(segment, kKelvaneSegmentCamera, kKelvaneSegmentCameraZOrder, error))
                return false;
            placeWithDefaults = true;
        }
        const auto old = segment->size();
        if (!old || !old->isEqualToSize(cameraSize.get())) {
            segment->setSize(cameraSize->copy());
            placeWithDefaults = true;
        }
    }
    if (!segment)
        return true;
    if (placeWithDefaults) {
        if (const auto canvas = live->projectCanvasSize())
            live->setDefaultsForNewCameraSegment(segment, *canvas);
    }
    const bool shown = preset->captureFromDisplay() && preset->recordCamera() && camera;
    segment->setVisible(shown);
    setIsSelectable(segment, shown);
    return true;
}

bool RecordingSceneAndProject::updateKeypressSegment(plat::ErrorPtr *)
{
    const auto preset = m_preset;
    const auto live = project();
    const bool shown = preset->captureFromDisplay() && preset->visualiseKeyPresses();
    auto segment = lookup(kKelvaneSegmentKeys);
    if (shown && !segment) {
        auto keys = BasicSegment::segmentWithTimeRange<KelvaneRealtimeKeypressSegment>(liveOneSecondFromZero());
        // A key-press label that cannot be added only leaves the overlay out.
        plat::ErrorPtr ignored;
        if (addLiveSegment(keys, kKelvaneSegmentKeys, kKelvaneSegmentKeysZOrder, &ignored)) {
            live->setDefaultsForNewKeypressSegment(keys);
            segment = keys;
        }
    }
    if (segment) {
        segment->setVisible(shown);
        setIsSelectable(segment, shown);
    }
    return true;
}

bool RecordingSceneAndProject::updateMouseLabelVisualization(plat::ErrorPtr *error)
{
    const bool shown = m_preset->captureFromDisplay();
    auto segment = lookup(kKelvaneSegmentMouseClickLabel);
    if (!segment) {
        auto label = TextSegment::textSegmentWithString<GenericKeypressSegment>(
            QString(), TextSegment::labelFontOfSize(kLiveMouseLabelFontSize), plat::MediaTime::zero(),
            plat::MediaTime::make(1000, 1000));
        label->recomputeSizeToFitFontHeightWithVerticalPaddingPoints(kLiveMouseLabelPadding);
        label->setHorizontalAlignment(kLiveCentredAlignment);
        label->setSelectable(false);
        plat::ErrorPtr addError;
        if (!addLiveSegment(label, kKelvaneSegmentMouseClickLabel, kKelvaneSegmentMouseClickLabelZOrder, &addError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot add the textual description of mouse to the project: %@",
                   addError);
            if (error)
                *error = addError;
            return false;
        }
        segment = label;
    }
    segment->setVisible(shown);
    return true;
}

bool RecordingSceneAndProject::resizeAllSegmentsFromScreenSize(const ZephroSize &oldSize, const ZephroSize &newSize,
                                                               plat::ErrorPtr *)
{
    const auto live = project();
    if (!live)
        return true;
    const auto positioner = SegmentPositioner::segmentPositionerFromScreenSize(oldSize, newSize);
    const auto canvas = live->projectCanvasSize();
    for (const auto &segment : live->segments()) {
        const QString name = segment->name();
        if (name == kKelvaneSegmentScreen || name == kKelvaneSegmentIOS || name == kKelvaneSegmentMouseClickLabel)
            continue;
        if (name == kKelvaneSegmentStaticText) {
            if (auto text = std::dynamic_pointer_cast<TextSegment>(segment); text && canvas) {
                text->setScale(QLXVector3::identity());
                text->makeTextFitInside(canvas->sizeInPoints());
            }
            continue;
        }
        positioner->positionSegment(*segment);
        if (auto text = std::dynamic_pointer_cast<TextSegment>(segment)) {
            text->recomputeFontSizeToFitHeight();
        } else if (std::dynamic_pointer_cast<PictureSegment>(segment)) {
            if (m_scene) {
                if (auto item = std::dynamic_pointer_cast<OSGImageMediaItem>(
                        m_scene->findOSGMediaItemForSegment(segment)))
                    item->invalidateImage();
            }
        } else if (name == kKelvaneSegmentCamera) {
            live->setTranslationWasModifedByUser({segment});
        }
    }
    return true;
}
