// Resetting, fitting and nudging segments on the canvas, each one undoable
// step, the undo of one segment's visual state, and the notifications that
// tell the application the user moved, scaled or rotated segments.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

const QString QLXProjectTranslationChangedByUser = QStringLiteral("QLXProjectTranslationChangedByUser");
const QString QLXProjectScalingChangedByUser = QStringLiteral("QLXProjectScalingChangedByUser");
const QString QLXProjectRotationChangedByUser = QStringLiteral("QLXProjectRotationChangedByUser");

namespace {

std::mutex g_presenterMutex; // leaf
Project::ErrorPresenter g_presenter; // guarded by g_presenterMutex
Project::QuestionPresenter g_questionPresenter; // guarded by g_presenterMutex

QString visualStateLocalised(const char *text) { return QCoreApplication::translate("Project", text); }

using VisualRecord = std::vector<std::pair<GroupSegment::SegmentPtr, Project::VisualValues>>;

VisualRecord recordVisuals(const GroupSegment::SegmentList &segments)
{
    VisualRecord record;
    for (const auto &segment : segments) {
        if (segment)
            record.emplace_back(segment, Project::visualValuesOf(*segment));
    }
    return record;
}

void applyVisualValues(BasicSegment &segment, const Project::VisualValues &values)
{
    for (const auto &[key, value] : values) {
        const auto copy = value ? value->copy() : nullptr;
        if (key == kSegmentTranslation)
            segment.setTranslation(copy);
        else if (key == kSegmentScale)
            segment.setScale(copy);
        else if (key == kSegmentDraggerRotation)
            segment.setDraggerRotation(copy);
    }
}

// The vectors as key-path values, each a copy (the step owns its values).
QVariantMap visualValuesAsMap(const Project::VisualValues &values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(key, plat::variantFromObject(value ? value->copy() : nullptr));
    return map;
}

// A recording of the screen that shows a picture (a recording's sound
// alone is a screencast segment too, and has no size to lose).
std::shared_ptr<ScreencastSegment> sizedScreenRecording(const GroupSegment::SegmentPtr &segment)
{
    auto screen = std::dynamic_pointer_cast<ScreencastSegment>(segment);
    return screen && screen->hasScreenVideoTrack() ? screen : nullptr;
}

void queueSceneRedraw()
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRenderOSGScene));
}

} // namespace

void Project::setErrorPresenter(ErrorPresenter presenter)
{
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

void Project::presentError(const plat::ErrorPtr &error)
{
    ErrorPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (!presenter) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@", error ? error->description() : QString());
        return;
    }
    Serializer::dispatchOnMainIfRequired([presenter, error] { presenter(error); });
}

void Project::setQuestionPresenter(QuestionPresenter presenter)
{
    std::lock_guard lock(g_presenterMutex);
    g_questionPresenter = std::move(presenter);
}

void Project::askQuestion(const QString &title, const QString &message, const QStringList &buttons,
                          const QuestionAnswer &answer)
{
    QuestionPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_questionPresenter;
    }
    if (!presenter) {
        // Nobody can answer: take the last choice (the one that changes nothing).
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Unanswered question \"%@\": %@", title, message);
        if (answer && !buttons.isEmpty())
            answer(int(buttons.size()) - 1);
        return;
    }
    Serializer::dispatchOnMainIfRequired(
        [presenter, title, message, buttons, answer] { presenter(title, message, buttons, answer); });
}

void Project::autoFix()
{
    bool someHaveNoSize = false;
    iterateAllSegments([&](const SegmentPtr &segment) {
        const auto screen = sizedScreenRecording(segment);
        const auto size = screen ? screen->size() : nullptr;
        someHaveNoSize = screen && (!size || size->isEmpty());
        return !someHaveNoSize;
    });
    if (!someHaveNoSize)
        return;
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    askQuestion(visualStateLocalised("Would you like to auto correct?"),
                QCoreApplication::translate("Project",
                                            "There are some segment with zero sizes. This indicates a corrupted "
                                            "project. Should I set these to a default size?",
                                            "Auto fix message"),
                {visualStateLocalised("Yes - I've taken a backup"), visualStateLocalised("No")},
                [weakSelf](int button) {
                    if (button != 0)
                        return;
                    if (auto self = weakSelf.lock())
                        self->autoFixSetZeroToDefaultSize();
                });
}

