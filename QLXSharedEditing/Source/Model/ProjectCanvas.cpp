// The project's geometry: the recorded area and its scales, the canvas the
// pictures are composed in, and the crop rectangle that is shown and
// exported, with undo for the canvas and the crop.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ChangeScope.h"

#include <QtCore/QCoreApplication>

double Project::recordedScreenBackingScale() const
{
    const float stored = getFloatProperty(kProjectRecordedScreenScale);
    return stored == 0.0f ? 1.0 : double(stored);
}

void Project::setRecordedScreenBackingScale(double scale)
{
    {
        const plat::ChangeScope change(*this, kProjectCropRect);
        setProperty(kProjectRecordedScreenScale, float(scale));
        setProjectCanvasSizeToRecordedScreenSize();
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Recorded screen backing scale set to %2.2lf", scale);
}

double Project::recordingScaleFactor() const
{
    return hasProperty(kProjectRecordedScalingFactor) ? double(getFloatProperty(kProjectRecordedScalingFactor)) : 1.0;
}

QRectF Project::initialRecordedRect() const { return getRectProperty(kProjectInitialRecordingRect); }

void Project::setInitialRecordedRect(const QRectF &rect) { setProperty(kProjectInitialRecordingRect, rect); }

std::shared_ptr<ZephroRect> Project::initialCanvasSize() const
{
    return ZephroRect::rectWithPoints(QRectF(QPointF(0, 0), initialRecordedRect().size()), recordedScreenBackingScale(),
                                      recordingScaleFactor());
}

bool Project::shouldRecomputeCanvasSize() const
{
    const auto canvas = projectCanvasSize();
    return canvas && canvas->isEmpty();
}

void Project::setRecordedScreenAndReinitializeCanvasSizeTo(const std::shared_ptr<ZephroRect> &recordedArea)
{
    if (!recordedArea)
        return;
    setProperty(kProjectRecordedScreenScale, float(recordedArea->backingScale()));
    setProperty(kProjectRecordedScalingFactor, float(recordedArea->recordingScale()));
    setInitialRecordedRect(recordedArea->rectInPoints());
    setProjectCanvasSizeToRecordedScreenSize();
}

void Project::setProjectCanvasSizeToRecordedScreenSize()
{
    const auto wanted = ZephroSize::sizeWithPoints(initialRecordedRect().size(), recordedScreenBackingScale(),
                                                   recordingScaleFactor());
    const auto current = projectCanvasSize();
    if (current && wanted->isEqualToSize(current.get()))
        return;
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync,
                 "Setting project canvas size to recorded screen size: %@", QVariant(initialRecordedRect()).toString());
    setProjectCanvasSize(wanted, false);
}

void Project::setupInitialProjectState()
{
    setProjectCanvasSizeToRecordedScreenSize();
    resetCropArea(false);
}

void Project::setProjectCanvasSize(const std::shared_ptr<ZephroSize> &size, bool undo)
{
    if (!size || size->isEmpty())
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagWarning, kQLXLogAsync,
                     "Project canvas size has been changed to 'empty'");
    else
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Project canvas size changed to %@",
                     size->description());
    if (undo) {
        if (auto manager = undoManager()) {
            std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
            const auto previous = projectCanvasSize();
            manager->registerUndo(this, [weakSelf, previous] {
                if (auto self = weakSelf.lock())
                    self->setProjectCanvasSize(previous, true);
            });
            manager->setActionName(QCoreApplication::translate("Project", "Change Canvas Size"));
        }
    }
    const plat::ChangeScope change(*this, kProjectCanvasSize);
    setObjectProperty(kProjectCanvasSize, size ? plat::variantFromObject(size) : QVariant());
}

std::shared_ptr<ZephroRect> Project::absoluteCropRect()
{
    if (auto stored = plat::objectFromVariant<ZephroRect>(getObjectProperty(kProjectCropRect)))
        return stored;
    resetCropArea(false);
    return plat::objectFromVariant<ZephroRect>(getObjectProperty(kProjectCropRect));
}

void Project::setAbsoluteCropRect(const std::shared_ptr<ZephroRect> &rect, bool undo)
{
    if (undo) {
        if (auto manager = undoManager()) {
            std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
            const auto current = absoluteCropRect();
            const auto previous = current ? current->copy() : nullptr;
            manager->registerUndo(this, [weakSelf, previous] {
                if (auto self = weakSelf.lock())
                    self->setAbsoluteCropRect(previous, true);
            });
            manager->setActionName(QCoreApplication::translate("Project", "Change Crop Area"));
        }
    }
    {
        const plat::ChangeScope change(*this, kProjectCropRect);
        setObjectProperty(kProjectCropRect, rect ? plat::variantFromObject(rect) : QVariant());
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Absolute crop rect set to %@",
           rect ? rect->description() : QStringLiteral("(null)"));
}

std::shared_ptr<ZephroRect> Project::cropRect()
{
    absoluteCropRect(); // makes one when none is stored
    return fittedCropRect();
}

