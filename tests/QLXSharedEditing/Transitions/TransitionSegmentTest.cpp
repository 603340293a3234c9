#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime ms(qint64 milliseconds) { return MediaTime::make(milliseconds, 1000); }
MediaTimeRange msRange(qint64 start, qint64 end) { return MediaTimeRange(ms(start), ms(end - start)); }

std::shared_ptr<BasicSegment> segmentAt(const char *uid, int track, qint64 startMs, qint64 endMs)
{
    auto segment = BasicSegment::segmentWithTimeRange(msRange(startMs, endMs));
    segment->setUid(QString::fromLatin1(uid));
    segment->setZOrderWithoutNotification(track);
    return segment;
}

class TransitionSegmentKindTest : public ::testing::Test
{
protected:
    void TearDown() override { RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers(); }
};

TEST_F(TransitionSegmentKindTest, KindsTrackAndClassFacts)
{
    auto a = segmentAt("A", 3, 0, 4000);
    auto b = segmentAt("B", 3, 4000, 8000);
    auto between = TransitionSegment::transitionSegmentFrom(a, b, msRange(3000, 5000));
    auto in = TransitionSegment::transitionSegmentFrom(nullptr, b, msRange(4000, 5000));
    auto out = TransitionSegment::transitionSegmentFrom<DraggedTransitionSegment>(a, nullptr, msRange(3000, 4000));

    EXPECT_FALSE(between->isContainedInSegment());
    EXPECT_EQ(between->containingSegment(), nullptr);
    EXPECT_TRUE(in->isContainedInSegment());
    EXPECT_EQ(in->containingSegment(), b);
    EXPECT_EQ(out->containingSegment(), a);
    EXPECT_EQ(between->halfDuration(), ms(1000));
    EXPECT_EQ(TransitionSegment::minimumTransitionDuration(), ms(100));
    EXPECT_EQ(TransitionSegment::minimumTransitionDuration().timescale(), 1000);

    // The track follows the from-segment, else the to-segment.
    EXPECT_EQ(between->zOrder(), 3);
    a->setZOrderWithoutNotification(5);
    EXPECT_EQ(between->zOrder(), 5);
    EXPECT_EQ(in->zOrder(), 3);

    EXPECT_TRUE(between->isSpecial());
    EXPECT_TRUE(between->isIgnoredForZOrderOverlap());
    EXPECT_TRUE(between->isNeverCutOrSplit());
    EXPECT_EQ(out->segmentClassName(), QStringLiteral("DraggedTransitionSegment"));
    EXPECT_EQ(out->segmentClassHierarchy().mid(0, 3),
              (QStringList {QStringLiteral("DraggedTransitionSegment"), QStringLiteral("TransitionSegment"),
                            QStringLiteral("BasicSegment")}));
    EXPECT_TRUE(BasicSegment::allSegmentTypes().contains(QStringLiteral("DraggedTransitionSegment")));
    EXPECT_TRUE(GroupSegment::isKindOf(out, TransitionSegment::kClassName));

    // The references are weak: the transition never keeps its segments alive.
    std::weak_ptr<BasicSegment> watch = b;
    in.reset();
    between.reset();
    b.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(TransitionSegmentKindTest, ValidityFollowsTheSegments)
{
    struct Case
    {
        const char *what;
        MediaTime bStart; // A ends at 4 s
        int bTrack;
        bool betweenValid;
    };
    const Case cases[] = {
        {"touching", ms(4000), 0, true},
        {"half a millisecond apart", MediaTime::make(8001, 2000), 0, true},
        {"one millisecond apart", ms(4001), 0, false},
        {"another track", ms(4000), 1, false},
    };
    for (const Case &c : cases) {
        auto a = segmentAt("A", 0, 0, 4000);
        auto b = segmentAt("B", c.bTrack, 0, 4000);
        ASSERT_TRUE(b->setTargetTimeRange(MediaTimeRange(c.bStart, ms(4000))));
        auto between = TransitionSegment::transitionSegmentFrom(a, b, msRange(3000, 5000));
        EXPECT_EQ(between->isValid(), c.betweenValid) << c.what;
    }

    auto a = segmentAt("A", 0, 0, 4000);
    auto in = TransitionSegment::transitionSegmentFrom(nullptr, a, msRange(0, 1000));
    auto out = TransitionSegment::transitionSegmentFrom(a, nullptr, msRange(3000, 4000));
    EXPECT_TRUE(in->isValid());
    EXPECT_TRUE(out->isValid());
    ASSERT_TRUE(a->setTargetTimeRange(msRange(500, 4000)));
    EXPECT_FALSE(in->isValid()); // no longer starts with its segment
    EXPECT_TRUE(out->isValid());
    ASSERT_TRUE(a->setTargetTimeRange(msRange(500, 3500)));
    EXPECT_FALSE(out->isValid());
    a.reset();
    ASSERT_TRUE(in->setTargetTimeRange(msRange(500, 1500)));
    EXPECT_FALSE(in->isValid()); // its segment is gone
    EXPECT_FALSE(TransitionSegment::transitionSegmentFrom(nullptr, nullptr, msRange(0, 1000))->isValid());
}

TEST_F(TransitionSegmentKindTest, SettingsTypeDefaultsAndCopies)
{
    TransitionSegment::registerDefaultsForTransitionType(
        QStringLiteral("wipeForTest"),
        {{QStringLiteral("angle"), 90}, {QStringLiteral("nested"), QVariantMap {{QStringLiteral("x"), 1}}}});
    auto source = TransitionSegment::transitionSegmentFrom(nullptr, segmentAt("A", 0, 0, 4000), msRange(0, 1000));
    source->setTransitionType(QStringLiteral("wipeForTest"));
    EXPECT_EQ(source->transitionProperties().value(QStringLiteral("angle")).toInt(), 90);
    source->setTransitionCurve(2);
    source->setTransitionProperties({{QStringLiteral("angle"), 45}});
    // A new type starts over from its own defaults.
    auto other = TransitionSegment::transitionSegmentFrom(nullptr, segmentAt("B", 0, 0, 4000), msRange(0, 1000));
    other->setTransitionProperties({{QStringLiteral("stale"), true}});
    other->setTransitionType(QStringLiteral("crossfade"));
    EXPECT_TRUE(other->transitionProperties().isEmpty());

    other->copyTransitionPropertiesFrom(*source);
    EXPECT_EQ(other->transitionType(), QStringLiteral("wipeForTest"));
    EXPECT_EQ(other->transitionCurve(), 2);
    EXPECT_EQ(other->transitionProperties().value(QStringLiteral("angle")).toInt(), 45);
    source->setTransitionProperties({{QStringLiteral("angle"), 10}});
    EXPECT_EQ(other->transitionProperties().value(QStringLiteral("angle")).toInt(), 45);

    // A copy keeps the uid, the settings and the segments it joins.
    auto copy = std::dynamic_pointer_cast<TransitionSegment>(source->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uid(), source->uid());
    EXPECT_EQ(copy->transitionCurve(), 2);
    EXPECT_EQ(copy->toSegmentUID(), QStringLiteral("A"));
    EXPECT_FALSE(copy->hasFromSegment());
}

TEST_F(TransitionSegmentKindTest, ArchiveKeepsTheJoinedObjects)
{
    auto a = segmentAt("A", 0, 0, 4000);
    auto b = segmentAt("B", 0, 4000, 8000);
    auto between = TransitionSegment::transitionSegmentFrom(a, b, msRange(3000, 5000));
    between->setTransitionType(QStringLiteral("crossfade"));
    between->setTransitionCurve(3);
    a->setOutTransition(between);
    b->setInTransition(between);

    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(a, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {BasicSegment::kClassName, QStringLiteral("QLXVector3")}, data, &error);
    auto decodedA = plat::objectFromVariant<BasicSegment>(root);
    ASSERT_TRUE(decodedA) << (error ? error->description().toStdString() : "");
    auto decodedT = std::dynamic_pointer_cast<TransitionSegment>(decodedA->outTransition());
    ASSERT_TRUE(decodedT);
    EXPECT_EQ(decodedT->segmentClassName(), TransitionSegment::kClassName);
    EXPECT_EQ(decodedT->fromSegment(), decodedA); // the same object, not a second A
    // Nothing in this archive owns B but the transition's weak reference: B
    // is gone, its uid stays (a group's archive keeps B as a member).
    EXPECT_FALSE(decodedT->toSegment());
    EXPECT_EQ(decodedT->toSegmentUID(), QStringLiteral("B"));
    EXPECT_FALSE(decodedT->isValid());
    EXPECT_EQ(decodedT->transitionType(), QStringLiteral("crossfade"));
    EXPECT_EQ(decodedT->transitionCurve(), 3);
    EXPECT_EQ(decodedT->targetTimeRange(), msRange(3000, 5000));
}

} // namespace

