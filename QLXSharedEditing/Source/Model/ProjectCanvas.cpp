// The project's geometry: the recorded area and its scales, the canvas the
// pictures are composed in, and the crop rectangle that is shown and
// exported, with undo for the canvas and the crop.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

double Project::recordedScreenBackingScale() const
{
    const float stored = getFloatProperty(kProjectRecordedScreenScale);
    return stored == 0.0f ? 1.0 : double(stored);
}

void Project::setRecordedScreenBackingScale(double scale)
{
    willChange(kProjectCropRect);
    setProperty(kProjectRecordedScreenScale, float(scale));
    setProjectCanvasSizeToRecordedScreenSize();
    didChange(kProjectCropRect);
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
    willChange(kProjectCanvasSize);
    setObjectProperty(kProjectCanvasSize, size ? plat::variantFromObject(size) : QVariant());
    didChange(kProjectCanvasSize);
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
    willChange(kProjectCropRect);
    setObjectProperty(kProjectCropRect, rect ? plat::variantFromObject(rect) : QVariant());
    didChange(kProjectCropRect);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Absolute crop rect set to %@",
           rect ? rect->description() : QStringLiteral("(null)"));
}

std::shared_ptr<ZephroRect> Project::cropRect()
{
    const auto absolute = absoluteCropRect();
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

void Project::addSize(const std::shared_ptr<ZephroSize> &size, std::vector<std::shared_ptr<ZephroSize>> &sizes)
{
    for (const auto &present : sizes) {
        if (present->isEqualInPoints(size->sizeInPoints()))
            return;
    }
    sizes.push_back(size);
}

std::vector<std::shared_ptr<ZephroSize>> Project::standardCropSizes() const
{
    std::vector<std::shared_ptr<ZephroSize>> sizes;
    const QSizeF standard[] = {{640, 480}, {960, 540}, {1280, 720}, {1920, 1080}};
    for (const QSizeF &points : standard)
        addSize(ZephroSize::sizeWithPoints(points, recordedScreenBackingScale(), recordingScaleFactor()), sizes);
    return sizes;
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
                       [](const Project &p) { return plat::variantFromObject(p.projectCanvasSize()); });
        return t;
    }();
    return &table;
}