std::shared_ptr<ZephroRect> Project::fittedCropRect() const
{
    const auto absolute = plat::objectFromVariant<ZephroRect>(getObjectProperty(kProjectCropRect));
    const auto canvas = projectCanvasSize();
    if (!absolute)
        return nullptr;
    if (!canvas)
        return absolute->copy();
    return canvas->asRectWithZeroOrigin()->fitCroppingRectInsideReceiverRect(*absolute);
}

void Project::setCropRectWithSize(const ZephroSize &size)
{
    auto changed = absoluteCropRect()->copy();
    changed->size()->takeValuesFrom(size);
    setAbsoluteCropRect(changed, true);
}

void Project::setCropRectGeometry(const QRectF &points)
{
    auto changed = absoluteCropRect()->copy();
    changed->setRectInPoints(points);
    setAbsoluteCropRect(changed, true);
}

void Project::resetCropArea(bool undo)
{
    const auto wanted = initialCanvasSize();
    const auto stored = plat::objectFromVariant<ZephroRect>(getObjectProperty(kProjectCropRect));
    if (stored && stored->isEqualToRect(wanted.get()))
        return;
    setAbsoluteCropRect(wanted, undo);
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Absolute crop rect reset to %@",
                 wanted->description());
}

std::vector<std::shared_ptr<ZephroSize>> Project::standardCropSizes() const
{
    std::vector<std::shared_ptr<ZephroSize>> sizes;
    const QSizeF standard[] = {{640, 480}, {960, 540}, {1280, 720}, {1920, 1080}};
    for (const QSizeF &points : standard)
        ZephroGeometryUtils::addSize(
            ZephroSize::sizeWithPoints(points, recordedScreenBackingScale(), recordingScaleFactor()), sizes);
    return sizes;
}

void Project::addOtherVideoSizesToCropSizeArray(std::vector<std::shared_ptr<ZephroSize>> &sizes) const
{
    // Mobile devices are not recorded here, but projects made elsewhere may
    // still hold their video track.
    const std::pair<QString, const char *> kinds[] = {
        {kTrackNameCamera, QT_TRANSLATE_NOOP("Project", "(camera)")},
        {kTrackNameiOSVideo, QT_TRANSLATE_NOOP("Project", "(iOS Video)")},
    };
    // The walk only reads the members.
    const_cast<Project *>(this)->iterateSegmentsRecursively(
        [&](const std::shared_ptr<GroupSegment> &, const SegmentPtr &segment) {
            const auto tracks = std::dynamic_pointer_cast<MultipleTrackSegment>(segment);
            if (!tracks)
                return true;
            for (const auto &[trackName, postfix] : kinds) {
                if (!tracks->isRepresentingTrackWithName(trackName))
                    continue;
                const auto video = tracks->videoAVAssetTrack();
                if (!video)
                    continue;
                auto size = ZephroSize::sizeWithPoints(video->naturalSize(), 1.0, 1.0);
                size->setLabelPostfix(QCoreApplication::translate("Project", postfix));
                ZephroGeometryUtils::addSize(size, sizes);
            }
            return true;
        });
}

void Project::setRecordedScreenAndReinitializeCanvasSize(const CompletedRecording &recording)
{
    const auto screen = recording.screen();
    const double backing = recording.useRetina() && screen ? screen->backingScaleFactor : 1.0;
    setProperty(kProjectRecordedScreenScale, float(backing));
    setProperty(kProjectRecordedScalingFactor, float(recording.scalingFactor()));
    const QRectF representative = recording.representativeRectForRecording();
    setInitialRecordedRect(representative.isEmpty() ? recording.selectedRectOnScreen() : representative);
    setProjectCanvasSizeToRecordedScreenSize();
}

void Project::setRecordedScreenAndReinitializeCanvasSizeUsingProjectRect(const CompletedRecording *recording)
{
    if (recording)
        setRecordedScreenAndReinitializeCanvasSize(*recording);
    setProjectCanvasSizeToRecordedScreenSize();
    resetCropArea(false);
}

QString Project::lastUsedExporterIdentifier() const { return getObjectProperty(kLastUsedExportIdentifier).toString(); }

void Project::setLastUsedExporterIdentifier(const QString &identifier)
{
    setObjectProperty(kLastUsedExportIdentifier, identifier.isNull() ? QVariant() : QVariant(identifier));
}

const plat::PropertyTable *Project::propertyTable() const
{
    static const plat::PropertyTable table = [base = GroupSegment::propertyTable()] {
        plat::PropertyTable t(base);
        t.add<Project>(kProjectCanvasSize,
                       [](const Project &p) { return plat::variantFromObject(p.projectCanvasSize()); })
            .add<Project>(QStringLiteral("recordedScreenBackingScale"),
                          [](const Project &p) { return QVariant(p.recordedScreenBackingScale()); })
            .add<Project>(QStringLiteral("resolutionInProgress"),
                          [](const Project &p) { return QVariant(p.resolutionInProgress()); })
            .add<Project>(kProjectCropRect,
                          [](const Project &p) { return plat::variantFromObject(p.fittedCropRect()); });
        return t;
    }();
    return &table;
}
