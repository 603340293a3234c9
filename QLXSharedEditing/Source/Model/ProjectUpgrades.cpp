// Bringing archives of earlier versions up to date while they load, and
// recording each step so that none runs twice.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

const QString Project::kUpgradeStepConvertToPoints = QStringLiteral("convertProjectToPoints");
const QString Project::kUpgradeStepConvertTextToScaledText = QStringLiteral("convertTextObjectsToScalableTextObjects");
const QString Project::kUpgradeStepBreakDependencyOnCompletedRecording = QStringLiteral(
    "breakDependencyOnCompletedRecording");
const QString Project::kUpgradeStepMoveFadeEffectsToTransitions = QStringLiteral("moveFadeEffectsToTransitions");

namespace {

const QString kRecordingInfo = QStringLiteral("recordingInfo");
const QString kRecordedScreenRect = QStringLiteral("recordedScreenRect");
const QString kEventMetadataObject = QStringLiteral("eventMetadataObject");

} // namespace

// The step names of the stored list; entries of another type (a damaged
// archive) name no step.
QStringList Project::upgradeStepNamesOf(const QVariant &steps)
{
    QStringList names;
    for (const QVariant &entry : steps.toList()) {
        if (entry.metaType() == QMetaType::fromType<QString>())
            names << entry.toString();
    }
    return names;
}

bool Project::hasUpgradeBeenPerformed(const QString &step) const
{
    const QVariant steps = getObjectProperty(kProjectUpgradeSteps);
    return steps.isValid() && upgradeStepNamesOf(steps).contains(step);
}

void Project::performedUpgradeStep(const QString &step)
{
    const QVariant steps = getObjectProperty(kProjectUpgradeSteps);
    if (!steps.isValid())
        return;
    QStringList list = upgradeStepNamesOf(steps);
    if (!list.contains(step)) {
        list << step;
        setObjectProperty(kProjectUpgradeSteps, list);
    }
}

bool Project::upgradeOldProperties(plat::KeyedUnarchiver &coder, plat::ErrorPtr *error)
{
    // The step list comes first: a load that answers early below must still
    // record the steps it runs later, or the next load would run them again.
    const QVariant storedSteps = getObjectProperty(kProjectUpgradeSteps);
    if (!storedSteps.isValid())
        setObjectProperty(kProjectUpgradeSteps, QStringList());
    else if (upgradeStepNamesOf(storedSteps).size() != storedSteps.toList().size())
        setObjectProperty(kProjectUpgradeSteps, upgradeStepNamesOf(storedSteps));

    const QVariant crop = getObjectProperty(kProjectCropRect);
    if (crop.metaType() == QMetaType::fromType<QRectF>())
        setAbsoluteCropRect(
            ZephroRect::rectWithPoints(crop.toRectF(), recordedScreenBackingScale(), recordingScaleFactor()), false);

    if (!projectCanvasSize()) {
        QSizeF stored = coder.decodeSize(QStringLiteral("originalCanvasSize"));
        if (stored.isEmpty())
            stored = coder.decodeSize(QStringLiteral("canvasSize"));
        if (!stored.isEmpty()) {
            setProjectCanvasSize(
                ZephroSize::sizeWithPixels(stored, recordedScreenBackingScale(), recordingScaleFactor()), false);
        } else {
            std::shared_ptr<ZephroSize> guess;
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                guess = ZephroSize::sizeWithPixels(screen->size(), screen->devicePixelRatio());
            else
                guess = ZephroSize::sizeWithPixels(QSizeF(1920, 1080), 1.0);
            const SegmentList recordings = screencastSegments();
            if (!recordings.empty())
                guess = ZephroSize::sizeWithPixels(recordings.front()->naturalSize(), recordedScreenBackingScale(),
                                                   recordingScaleFactor());
            setProjectCanvasSize(guess, false);
            ErrorDomain::setError(error,
                                  "No previous canvas size could be found. Sorry, this project appears to be quite "
                                  "broken.\r\n\r\nWe have defaulted the canvas size to %@, but this is purely a guess. "
                                  "It is likely completely wrong, but it may let you see something in the project.",
                                  guess->description());
            return false;
        }
    }

    const auto running = Version::applicationVersion();
    const auto stored = plat::objectFromVariant<Version>(getObjectProperty(kProjectVersion));
    if (stored && running && !stored->isEqualToVersion(*running))
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Upgrading project, from version: %@ -> app version: %@.",
               stored->longDescription(), running->longDescription());
    setObjectProperty(kProjectVersion, plat::variantFromObject(running));
    return true;
}

void Project::upgradePropertiesAfterInitWithCoder()
{
    if (!hasUpgradeBeenPerformed(kUpgradeStepBreakDependencyOnCompletedRecording)) {
        upgradeCompletedRecordingProperty();
        sendStateChangedNotification();
    }
    const auto canvas = projectCanvasSize();
    if (numSegments() > 0 && (!canvas || canvas->isEmpty()))
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "The project has %d segments - but no .projectCanvasSize, rendering/encode/visual may fail",
               int(numSegments()));
}