namespace {

// A segment that holds sound, as a media segment with audio tracks does.
class AudibleSegment : public BasicSegment
{
public:
    bool containsAudio() const override { return true; }
};

class AudioFlagsObserver : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
    std::atomic<RedrawFlags> flags {0};
};

} // namespace

TEST_F(TransitionSegmentKindTest, MovingMarksTheAudioOfAudibleSegments)
{
    const auto clock = std::make_shared<ManualRedrawScheduler>();
    const RedrawQueuePtr queue = RedrawQueue::defaultRedrawQueue();
    queue->setScheduler(clock);
    const auto observer = std::make_shared<AudioFlagsObserver>();
    queue->registerObserver(observer, kRedrawAll, 1);

    auto silent = segmentAt("S", 1, 0, 4000);
    auto audible = BasicSegment::segmentWithTimeRange<AudibleSegment>(msRange(4000, 8000));
    struct Case
    {
        const char *what;
        std::shared_ptr<BasicSegment> from;
        std::shared_ptr<BasicSegment> to;
        MediaTimeRange range;
        bool accepted;
        bool marksAudio;
    };
    const Case cases[] = {
        {"silent out-transition", silent, nullptr, msRange(3000, 4000), true, false},
        {"audible to-segment", silent, audible, msRange(3500, 4500), true, true},
        {"audible from-segment", audible, nullptr, msRange(7000, 8000), true, true},
        {"refused range", audible, nullptr, MediaTimeRange::invalid(), false, false},
    };
    for (const Case &c : cases) {
        auto transition = TransitionSegment::transitionSegmentFrom(c.from, c.to, msRange(0, 1000));
        clock->fireAll();
        observer->flags = 0;
        plat::ErrorPtr error;
        EXPECT_EQ(transition->setTargetTimeRange(c.range, &error), c.accepted) << c.what;
        EXPECT_EQ(bool(error), !c.accepted) << c.what;
        if (c.accepted)
            EXPECT_EQ(transition->targetTimeRange(), c.range) << c.what;
        else
            EXPECT_EQ(transition->targetTimeRange(), msRange(0, 1000)) << c.what;
        clock->fireAll();
        EXPECT_EQ((observer->flags & kRedrawAudioTracksModified) != 0, c.marksAudio) << c.what;
    }
    queue->deregisterObserver(observer.get());
}
