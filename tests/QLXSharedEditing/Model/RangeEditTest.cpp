// Splits, cuts and ripples undone and redone as commands, on a project of
// movie, sound and plain segments whose ranges are observed, and on one of
// screen recordings joined by transitions: the project's archive after an
// undo is byte for byte the one before the edit, after a redo the one after
// it; with a movie offline the undo changes nothing and keeps its step.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

using namespace assetfixtures;

namespace {

struct RangeEditProject
{
    ProjectFolder folder;
    AssetPtr movie;
    AssetPtr sound;
    // The media of the segments on track 0 (the movie, or the screen
    // recording).
    AssetPtr pictures;
    ProjectPtr project = Project::project();
    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::vector<plat::ObservationToken> tokens;
    // The last range each observed segment announced, by uid.
    std::shared_ptr<std::map<QString, plat::MediaTimeRange>> heard =
        std::make_shared<std::map<QString, plat::MediaTimeRange>>();

    RangeEditProject()
    {
        movie = folder.manager->loadAndWaitForAsset(makeRecording(folder.inAssets("clip.mov")));
        sound = folder.manager->loadAndWaitForAsset(makeSound(folder.inAssets("voice.m4a")));
        project->setAssetManager(folder.manager);
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
    }

    // Movies end to end on track 0 (the second plays from half a second
    // in), a sound and a plain segment under them; every range observed.
    // With `screen`, the pieces on track 0 are screen recordings with a
    // transition between each two, a fade-in on the first and a fade-out on
    // the last, and the sound fades in.
    bool populate(bool screen = false)
    {
        if (!movie || !sound)
            return false;
        auto place = [&](const std::shared_ptr<BasicSegment> &segment, int track) {
            if (!segment)
                return false;
            segment->setZOrderWithoutNotification(track);
            return project->addSegment(segment);
        };
        pictures = movie;
        if (screen) {
            const auto plain = folder.manager->loadAndWaitForAsset(makeRecording(folder.inAssets("screen.mov")));
            if (!plain)
                return false;
            pictures = folder.manager->convertAssetIntoScreencastAsset(plain, std::make_shared<MetadataRecorder>());
            if (!pictures)
                return false;
        }
        auto picture = [&](const plat::MediaTimeRange &source, const plat::MediaTimeRange &target) {
            if (!screen)
                return std::static_pointer_cast<BasicSegment>(
                    AssetSegment::segmentWithAsset<AudioVisualSegment>(pictures, source, target));
            std::shared_ptr<BasicSegment> recording = MultipleTrackSegment::segmentWithAsset(pictures, source, target);
            return std::dynamic_pointer_cast<ScreencastSegment>(recording) ? recording : nullptr;
        };
        const std::vector<std::shared_ptr<BasicSegment>> row {picture(seconds(0, 1), seconds(0, 1)),
                                                              picture(seconds(0.5, 1), seconds(1, 1)),
                                                              // A transition into it needs media before its start.
                                                              picture(seconds(screen ? 0.5 : 0, 1), seconds(2, 1))};
        const auto voice = AssetSegment::segmentWithAsset<AudioVisualSegment>(sound, seconds(0, 1), seconds(0, 1));
        for (const auto &segment : row) {
            if (!place(segment, 0))
                return false;
        }
        if (!place(voice, 1) || !place(BasicSegment::segmentWithTimeRange(seconds(0.2, 0.4)), 2))
            return false;
        if (screen) {
            const plat::MediaTime quarter = plat::MediaTime::make(1, 4);
            if (!project->addTransitionFromSegment(nullptr, row[0], quarter, true, false)
                || !project->addTransitionFromSegment(row[0], row[1], quarter, true, false)
                || !project->addTransitionFromSegment(row[1], row[2], quarter, true, false)
                || !project->addTransitionFromSegment(row[2], nullptr, quarter, true, false)
                || !project->addTransitionFromSegment(nullptr, voice, quarter, true, false))
                return false;
        }
        for (const auto &segment : project->segments())
            observe(segment);
        return true;
    }

    void observe(const std::shared_ptr<BasicSegment> &segment)
    {
        std::weak_ptr<BasicSegment> weak = segment;
        tokens.push_back(segment->observe(kSegmentTargetTimeRange, plat::ObservingOption::New,
                                          [weak, heard = heard](const plat::KeyValueChange &) {
                                              if (auto observed = weak.lock())
                                                  (*heard)[observed->uid()] = observed->targetTimeRange();
                                          }));
    }

