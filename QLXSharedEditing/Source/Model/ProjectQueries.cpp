// Segment filters of the project, the full-screen flag, the fixed aspect
// ratio of the scaling handles and the fitting of segments to the canvas.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Version.h"

#include <algorithm>

namespace {

GroupSegment::SegmentList keepIf(const GroupSegment::SegmentList &segments,
                                 const std::function<bool(const GroupSegment::SegmentPtr &)> &keep)
{
    GroupSegment::SegmentList result;
    GroupSegment::iterateSegments(segments, [&](const GroupSegment::SegmentPtr &segment) {
        if (segment && keep(segment))
            result.push_back(segment);
        return true;
    });
    return result;
}

} // namespace

GroupSegment::SegmentList Project::filterToJustVideoSegments(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return s->containsVideo(); });
}

GroupSegment::SegmentList Project::filterToJustVisualRepresentationSegments(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return s->hasVisualRepresentation(); });
}

GroupSegment::SegmentList Project::filterOutSegmentsThatAreNeverShowInProperties(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) {
        return !isKindOf(s, QStringLiteral("GapSegment")) && !isKindOf(s, QStringLiteral("SetCropAreaSegment"))
               && !isKindOf(s, QStringLiteral("PanZoomSegment"));
    });
}

bool Project::openInFullScreen() const { return getIntProperty(kProjectOpenInFullScreen) != 0; }

void Project::setOpenInFullScreen(bool fullScreen)
{
    if (fullScreen == openInFullScreen())
        return;
    setProperty(kProjectOpenInFullScreen, fullScreen ? 1 : 0);
    sendStateChangedNotification();
}

bool Project::selectionImpliesFixedAspectRatioWith(const SegmentList &segments)
{
    if (segments.empty())
        return false;
    return std::all_of(segments.begin(), segments.end(), [](const SegmentPtr &s) {
        return isKindOf(s, QStringLiteral("AssetSegment")) && s->hasVisualRepresentation();
    });
}

bool Project::selectionImpliesFixedAspectRatio() const
{
    return selectionImpliesFixedAspectRatioWith(selectedSegments());
}

bool Project::hasShowHideMouseCursorSupport() const
{
    const auto original = plat::objectFromVariant<Version>(getObjectProperty(kProjectOriginalVersion));
    if (!original)
        return false;
    const auto first = Version::versionWithString(QStringLiteral("1.0.2"));
    return first && original->compare(*first) >= 0;
}

bool Project::scaleSegmentsToMatchThisProjectCanvasSize(const SegmentList &segments, plat::ErrorPtr *error)
{
    const auto canvas = projectCanvasSize();
    if (!canvas)
        return ErrorDomain::setError(error, "No canvas size on this project. Cannot perform scaling") && false;
    if (canvas->isEmpty())
        return ErrorDomain::setError(error, "The canvas size is empty, cannot perform scaling") && false;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Changing scale on %lu segments to fit into %@",
           static_cast<unsigned long>(segments.size()), canvas->description());
    const QSizeF container = canvas->sizeForGeometryUse();
    for (const SegmentPtr &segment : segments) {
        if (!segment || !segment->hasVisualRepresentation())
            continue;
        const auto size = segment->size();
        if (!size)
            continue;
        const QSizeF thing = size->sizeForGeometryUse();
        if (thing.width() <= 0 || thing.height() <= 0)
            continue;
        const double aspect = thing.width() / thing.height();
        const double fittedWidth = aspect > container.width() / container.height() ? container.width()
                                                                                   : aspect * container.height();
        const double old = segment->uniformScale();
        segment->setUniformScale(fittedWidth / thing.width());
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Scaled segment %@ from %f to %f", segment->description(), old,
               segment->uniformScale());
    }
    return true;
}

std::vector<std::pair<plat::MediaAssetPtr, int>> Project::assetUsageCount() const
{
    std::vector<std::pair<plat::MediaAssetPtr, int>> counts;
    auto countOf = [&counts](const plat::MediaAssetPtr &media) -> int & {
        for (auto &entry : counts) {
            if (entry.first == media)
                return entry.second;
        }
        counts.emplace_back(media, 0);
        return counts.back().second;
    };
    for (const SegmentPtr &segment : segments()) {
        if (auto assetSegment = std::dynamic_pointer_cast<AssetSegment>(segment)) {
            if (auto asset = assetSegment->asset())
                ++countOf(asset->avasset());
        }
    }
    for (const auto &asset : unusedAssets())
        countOf(asset->avasset());
    return counts;
}

GroupSegment::SegmentPtr Project::segmentRepresentingRecordingSize(plat::ErrorPtr *error) const
{
    const SegmentList screens = findSegmentsRepresentingScreenTracks();
    if (!screens.empty())
        return screens.front();
    if (auto largest = largestVideoSegment())
        return largest;
    ErrorDomain::setError(error, "The group doesn't contain any video, no scaling possible");
    return nullptr;
}

std::shared_ptr<Project> Project::realCopy(plat::ErrorPtr *error) const
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const Project>(shared_from_this()), error);
    if (data.isEmpty())
        return nullptr;
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(data, error);
}

void Project::setCameraToDefaultPositionAndScaleInfo(const CompletedRecording &recording)
{
    const auto group = recording.group();
    if (!group)
        return;
    const auto composition = ZephroSize::sizeWithPoints(recording.selectedRectOnScreen().size(),
                                                        recordedScreenBackingScale(), recordingScaleFactor());
    for (const SegmentPtr &camera : group->cameraSegments())
        setDefaultsForNewCameraSegment(camera, *composition);
}