void Project::upgradeCompletedRecordingProperty()
{
    if (auto recording = plat::objectFromVariant<CompletedRecording>(getObjectProperty(kRecordingInfo))) {
        QRectF rect = recording->representativeRectForRecording();
        if (rect.isEmpty())
            rect = recording->selectedRectOnScreen();
        setInitialRecordedRect(rect);
        setObjectProperty(kRecordingInfo, QVariant());
    } else {
        const auto canvas = projectCanvasSize();
        setInitialRecordedRect(QRectF(QPointF(0, 0), canvas ? canvas->sizeInPoints() : QSizeF()));
    }
    performedUpgradeStep(kUpgradeStepBreakDependencyOnCompletedRecording);
}

bool Project::upgradeMTSToScreencastSegments(plat::ErrorPtr *error)
{
    const auto metadata = plat::objectFromVariant<MetadataRecorder>(getObjectProperty(kEventMetadataObject));
    if (!metadata)
        return true;
    SegmentList updated;
    if (!promoteMultipleTrackSegmentsToScreencastSegments(metadata, updated, error))
        return false;
    setObjectProperty(kEventMetadataObject, QVariant());
    return true;
}

void Project::upgradePropertiesAfterFirstAssetResolution()
{
    const auto largest = largestScreencastSegment();
    const QVariant storedRect = getObjectProperty(kRecordedScreenRect);
    const QRectF recordedRect = storedRect.metaType() == QMetaType::fromType<QRectF>() ? storedRect.toRectF()
                                                                                       : QRectF();
    plat::ErrorPtr error;
    if (!upgradeMTSToScreencastSegments(&error))
        presentError(error);
    if (largest && (!hasProperty(kProjectRecordedScalingFactor) || recordingScaleFactor() == 0)) {
        // The factor cannot be told from an old archive; 1 is the safe reading.
        setProperty(kProjectRecordedScalingFactor, 1.0f);
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "Upgraded property %@, setting to %2.2f as a complete guess.", kProjectRecordedScalingFactor, 1.0);
    }
    if (const auto manager = assetManagerWithNoExceptions()) {
        for (const auto &asset : manager->assetsAsArray()) {
            if (auto screen = std::dynamic_pointer_cast<ScreencastAsset>(asset); screen && screen->metadata())
                screen->metadata()->upgradeIfNeededUsingScreen(recordedRect, recordedScreenBackingScale(),
                                                               recordingScaleFactor());
        }
    }
    if (!hasUpgradeBeenPerformed(kUpgradeStepConvertToPoints)) {
        upgradeFromPixelsToPoints();
        sendStateChangedNotification();
    }
    if (!hasUpgradeBeenPerformed(kUpgradeStepConvertTextToScaledText)) {
        upgradeTextObjectsToScaledAndSizedTextObjects();
        sendStateChangedNotification();
    }
    // With transitions switched off the fades stay effects and the step is
    // left for a later load.
    if (supportsTransitions() && !hasUpgradeBeenPerformed(kUpgradeStepMoveFadeEffectsToTransitions)) {
        upgradeFadeEffectsToTransitions();
        sendStateChangedNotification();
    }
}

void Project::upgradeFromPixelsToPoints()
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Should convert project to use points");
    const auto canvas = projectCanvasSize();
    if (!canvas || canvas->isEmpty()) {
        performedUpgradeStep(kUpgradeStepConvertToPoints);
        return;
    }
    const QSizeF pixels = canvas->sizeInPixels();
    const double k = canvas->pointsToPixelsScale();
    for (const SegmentPtr &segment : segments()) {
        const bool wasLocked = segment->locked();
        segment->setLocked(false);
        const QSizeF natural = segment->naturalSize();
        std::shared_ptr<ZephroSize> size = ZephroSize::sizeWithPixels(natural, 1.0, 1.0);
        if (auto screen = std::dynamic_pointer_cast<ScreencastSegment>(segment)) {
            const auto asset = screen->screencastAsset();
            const auto start = asset && asset->metadata() ? asset->metadata()->startingScreenRect() : nullptr;
            if (start)
                size = ZephroSize::sizeWithPixels(natural, start->backingScale(), start->recordingScale());
        }
        segment->setSize(size);
        const double width = size->sizeInPoints().width();
        const double f = width > 0 && pixels.width() > 0
                             ? canvas->sizeInPoints().width() * (natural.width() / pixels.width()) / width
                             : std::nan("");
        if (!(f == 1.0) && std::isfinite(f))
            segment->setUniformScale(segment->uniformScale() * f);
        const auto t = segment->translation();
        if (t && !(t->x() == 0 && t->y() == 0 && t->z() == 0) && k > 0)
            segment->setTranslation(QLXVector3::vectorWithX(t->x() / k, t->y() / k, t->z() / k));
        segment->setLocked(wasLocked);
    }
    performedUpgradeStep(kUpgradeStepConvertToPoints);
}

void Project::upgradeTextObjectsToScaledAndSizedTextObjects()
{
    for (const SegmentPtr &segment : segments()) {
        if (segment->segmentClassName() != QStringLiteral("TextSegment"))
            continue;
        auto text = std::dynamic_pointer_cast<TextSegment>(segment);
        if (!text || text->text().isEmpty())
            continue;
        const QRectF drawn = text->drawingRectForText(text->text(), text->textAttributes());
        text->setSize(ZephroSize::sizeWithPixels(drawn.size(), 1.0));
        text->recomputeFontSizeToFitHeight();
    }
    performedUpgradeStep(kUpgradeStepConvertTextToScaledText);
}