    QByteArray archive() const { return plat::KeyedArchiver::archivedDataWithRootObject(project); }
    // Each member's uid, track and both ranges, in member order.
    std::vector<std::string> layout() const
    {
        std::vector<std::string> places;
        for (const auto &member : project->segments())
            places.push_back(QStringLiteral("%1 %2 %3 %4")
                                 .arg(member->uid())
                                 .arg(member->zOrder())
                                 .arg(member->targetTimeRange().description(), member->sourceTimeRange().description())
                                 .toStdString());
        return places;
    }
};

// The editor's cut: recorded as a command, its undo registered.
void cutAsTheEditorDoes(const ProjectPtr &project, const plat::MediaTimeRange &range, bool ripple)
{
    auto record = std::make_shared<RangeEdit>();
    const auto undo = project->undoManager();
    undo->beginUndoGrouping();
    ASSERT_TRUE(project->canCutWithoutSnapshot(range));
    ASSERT_TRUE(project->cutWithRange(range, ripple, nullptr, {}, {}, record));
    std::weak_ptr<Project> weak = project;
    std::shared_ptr<const RangeEdit> command = record;
    undo->registerUndo(project.get(), [weak, command] {
        if (auto self = weak.lock())
            self->undoRangeEdit(command);
    });
    undo->endUndoGrouping();
}

struct RangeEditCase
{
    const char *name;
    std::function<void(const ProjectPtr &)> edit;
};

// The two projects every case runs on.
struct RangeEditLayout
{
    const char *name;
    bool screen;
};
const RangeEditLayout kLayouts[] = {{"movies", false}, {"screen recordings with transitions", true}};

// The transitions of the project: which members each joins, by uid.
std::vector<std::string> transitionBindings(const ProjectPtr &project)
{
    std::vector<std::string> bindings;
    for (const auto &member : project->segments()) {
        if (const auto transition = std::dynamic_pointer_cast<TransitionSegment>(member)) {
            const auto from = transition->fromSegment();
            const auto to = transition->toSegment();
            bindings.push_back(QStringLiteral("%1 %2>%3 %4")
                                   .arg(transition->uid(), from ? from->uid() : QStringLiteral("-"),
                                        to ? to->uid() : QStringLiteral("-"),
                                        transition->targetTimeRange().description())
                                   .toStdString());
            // Each end names the transition back.
            EXPECT_TRUE(!from || from->outTransition() == transition) << transition->uid().toStdString();
            EXPECT_TRUE(!to || to->inTransition() == transition) << transition->uid().toStdString();
        }
    }
    return bindings;
}

const std::vector<RangeEditCase> &rangeEditCases()
{
    static const std::vector<RangeEditCase> cases {
        {"split at a time inside every segment",
         [](const ProjectPtr &project) {
             project->undoManager()->beginUndoGrouping();
             ASSERT_TRUE(project->splitAllAtTime(plat::MediaTime::make(1, 2), plat::MediaTime::zero(),
                                                 QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut)));
             project->undoManager()->endUndoGrouping();
         }},
        {"split with spacing", // the pieces after the time move later
         [](const ProjectPtr &project) {
             project->undoManager()->beginUndoGrouping();
             ASSERT_TRUE(project->splitAllAtTime(plat::MediaTime::make(1, 1), plat::MediaTime::make(1, 4),
                                                 QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut)));
             project->undoManager()->endUndoGrouping();
         }},
        {"cut with ripple delete", // splits at both ends, removes a whole plain segment, moves the rest
         [](const ProjectPtr &project) { cutAsTheEditorDoes(project, seconds(0.1, 1.4), true); }},
        {"cut without ripple", [](const ProjectPtr &project) { cutAsTheEditorDoes(project, seconds(0.25, 1), false); }},
    };
    return cases;
}

} // namespace

