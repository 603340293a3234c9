// Freeze frame: the picture under the freeze time held for a while, the
// cut segments' sound fading around the still, as one undoable step.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <set>

GroupSegment::SegmentList GroupSegment::segmentsToFreezeFrame(const SegmentList &segments,
                                                              const plat::MediaTime &time) const
{
    SegmentList concerned;
    for (const SegmentPtr &segment : filterOutSegmentsThatAreNeverCutOrSplit(segments)) {
        const plat::MediaTimeRange target = segment->targetTimeRange();
        if (target.containsTime(time)) {
            concerned.push_back(segment);
            continue;
        }
        if (target.end() == time) {
            const SegmentPtr next = segmentToTheRightOfTime(time, {segment->zOrder()});
            if (!next || next->targetTimeRange().start() != time)
                concerned.push_back(segment);
        }
    }
    return concerned;
}

GroupSegment::SegmentList GroupSegment::workOutWhichSegmentsToSplit(const SegmentList &segments,
                                                                    const plat::MediaTime &playhead) const
{
    if (filterOutSegmentsThatAreNeverCutOrSplit(segments).empty())
        return {};
    return filterOutLockedSegments(segmentsToFreezeFrame(segments, playhead));
}

namespace {

// Pictures and movies with video give a still; other kinds (sound) are cut
// and moved with the rest, without one.
bool givesStill(const GroupSegment::SegmentPtr &source)
{
    if (std::dynamic_pointer_cast<PictureSegment>(source))
        return true;
    const auto media = std::dynamic_pointer_cast<AudioVisualSegment>(source);
    return media && media->containsVideo();
}

} // namespace

GroupSegment::SegmentPtr GroupSegment::createFrozenSegmentFor(const SegmentPtr &source,
                                                              const plat::MediaTimeRange &freezeRange,
                                                              bool sourceSegmentWasMovedRight, plat::ErrorPtr *error)
{
    const plat::MediaTime imageTime = sourceSegmentWasMovedRight ? freezeRange.start() + freezeRange.duration()
                                                                 : freezeRange.start();
    SegmentPtr frozen;
    if (auto picture = std::dynamic_pointer_cast<PictureSegment>(source)) {
        frozen = PictureSegment::pictureSegmentFromPictureAsset(picture->asset(), freezeRange, error);
    } else if (auto media = std::dynamic_pointer_cast<AudioVisualSegment>(source); media && media->containsVideo()) {
        // The picture is kept through the asset manager of the movie segment's group.
        frozen = PictureSegment::pictureSegmentFromAudioVisualSegment(*media, imageTime, freezeRange, error);
    }
    if (!frozen || !frozen->copySegmentPropertiesForFreezeFrameFrom(source.get(), freezeRange, error))
        return nullptr;
    return frozen;
}