void Project::autoFixSetZeroToDefaultSize()
{
    std::vector<std::shared_ptr<ScreencastAsset>> assets;
    iterateAllSegments([&](const SegmentPtr &segment) {
        const auto screen = sizedScreenRecording(segment);
        const auto size = screen ? screen->size() : nullptr;
        if (!screen || (size && !size->isEmpty()))
            return true;
        const auto event = screen->firstMetadataScreenEvent();
        const auto recordedCrop = event ? event->cropRect() : nullptr;
        if (!event || !recordedCrop || !recordedCrop->size()->isEmpty())
            return true;
        const auto crop = cropRect();
        const QRectF area = crop ? crop->rectInPoints() : QRectF();
        const double backing = recordedScreenBackingScale();
        const double recording = recordingScaleFactor();
        const bool retina = hasRetinaBackedMedia();
        event->setScreenFrame(area);
        event->setScreenRect(ZephroRect::rectWithPoints(area, backing, recording));
        event->setCropRect(ZephroRect::rectWithPoints(area, retina ? backing : 1.0, recording));
        event->setUseRetina(retina);
        // The empty size stored with the segment came from the damaged
        // record; the repaired record gives it its size again.
        screen->setObjectProperty(kSegmentSize, QVariant());
        if (const auto asset = screen->screencastAsset();
            asset && std::find(assets.begin(), assets.end(), asset) == assets.end())
            assets.push_back(asset);
        return true;
    });
    for (const auto &asset : assets) {
        plat::ErrorPtr error;
        if (!asset->saveScreencastMetadata(&error))
            presentError(error);
    }
}

Project::VisualValues Project::visualValuesOf(const BasicSegment &segment)
{
    VisualValues values;
    auto keep = [&values](const QString &key, const std::shared_ptr<QLXVector3> &vector) {
        values[key] = vector ? vector->copy() : nullptr;
    };
    keep(kSegmentTranslation, segment.translation());
    keep(kSegmentScale, segment.scale());
    keep(kSegmentDraggerRotation, segment.draggerRotation());
    return values;
}

namespace {

// Applies the edit to the segments as one undoable step: the undo gives back
// every segment's translation, scale and rotation and registers the redo,
// which runs the whole edit again (taking its own record).
void editWithVisualUndo(Project &project, const GroupSegment::SegmentList &segments, const QString &actionName,
                        const std::function<void()> &edit, const std::function<void(Project &)> &redo)
{
    const VisualRecord before = recordVisuals(segments);
    edit();
    if (auto manager = project.undoManager()) {
        std::weak_ptr<Project> weakProject = std::static_pointer_cast<Project>(project.shared_from_this());
        manager->registerUndo(&project, [weakProject, before, actionName, redo] {
            auto self = weakProject.lock();
            if (!self)
                return;
            for (const auto &[segment, values] : before)
                applyVisualValues(*segment, values);
            if (auto undo = self->undoManager()) {
                undo->registerUndo(self.get(), [weakProject, redo] {
                    if (auto again = weakProject.lock())
                        redo(*again);
                });
                undo->setActionName(actionName);
            }
            queueSceneRedraw();
        });
        manager->setActionName(actionName);
    }
    queueSceneRedraw();
}

} // namespace

void Project::performResetOnSegments(const SegmentList &segments, const QString &undoActionName,
                                     const SegmentBlock &block)
{
    editWithVisualUndo(
        *this, segments, undoActionName,
        [&] {
            for (const SegmentPtr &segment : segments) {
                if (segment && block)
                    block(segment);
            }
        },
        [segments, undoActionName, block](Project &project) {
            project.performResetOnSegments(segments, undoActionName, block);
        });
}

void Project::visitSegmentsAndDoStuff(const SegmentList &segments, const QString &undoActionName,
                                      const SegmentVisitor &visitor, const SegmentBlock &defaultVisitor)
{
    performResetOnSegments(segments, undoActionName, [visitor, defaultVisitor](const SegmentPtr &segment) {
        if (visitor && visitor(segment))
            return;
        if (defaultVisitor)
            defaultVisitor(segment);
    });
}

void Project::resetSegmentTranslation(const SegmentList &segments, const SegmentVisitor &visitor)
{
    visitSegmentsAndDoStuff(segments, visualStateLocalised("Reset translation"), visitor,
                            [](const SegmentPtr &s) { s->setTranslation(QLXVector3::zero()); });
}

void Project::resetSegmentScale(const SegmentList &segments, const SegmentVisitor &visitor)
{
    visitSegmentsAndDoStuff(segments, visualStateLocalised("Reset scale"), visitor,
                            [](const SegmentPtr &s) { s->setScale(QLXVector3::identity()); });
}

void Project::resetSegmentRotation(const SegmentList &segments, const SegmentVisitor &visitor)
{
    visitSegmentsAndDoStuff(segments, visualStateLocalised("Reset rotation"), visitor,
                            [](const SegmentPtr &s) { s->setDraggerRotation(QLXVector3::zero()); });
}

void Project::resetSegmentTranslationScaleAndRotation(const SegmentList &segments, const SegmentVisitor &visitor)
{
    visitSegmentsAndDoStuff(segments, visualStateLocalised("Reset all"), visitor, [](const SegmentPtr &s) {
        s->setTranslation(QLXVector3::zero());
        s->setScale(QLXVector3::identity());
        s->setDraggerRotation(QLXVector3::zero());
    });
}

void Project::fitSegmentsToCanvas(const SegmentList &segments)
{
    // The redo fits again, scaling included (not just the reset).
    editWithVisualUndo(
        *this, segments, visualStateLocalised("Fit to Canvas"),
        [&] {
            for (const SegmentPtr &segment : segments) {
                if (!segment)
                    continue;
                segment->setScale(QLXVector3::identity());
                segment->setTranslation(QLXVector3::zero());
            }
            plat::ErrorPtr error;
            if (!scaleSegmentsToMatchThisProjectCanvasSize(segments, &error))
                presentError(error);
        },
        [segments](Project &project) { project.fitSegmentsToCanvas(segments); });
}