// A command keeps a member's ranges from before its first change however
// often the edit notes it, lists each added and removed segment once, and a
// segment the edit both added and removed in neither list.
TEST(RangeEditTest, EachMemberIsNotedOnceWithItsRangesFromBeforeItsFirstChange)
{
    const auto range = [](int start, int duration) {
        return plat::MediaTimeRange(plat::MediaTime::make(start, 1), plat::MediaTime::make(duration, 1));
    };
    auto moved = BasicSegment::segmentWithTimeRange(range(0, 2));
    auto other = BasicSegment::segmentWithTimeRange(range(4, 2));
    auto removed = BasicSegment::segmentWithTimeRange(range(8, 2));
    auto added = BasicSegment::segmentWithTimeRange(range(10, 2));
    auto passing = BasicSegment::segmentWithTimeRange(range(12, 2));

    RangeEdit edit;
    edit.reserveRangeChanges(2);
    for (const auto &[segment, next] : {std::pair {moved, range(1, 2)},
                                        {moved, range(3, 1)},
                                        {other, range(5, 2)},
                                        {moved, range(6, 1)},
                                        {other, range(7, 2)}}) {
        edit.noteRangeChange(*segment);
        ASSERT_TRUE(segment->setTargetTimeRange(next));
    }
    edit.noteAdded(added);
    edit.noteAdded(added);
    edit.noteAdded(passing);
    edit.noteRangeChange(*passing); // leaves whole: no range to note
    edit.noteRemoved(passing, 3, false);
    edit.noteRemoved(removed, 2, true);
    edit.noteRemoved(removed, 2, true);

    ASSERT_EQ(edit.oldRanges().size(), 2u);
    EXPECT_EQ(edit.oldRanges()[0].uid, moved->uid());
    EXPECT_EQ(edit.oldRanges()[0].target, range(0, 2));
    EXPECT_EQ(edit.oldRanges()[1].uid, other->uid());
    EXPECT_EQ(edit.oldRanges()[1].target, range(4, 2));
    EXPECT_EQ(edit.added(), RangeEdit::SegmentList {added});
    ASSERT_EQ(edit.removed().size(), 1u);
    EXPECT_EQ(edit.removed()[0].segment, removed);
    EXPECT_EQ(edit.removed()[0].position, 2u);
    EXPECT_TRUE(edit.removed()[0].selected);
}

TEST(RangeEditTest, UndoAndRedoGiveTheArchiveBeforeAndAfterAndObserversHearIt)
{
    for (const RangeEditLayout &layout : kLayouts) {
        for (const RangeEditCase &c : rangeEditCases()) {
            SCOPED_TRACE(std::string(layout.name) + ": " + c.name);
            RangeEditProject f;
            ASSERT_TRUE(f.populate(layout.screen));
            // Every edit here is one a command undoes (transitions are never
            // split themselves: the split remakes them).
            RangeEdit::SegmentList splittable;
            for (const auto &member : f.project->segments()) {
                if (!member->isNeverCutOrSplit())
                    splittable.push_back(member);
            }
            ASSERT_EQ(splittable.size(), 5u);
            ASSERT_TRUE(RangeEdit::canSplitWithoutSnapshot(splittable));
            const QByteArray before = f.archive();
            const auto bindingsBefore = transitionBindings(f.project);
            EXPECT_EQ(bindingsBefore.size(), layout.screen ? 5u : 0u);
            const std::size_t membersBefore = f.project->numSegments();
            c.edit(f.project);
            const QByteArray after = f.archive();
            const auto bindingsAfter = transitionBindings(f.project);
            ASSERT_NE(after, before);
            ASSERT_TRUE(f.undo->canUndo());

            f.heard->clear();
            f.undo->undo();
            EXPECT_EQ(f.archive(), before);
            EXPECT_EQ(transitionBindings(f.project), bindingsBefore);
            EXPECT_EQ(f.project->numSegments(), membersBefore);
            // Every segment whose range came back told its observers the range
            // it has now.
            EXPECT_FALSE(f.heard->empty());
            for (const auto &[uid, range] : *f.heard) {
                if (const auto member = f.project->findSegmentWithUID(uid)) {
                    EXPECT_EQ(member->targetTimeRange(), range) << uid.toStdString();
                }
            }

            ASSERT_TRUE(f.undo->canRedo());
            f.undo->redo();
            EXPECT_EQ(f.archive(), after);
            EXPECT_EQ(transitionBindings(f.project), bindingsAfter);
            f.undo->undo();
            EXPECT_EQ(f.archive(), before);
            f.undo->redo();
            EXPECT_EQ(f.archive(), after);
        }
    }
}