std::optional<GroupSegment::SegmentList> GroupSegment::freezeFrameAcross(const SegmentList &given,
                                                                         const plat::MediaTimeRange &freezeRange,
                                                                         bool registerUndo, plat::ErrorPtr *error)
{
    std::shared_ptr<GroupSegment> root = project();
    if (!root)
        root = sharedGroup();
    const bool wholeGroup = given.empty();
    const SegmentList chosen = wholeGroup ? segments() : given;
    const plat::MediaTime start = freezeRange.start();
    const plat::MediaTime duration = freezeRange.duration();
    SegmentList cut = workOutWhichSegmentsToSplit(chosen, start);
    SegmentList extend;
    for (const SegmentPtr &segment : cut) {
        if (segment->isExtendedInFreezeFrame())
            extend.push_back(segment);
    }
    std::erase_if(cut, [](const SegmentPtr &s) { return s->isExtendedInFreezeFrame() || s->locked(); });
    std::erase_if(extend, [](const SegmentPtr &s) { return s->locked(); });
    // The stills are taken from the cut segments' media: when one cannot be
    // had (a movie gone offline), nothing changes.
    if (const auto assets = assetManagerWithNoExceptions()) {
        std::vector<AssetUser *> users;
        for (const SegmentPtr &segment : cut) {
            if (auto *user = dynamic_cast<AssetUser *>(segment.get()))
                users.push_back(user);
        }
        if (!users.empty() && !assets->resolveAssetsForSegments(users, false, error))
            return std::nullopt;
    }

    const UndoSnapshot before = root->prepareUndoState();
    const auto manager = registerUndo ? undoManager() : nullptr;
    // The step's undo is registered under a target of its own, so that a
    // freeze that fails can take it back.
    const auto stepTarget = std::make_shared<const char>('\0');
    if (manager) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(stepTarget.get(), [weakSelf, before, given, freezeRange, stepTarget] {
            if (auto self = weakSelf.lock())
                self->undoCreationOfFreezeFrame(before, given, freezeRange);
        });
        manager->beginUndoGrouping();
    }
    struct CloseGroup
    {
        std::shared_ptr<plat::UndoManager> manager;
        ~CloseGroup()
        {
            if (manager) {
                manager->setActionName(QCoreApplication::translate("GroupSegment", "Freeze Frame"));
                manager->endUndoGrouping();
            }
        }
    } closeGroup {manager};
    // A failure once the group has changed puts it back as it was, and
    // leaves no undo step: neither the step's undo nor what the changes
    // undone registered meanwhile.
    const auto putBack = [&] {
        root->performUndoUsingPreviousState(before);
        if (manager) {
            manager->removeActionsOfInnermostOpenGroup();
            manager->removeAllActionsWithTarget(stepTarget.get());
        }
        return std::nullopt;
    };

    std::set<int> tracks;
    for (const SegmentPtr &segment : cut)
        tracks.insert(segment->zOrder());

    const auto rights = splitSegments(cut, start, plat::MediaTime::zero(),
                                      QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial), false, error);
    if (!rights)
        return putBack();

    SegmentList shifted;
    for (const SegmentPtr &segment : segments()) {
        if (segment->targetTimeRange().start() >= start && (wholeGroup || tracks.count(segment->zOrder())))
            shifted.push_back(segment);
    }
    std::stable_sort(shifted.begin(), shifted.end(), [](const SegmentPtr &a, const SegmentPtr &b) {
        return a->targetTimeRange().start() > b->targetTimeRange().start();
    });
    for (const SegmentPtr &segment : shifted) {
        plat::ErrorPtr moveError;
        if (!segment->moveTargetOffsetBy(duration, true, &moveError))
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagError, kQLXLogAsync,
                         "Couldn't shift %@ to the right by %@. Error: %@", segment->description(),
                         duration.description(), moveError ? moveError->description() : QString());
    }
    for (const SegmentPtr &segment : extend) {
        plat::ErrorPtr extendError;
        if (!segment->setTargetDuration(segment->duration() + duration, &extendError)) {
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagError, kQLXLogAsync,
                         "Couldn't extend %@ by %@. Error: %@", segment->description(), duration.description(),
                         extendError ? extendError->description() : QString());
            continue;
        }
        if (auto out = segment->outTransition()) {
            const plat::MediaTimeRange range = out->targetTimeRange();
            if (!out->setTargetTimeRange(plat::MediaTimeRange(range.start() + duration, range.duration()),
                                         &extendError))
                QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagError, kQLXLogAsync,
                             "Couldn't move out transition %@ by %@. Error: %@", out->description(),
                             duration.description(), extendError ? extendError->description() : QString());
        }
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(
        kRedrawSegmentsMoved, true, QStringLiteral("freezeFrameAcross"), __FILE__, __LINE__));

    SegmentList frozenSegments;
    for (const SegmentPtr &source : cut) {
        const bool movedRight = std::find(shifted.begin(), shifted.end(), source) != shifted.end();
        plat::ErrorPtr frozenError;
        if (!givesStill(source)) {
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
                   "Tried to freeze %@ over %@, but didn't get a segment back. Error: %@", source->description(),
                   freezeRange.description(), QStringLiteral("it has no picture"));
            continue;
        }
        const SegmentPtr frozen = createFrozenSegmentFor(source, freezeRange, movedRight, &frozenError);
        if (!frozen) {
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
                   "Tried to freeze %@ over %@, but didn't get a segment back. Error: %@", source->description(),
                   freezeRange.description(), frozenError ? frozenError->description() : QString());
            if (error)
                *error = frozenError ? frozenError
                                     : plat::Error::make(v3AppErrorDomain, 0,
                                                         QStringLiteral("The picture to hold could not be made"));
            return putBack();
        }
        frozen->setZOrderWithoutNotification(source->zOrder());
        frozenSegments.push_back(frozen);
        if (!addSegment(frozen, error))
            return putBack();
        if (frozen->zOrder() == source->zOrder())
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Successfully inserted %@ as a freeze for %@, at zOrder: %d",
                   frozen->description(), source->description(), frozen->zOrder());
        else
            QLXLog(
                kQLXLogFlagError, kQLXLogAsync,
                "The frozen segment %@ for %@, has a different zOrder (%d) than expected. It should have been placed "
                "at %d.",
                frozen->description(), source->description(), frozen->zOrder(), source->zOrder());
        createTransition(0, {source}, {frozen});
        createTransition(0, {frozen}, *rights);
    }
    if (!frozenSegments.empty()) {
        root->unselectAllSegments();
        selectSegments(frozenSegments);
    }
    return frozenSegments;
}

void GroupSegment::undoCreationOfFreezeFrame(const UndoSnapshot &state, const SegmentList &segments,
                                             const plat::MediaTimeRange &freezeRange)
{
    std::shared_ptr<GroupSegment> root = project();
    if (!root)
        root = sharedGroup();
    if (!root->performUndoUsingPreviousState(state)) {
        abandonRunningUndoStep();
        return;
    }
    if (auto manager = undoManager()) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, segments, freezeRange] {
            if (auto self = weakSelf.lock())
                self->redoFreezeFrameOn(segments, freezeRange);
        });
    }
}

void GroupSegment::redoFreezeFrameOn(const SegmentList &segments, const plat::MediaTimeRange &freezeRange)
{
    plat::ErrorPtr error;
    if (freezeFrameAcross(segments, freezeRange, true, &error))
        return;
    // The group is as it was: the step goes back whole to the redo stack,
    // and nothing of it stays on the undo stack.
    abandonRunningUndoStep();
    Project::presentError(error);
}