GroupSegment::SegmentList Project::findAllSegmentsOutOfBounds()
{
    SegmentList outside;
    const auto crop = cropRect();
    if (!crop)
        return outside;
    const QRectF cropPoints = crop->rectInPoints();
    const QSizeF area = cropPoints.size();
    iterateAllSegments([&](const SegmentPtr &segment) {
        const auto scaled = segment->scaledSize();
        const QSizeF size = scaled ? scaled->sizeInPoints() : QSizeF();
        const auto t = segment->translation() ? segment->translation() : QLXVector3::zero();
        const QRectF drawn(t->x() + area.width() / 2 - size.width() / 2, t->z() + area.height() / 2 - size.height() / 2,
                           size.width(), size.height());
        if (!drawn.intersects(cropPoints))
            outside.push_back(segment);
        return true;
    });
    return outside;
}

void Project::resetPositionOfOutOfBoundsSegments(const SegmentVisitor &visitor)
{
    const SegmentList outside = findAllSegmentsOutOfBounds();
    if (!outside.empty())
        resetSegmentTranslation(outside, visitor);
}

void Project::moveSelectedObjectsLeft(int amount)
{
    translateSegments(selectedSegments(), QLXVector3(-amount, 0, 0), visualStateLocalised("Move Left"));
}

void Project::moveSelectedObjectsRight(int amount)
{
    translateSegments(selectedSegments(), QLXVector3(amount, 0, 0), visualStateLocalised("Move Right"));
}

void Project::moveSelectedObjectsUp(int amount)
{
    translateSegments(selectedSegments(), QLXVector3(0, 0, amount), visualStateLocalised("Move Up"));
}

void Project::moveSelectedObjectsDown(int amount)
{
    translateSegments(selectedSegments(), QLXVector3(0, 0, -amount), visualStateLocalised("Move Down"));
}

void Project::registerUndoForVisualStateOfSegment(const SegmentPtr &segment)
{
    if (!segment || segment->objectIsBeingCreated() || !segment->shouldRegisterUndoForVisualState())
        return;
    registerUndoForVisualStateOfSegment(segment, visualValuesOf(*segment));
}

void Project::registerUndoForVisualStateOfSegment(const SegmentPtr &segment, const VisualValues &values)
{
    registerUndoForVisualStateOfSegment(segment, visualValuesAsMap(values));
}

void Project::restoreImportantValuesOnSegmentWithUID(const QString &uid, const VisualValues &values)
{
    restoreImportantValuesOnSegmentWithUID(uid, visualValuesAsMap(values));
}

void Project::registerUndoForVisualStateOfSegment(const SegmentPtr &segment, const QVariantMap &values)
{
    auto manager = undoManager();
    if (!segment || !manager)
        return;
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    const QString uid = segment->uid();
    manager->registerUndo(this, [weakSelf, uid, values] {
        if (auto self = weakSelf.lock())
            self->restoreImportantValuesOnSegmentWithUID(uid, values);
    });
}

void Project::restoreImportantValuesOnSegmentWithUID(const QString &uid, const QVariantMap &values)
{
    const SegmentPtr segment = findSegmentWithUID(uid);
    if (!segment) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Unable to perform undo/redo for segment with UID %@: can't find segment in project", uid);
        return;
    }
    if (values.isEmpty())
        return;
    registerUndoForVisualStateOfSegment(segment, segment->importantValuesForKeys(values.keys()));
    segment->restoreImportantValues(values);
    if (values.contains(kSegmentTranslation))
        setTranslationWasModifedByUser({segment});
}

namespace {

void postOnMain(const QString &name, const GroupSegment::SegmentList &segments)
{
    Serializer::dispatchOnMainIfRequired([name, segments] {
        QVariantList objects;
        for (const auto &segment : segments)
            objects << plat::variantFromObject(segment);
        plat::NotificationCenter::defaultCenter().post(name, {}, {{QStringLiteral("segments"), objects}});
    });
}

} // namespace

void Project::setTranslationWasModifedByUser(const SegmentList &segments)
{
    postOnMain(QLXProjectTranslationChangedByUser, segments);
}

void Project::setScalingWasModifiedByUser(const SegmentList &segments)
{
    postOnMain(QLXProjectScalingChangedByUser, segments);
}

void Project::setRotationWasModifiedByUser(const SegmentList &segments)
{
    postOnMain(QLXProjectRotationChangedByUser, segments);
}

void Project::withUndoDisabled(const std::function<void()> &block)
{
    if (!block)
        return;
    const auto manager = undoManager();
    setUndoManager(nullptr);
    block();
    setUndoManager(manager);
}

void Project::dumpSegmentsToString(QString &text) const
{
    text += description() + QStringLiteral("\r\n") + longDescription();
}