namespace {

// A project of many members, one second each, end to end on four tracks:
// movies (three transitions between them after the first minute), sounds,
// plain segments, and plain segments of which one inside the cut below and
// one after it are locked. With `observeAll` every member's range is
// observed, else every third member's: a ripple then stores the ranges of
// the others itself, between members that change as ever.
constexpr int kLargeRows = 300;

bool populateLarge(RangeEditProject &f, bool observeAll, std::set<QString> *observed = nullptr)
{
    if (!f.movie || !f.sound)
        return false;
    std::vector<std::shared_ptr<BasicSegment>> movies;
    for (int row = 0; row < kLargeRows; ++row) {
        // A movie a transition leads into has media before its start.
        const bool joined = row == 101 || row == 131 || row == 171;
        const std::shared_ptr<BasicSegment> members[] = {
            AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie, seconds(joined ? 0.5 : 0, 1), seconds(row, 1)),
            AssetSegment::segmentWithAsset<AudioVisualSegment>(f.sound, seconds(0, 1), seconds(row, 1)),
            BasicSegment::segmentWithTimeRange(seconds(row, 1)), BasicSegment::segmentWithTimeRange(seconds(row, 1))};
        for (int track = 0; track < 4; ++track) {
            const auto &member = members[track];
            if (!member)
                return false;
            member->setZOrderWithoutNotification(track);
            if (track == 3 && (row == 52 || row == 200))
                member->setLocked(true);
            if (!f.project->addSegment(member))
                return false;
        }
        movies.push_back(members[0]);
    }
    const plat::MediaTime quarter = plat::MediaTime::make(1, 4);
    for (const int row : {100, 130, 170}) {
        if (!f.project->addTransitionFromSegment(movies[row], movies[row + 1], quarter, true, false))
            return false;
    }
    const auto members = f.project->segments();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (observeAll || i % 3 == 0) {
            f.observe(members[i]);
            if (observed)
                observed->insert(members[i]->uid());
        }
    }
    return true;
}

// Each member's kind, track and ranges in member order (no uid: it tells
// two projects built alike apart).
std::vector<std::string> placesWithoutUids(const ProjectPtr &project)
{
    std::vector<std::string> places;
    for (const auto &member : project->segments()) {
        const BasicSegment &object = *member;
        places.push_back(QStringLiteral("%1 %2 %3 %4")
                             .arg(QLatin1String(typeid(object).name()))
                             .arg(member->zOrder())
                             .arg(member->targetTimeRange().description(), member->sourceTimeRange().description())
                             .toStdString());
    }
    return places;
}

std::map<QString, plat::MediaTimeRange> rangesByUid(const ProjectPtr &project)
{
    std::map<QString, plat::MediaTimeRange> ranges;
    for (const auto &member : project->segments())
        ranges[member->uid()] = member->targetTimeRange();
    return ranges;
}

} // namespace

// The editor's cut with ripple delete on a large project, then its undo and
// redo twice: each gives the project's archive from before or after the cut
// byte for byte; every observed member whose range changed told its
// observers its new range; and the project ends each step as a twin does
// whose every member is observed (so changes member by member).
TEST(RangeEditTest, ACutWithRippleOnALargeProjectUndoesAndRedoesToItsArchives)
{
    RangeEditProject f;
    RangeEditProject twin;
    std::set<QString> observed;
    ASSERT_TRUE(populateLarge(f, false, &observed));
    ASSERT_TRUE(populateLarge(twin, true));
    ASSERT_EQ(placesWithoutUids(f.project), placesWithoutUids(twin.project));
    const QByteArray before = f.archive();

    // Splits movies, sounds and plain segments at both ends, removes whole
    // ones, keeps a locked one and moves every later member.
    const plat::MediaTimeRange cut = seconds(40.5, 20);
    struct Step
    {
        const char *name;
        std::function<void(RangeEditProject &)> apply;
    };
    const Step steps[] = {
        {"cut", [&](RangeEditProject &p) { cutAsTheEditorDoes(p.project, cut, true); }},
        {"undo", [](RangeEditProject &p) { p.undo->undo(); }},
        {"redo", [](RangeEditProject &p) { p.undo->redo(); }},
        {"undo again", [](RangeEditProject &p) { p.undo->undo(); }},
        {"redo again", [](RangeEditProject &p) { p.undo->redo(); }},
    };
    QByteArray after;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const auto rangesBefore = rangesByUid(f.project);
        f.heard->clear();
        step.apply(f);
        step.apply(twin);
        if (HasFatalFailure())
            return;
        const QByteArray archive = f.archive();
        if (after.isEmpty())
            after = archive;
        EXPECT_EQ(archive, std::string(step.name).starts_with("undo") ? before : after);
        EXPECT_EQ(placesWithoutUids(f.project), placesWithoutUids(twin.project));
        // The cut moves (or brings back) hundreds of members, observed ones
        // among them; each of those was told its final range.
        std::size_t movedAndObserved = 0;
        for (const auto &member : f.project->segments()) {
            const auto old = rangesBefore.find(member->uid());
            if (old == rangesBefore.end() || old->second == member->targetTimeRange() || !observed.count(member->uid()))
                continue;
            ++movedAndObserved;
            const auto told = f.heard->find(member->uid());
            ASSERT_NE(told, f.heard->end()) << member->uid().toStdString();
            EXPECT_EQ(told->second, member->targetTimeRange()) << member->uid().toStdString();
        }
        EXPECT_GT(movedAndObserved, 200u);
    }
    EXPECT_NE(after, before);
}

// A screen recording showing key presses keeps the snapshot: its caption
// names it by uid, which a split's right piece copies.
TEST(RangeEditTest, AScreenRecordingWithACaptionIsNoCommand)
{
    RangeEditProject f;
    ASSERT_TRUE(f.populate(true));
    std::shared_ptr<ScreencastSegment> screen;
    for (const auto &member : f.project->segments()) {
        if (!screen)
            screen = std::dynamic_pointer_cast<ScreencastSegment>(member);
    }
    ASSERT_TRUE(screen);
    ASSERT_TRUE(RangeEdit::canSplitWithoutSnapshot({screen}));
    ASSERT_TRUE(f.project->canCutWithoutSnapshot(screen->targetTimeRange()));
    screen->setKeypressUID(QStringLiteral("caption"));
    EXPECT_FALSE(RangeEdit::canSplitWithoutSnapshot({screen}));
    EXPECT_FALSE(f.project->canCutWithoutSnapshot(screen->targetTimeRange()));
}

TEST(RangeEditTest, AnUndoWithAMovieOfflineChangesNothingAndKeepsItsStep)
{
    for (const RangeEditLayout &layout : kLayouts) {
        for (const RangeEditCase &c : rangeEditCases()) {
            SCOPED_TRACE(std::string(layout.name) + ": " + c.name);
            RangeEditProject f;
            ASSERT_TRUE(f.populate(layout.screen));
            std::vector<plat::ErrorPtr> presented;
            Project::setErrorPresenter([&](const plat::ErrorPtr &error) { presented.push_back(error); });
            const auto before = f.layout();
            c.edit(f.project);
            const auto after = f.layout();
            ASSERT_NE(after, before);

            const QString moviePath = f.pictures->URL();
            ASSERT_TRUE(QFile::rename(moviePath, moviePath + QStringLiteral(".away")));
            f.folder.manager->unloadAssetAndExpireFromCache(moviePath);
            // Taking the movie away changes the archive (its asset is expired):
            // the failed undo changes nothing more.
            const QByteArray offline = f.archive();
            f.undo->undo();
            EXPECT_EQ(f.archive(), offline);
            EXPECT_TRUE(f.undo->canUndo());
            EXPECT_FALSE(f.undo->canRedo());
            EXPECT_FALSE(presented.empty());

            ASSERT_TRUE(QFile::rename(moviePath + QStringLiteral(".away"), moviePath));
            f.undo->undo();
            EXPECT_EQ(f.layout(), before);
            EXPECT_TRUE(f.undo->canRedo());
            Project::setErrorPresenter({});
        }
    }
}

// A command whose segments are gone (another edit replaced the project's
// members) changes nothing and says so.
TEST(RangeEditTest, ACommandThatNoLongerFitsTheProjectChangesNothing)
{
    RangeEditProject f;
    ASSERT_TRUE(f.populate());
    auto record = std::make_shared<RangeEdit>();
    ASSERT_TRUE(f.project->cutWithRange(seconds(0.1, 1.4), true, nullptr, {}, {}, record));
    ASSERT_FALSE(record->added().empty());
    ASSERT_FALSE(record->removed().empty());
    const QByteArray cut = f.archive();
    f.project->removeSegment(f.project->findSegmentWithUID(record->added().front()->uid()));
    const QByteArray changed = f.archive();
    plat::ErrorPtr error;
    EXPECT_FALSE(f.project->applyRangeEdit(*record, nullptr, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(f.archive(), changed);
    EXPECT_NE(changed, cut);
}

namespace {

class RangeEditRedrawFlags : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
    std::atomic<RedrawFlags> flags {0};
};

} // namespace

// A ripple moves every member in one mass edit: the audio tracks are marked
// for a redraw when a member with sound moved (once, when the edit ends),
// and not when only silent members moved.
TEST(RangeEditTest, ARippleMarksTheAudioTracksOnlyWhenSoundMoved)
{
    const auto clock = std::make_shared<ManualRedrawScheduler>();
    const RedrawQueuePtr queue = RedrawQueue::defaultRedrawQueue();
    const auto scheduler = queue->scheduler();
    queue->setScheduler(clock);
    const auto observer = std::make_shared<RangeEditRedrawFlags>();
    queue->registerObserver(observer, kRedrawAll, 1);
    for (const bool withSound : {false, true}) {
        SCOPED_TRACE(withSound ? "sound" : "silent");
        RangeEditProject f;
        ASSERT_TRUE(f.sound);
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<BasicSegment> segment = withSound ? std::static_pointer_cast<BasicSegment>(
                                                        AssetSegment::segmentWithAsset<AudioVisualSegment>(
                                                            f.sound, seconds(0, 0.5), seconds(i, 0.5)))
                                                              : BasicSegment::segmentWithTimeRange(seconds(i, 0.5));
            ASSERT_TRUE(f.project->addSegment(segment));
        }
        clock->fireAll();
        observer->flags = 0;
        ASSERT_TRUE(f.project->moveOffsetOfAllSegmentsInGroupBy(plat::MediaTime::make(1, 2), true));
        EXPECT_EQ(f.project->segments().back()->targetTimeRange(), seconds(2.5, 0.5));
        clock->fireAll();
        EXPECT_EQ((observer->flags & kRedrawAudioTracksModified) != 0, withSound);
    }
    queue->deregisterObserver(observer.get());
    queue->setScheduler(scheduler);
}

namespace {

// The keys of a segment the scene and the timeline follow, each with what
// its observers are told.
const QStringList &followedKeys()
{
    static const QStringList keys {kSegmentTargetTimeRange,
                                   kSegmentSnappedTargetTimeRange,
                                   kSegmentOpacityEffect,
                                   QStringLiteral("durationInSeconds"),
                                   kSegmentZOrder,
                                   kSegmentSelected,
                                   kEffectsKey};
    return keys;
}

// Everything the observers of the members' followed keys were told, by
// segment and key; segments the group adds are observed as it announces
// them, as a view observes them.
class EditListener : public GroupSegmentNotification
{
public:
    struct Heard
    {
        QVariant oldValue;
        QVariant newValue;
    };
    using Key = std::pair<BasicSegment *, QString>;

    void observe(const std::shared_ptr<BasicSegment> &segment)
    {
        for (const QString &key : followedKeys()) {
            m_tokens.push_back(segment->observe(key, plat::ObservingOption::Old | plat::ObservingOption::New,
                                                [this, raw = segment.get(), key](const plat::KeyValueChange &change) {
                                                    heard[{raw, key}].push_back({change.oldValue, change.newValue});
                                                }));
        }
    }
    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &,
                                 const RedrawReasonPtr &) override
    {
        for (const auto &segment : segments)
            observe(segment);
    }
    void mediaGroupSegmentsRemoved(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                   const RedrawReasonPtr &) override
    {}
    void mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                         const RedrawReasonPtr &) override
    {}

    std::map<Key, std::vector<Heard>> heard;

private:
    std::vector<plat::ObservationToken> m_tokens;
};

} // namespace

// A cut with ripple delete, and its undo, tell each observer of a segment
// whose range changed once: the range, the snapped range, the opacity
// effect and the duration that follow it, each with the value from before
// the edit and the segment's value after it; nothing else, and nothing for
// the segments that kept their place.
TEST(RangeEditTest, ObserversOfACutWithRippleHearEachChangedRangeOnceWithItsFinalValue)
{
    RangeEditProject f;
    ASSERT_TRUE(f.populate());
    // A movie and a sound further on, which the ripple only moves.
    const auto later = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie, seconds(0, 1), seconds(5, 1));
    const auto laterSound = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.sound, seconds(0, 1), seconds(5, 1));
    laterSound->setZOrderWithoutNotification(1);
    ASSERT_TRUE(f.project->addSegment(later));
    ASSERT_TRUE(f.project->addSegment(laterSound));
    const auto listener = std::make_shared<EditListener>();
    for (const auto &member : f.project->segments())
        listener->observe(member);
    f.project->addMediaGroupObserver(listener);

    std::map<BasicSegment *, plat::MediaTimeRange> rangesBefore;
    for (const auto &member : f.project->segments())
        rangesBefore[member.get()] = member->targetTimeRange();
    // Members and the pieces they are cut into stay alive for the checks.
    std::vector<std::shared_ptr<BasicSegment>> alive = f.project->segments();
    const auto keepAlive = [&] {
        for (const auto &member : f.project->segments()) {
            if (std::find(alive.begin(), alive.end(), member) == alive.end())
                alive.push_back(member);
        }
    };

    struct Step
    {
        const char *name;
        std::function<void()> run;
        std::size_t changed; // segments whose range it changes
    };
    // The cut shortens the first movie and the sound under it, cuts the
    // second movie short before it leaves and moves the movie after the
    // range and the two later segments; the undo puts back all six; the
    // redo changes them again but the second movie, which now leaves as it
    // is.
    const Step steps[] = {
        {"cut", [&] { cutAsTheEditorDoes(f.project, seconds(0.1, 1.4), true); }, 6},
        {"undo", [&] { f.undo->undo(); }, 6},
        {"redo", [&] { f.undo->redo(); }, 5},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        listener->heard.clear();
        step.run();
        keepAlive();
        std::size_t changed = 0;
        for (const auto &segment : alive) {
            const auto before = rangesBefore.find(segment.get());
            const bool existed = before != rangesBefore.end();
            // Whether the step changed its range (it may have left the
            // project since); the pieces a step makes are told of what
            // happens to them after they join.
            const bool rangeChanged = existed && before->second != segment->targetTimeRange();
            changed += rangeChanged ? 1 : 0;
            for (const QString &key : followedKeys()) {
                SCOPED_TRACE(segment->uid().toStdString() + " " + key.toStdString());
                const auto found = listener->heard.find({segment.get(), key});
                const std::size_t times = found == listener->heard.end() ? 0 : found->second.size();
                const bool followsTheRange = key == kSegmentTargetTimeRange || key == kSegmentSnappedTargetTimeRange
                                             || key == kSegmentOpacityEffect || key == "durationInSeconds";
                if (!followsTheRange) {
                    EXPECT_EQ(times, 0u);
                    continue;
                }
                if (existed) {
                    ASSERT_EQ(times, rangeChanged ? 1u : 0u);
                } else {
                    ASSERT_LE(times, 1u);
                }
                if (times == 0)
                    continue;
                const EditListener::Heard &heard = found->second.front();
                if (key == kSegmentTargetTimeRange || key == kSegmentSnappedTargetTimeRange) {
                    if (existed) {
                        EXPECT_EQ(heard.oldValue.value<plat::MediaTimeRange>(), before->second);
                    }
                    EXPECT_EQ(heard.newValue.value<plat::MediaTimeRange>(), segment->targetTimeRange());
                } else if (key == "durationInSeconds") {
                    EXPECT_FLOAT_EQ(heard.newValue.toFloat(), segment->durationInSeconds());
                } else {
                    EXPECT_TRUE(heard.newValue.isValid());
                }
            }
        }
        EXPECT_EQ(changed, step.changed);
        for (const auto &segment : alive)
            rangesBefore[segment.get()] = segment->targetTimeRange();
    }
    f.project->removeMediaGroupObserver(listener);
}
