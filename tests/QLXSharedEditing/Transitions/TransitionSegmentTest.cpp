#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <atomic>
#include <set>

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
        {"half a millisecond apart", MediaTime::make(8001, 2000), 0, false},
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
    // Without segments: valid, contained, neither in nor out, audio-only, its own track.
    auto lone = TransitionSegment::transitionSegmentFrom(nullptr, nullptr, msRange(0, 1000));
    lone->setZOrderWithoutNotification(7);
    EXPECT_TRUE(lone->isValid());
    EXPECT_TRUE(lone->isContainedInSegment());
    EXPECT_FALSE(lone->isInTransition());
    EXPECT_FALSE(lone->isOutTransition());
    EXPECT_EQ(lone->containingSegment(), nullptr);
    EXPECT_TRUE(lone->isAudioOnlyTransition());
    EXPECT_EQ(lone->zOrder(), 7);
}

TEST_F(TransitionSegmentKindTest, ABetweenTransitionIsCentredExactlyOnTheCut)
{
    // A 2 s transition over a cut at 10 s.
    struct Case
    {
        const char *what;
        MediaTimeRange range;
        bool valid;
    };
    const Case cases[] = {
        {"[9, 11)", msRange(9000, 11000), true},
        {"[9, 11) in another timescale", MediaTimeRange(MediaTime::make(27, 3), MediaTime::make(6, 3)), true},
        {"9.001 s", msRange(9001, 11001), false},
        {"8.999 s", msRange(8999, 10999), false},
        {"shorter on one side", msRange(9000, 10900), false},
        {"odd duration, centred", MediaTimeRange(MediaTime::make(19999, 2000), MediaTime::make(2, 2000)), true},
    };
    for (const Case &c : cases) {
        auto a = segmentAt("A", 2, 5000, 10000);
        auto b = segmentAt("B", 2, 10000, 15000);
        auto between = TransitionSegment::transitionSegmentFrom(a, b, c.range);
        EXPECT_EQ(between->isValid(), c.valid) << c.what;
        EXPECT_TRUE(between->isBetweenTransition()) << c.what;
    }
    // A gap between the segments breaks it whatever its range.
    auto a = segmentAt("A", 2, 5000, 9900);
    auto b = segmentAt("B", 2, 10000, 15000);
    EXPECT_FALSE(TransitionSegment::transitionSegmentFrom(a, b, msRange(9000, 11000))->isValid());
}

TEST_F(TransitionSegmentKindTest, ABetweenTransitionFollowsTheDraggedSide)
{
    auto a = segmentAt("A", 1, 0, 4000);
    auto b = segmentAt("B", 4, 4000, 8000);
    auto between = TransitionSegment::transitionSegmentFrom(a, b, msRange(3000, 5000));
    struct Case
    {
        const char *what;
        bool transitionDragged;
        bool fromDragged;
        int track;
    };
    const Case cases[] = {
        {"nothing dragged", false, false, 1},
        {"dragged with the from-segment", true, true, 1},
        {"only the from-segment dragged", false, true, 4},
        {"only the transition dragged", true, false, 4},
    };
    for (const Case &c : cases) {
        between->setSegmentIsBeingDragged(c.transitionDragged);
        a->setSegmentIsBeingDragged(c.fromDragged);
        EXPECT_EQ(between->zOrder(), c.track) << c.what;
    }
}

TEST_F(TransitionSegmentKindTest, SetsOfSegmentsAndUserDefaults)
{
    auto a = segmentAt("A", 0, 0, 1000);
    auto b = segmentAt("B", 0, 1000, 2000);
    auto c = segmentAt("C", 0, 2000, 3000);
    EXPECT_EQ(TransitionSegment::setWithSegmentsRequiringTwoTransitions({a, b, b, c}),
              (std::set<std::shared_ptr<BasicSegment>> {b}));
    EXPECT_TRUE(TransitionSegment::setWithSegmentsRequiringTwoTransitions({a, b, c}).empty());
    const std::set<std::shared_ptr<BasicSegment>> justA {a};
    EXPECT_EQ(TransitionSegment::participationOf(justA, a, b), 1u);
    EXPECT_EQ(TransitionSegment::participationOf(justA, b, a), 2u);
    EXPECT_EQ(TransitionSegment::participationOf(justA, b, c), 0u);
    EXPECT_EQ(TransitionSegment::participationOf({a, b}, a, b), 3u);

    // The test services give every test program an empty settings folder.
    EXPECT_EQ(TransitionSegment::defaultTransitionType(), QStringLiteral("crossfade"));
    EXPECT_EQ(TransitionSegment::defaultTransitionDuration().value(), 2000);
    EXPECT_EQ(TransitionSegment::defaultTransitionDuration().timescale(), 1000);
    EXPECT_DOUBLE_EQ(TransitionSegment::lastCustomTransitionDuration(), 2.0);
    TransitionSegment::setLastCustomTransitionDuration(3.25);
    EXPECT_DOUBLE_EQ(TransitionSegment::lastCustomTransitionDuration(), 3.25);
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(TransitionSegment::kLastCustomTransitionDuration);
    EXPECT_DOUBLE_EQ(TransitionSegment::lastCustomTransitionDuration(), 2.0);
}

TEST_F(TransitionSegmentKindTest, KindCurveAndParameters)
{
    auto source = TransitionSegment::transitionSegmentFrom(nullptr, segmentAt("A", 0, 0, 4000), msRange(0, 1000));
    // A new transition: the default kind and curve, the traits of a transition.
    EXPECT_EQ(source->transitionType(), QStringLiteral("crossfade"));
    EXPECT_EQ(source->transitionCurve(), 0u);
    EXPECT_TRUE(source->transitionProperties().isEmpty());
    EXPECT_EQ(source->borderWidth(), 0);
    EXPECT_FALSE(source->allowsTranslation());
    EXPECT_TRUE(source->hasVisualRepresentation());
    EXPECT_TRUE(
        source->observablePropertiesAffectingVisualization().contains(QStringLiteral("transitionPropertyChanged")));

    // A kind with parameters: its defaults, values already there kept.
    source->setTransitionProperties({{QStringLiteral("modRadius"), 12}});
    source->setTransitionType(QStringLiteral("mod"));
    const QVariantMap mod = source->transitionProperties();
    EXPECT_EQ(mod.value(QStringLiteral("modRadius")).toInt(), 12);
    EXPECT_EQ(mod.value(QStringLiteral("modAngle")).toInt(), 2);
    EXPECT_EQ(mod.value(QStringLiteral("modCompression")).toInt(), 300);
    EXPECT_EQ(mod.value(QStringLiteral("modCenter")).toSizeF(), QSizeF(0, 0));

    // Single parameters through the prefixed keys, announced under the key and "transitionPropertyChanged".
    QStringList announced;
    auto watchKey = source->observe(QStringLiteral("transitionProperties_direction"), plat::ObservingOptions {},
                                    [&](const plat::KeyValueChange &) { announced << QStringLiteral("key"); });
    auto watchAny = source->observe(QStringLiteral("transitionPropertyChanged"), plat::ObservingOptions {},
                                    [&](const plat::KeyValueChange &) { announced << QStringLiteral("any"); });
    ASSERT_TRUE(source->setValueForKey(2, QStringLiteral("transitionProperties_direction")));
    EXPECT_EQ(source->transitionProperties().value(QStringLiteral("direction")).toInt(), 2);
    EXPECT_EQ(source->valueForKey(QStringLiteral("transitionProperties_direction")).toInt(), 2);
    EXPECT_EQ(announced, (QStringList {QStringLiteral("key"), QStringLiteral("any")}));
    ASSERT_TRUE(source->setValueForKey(QVariant(), QStringLiteral("transitionProperties_direction")));
    EXPECT_FALSE(source->transitionProperties().contains(QStringLiteral("direction")));
    const QVariantMap before = source->transitionProperties();
    ASSERT_TRUE(source->setValueForKey(5, QStringLiteral("transitionProperties_")));
    EXPECT_EQ(source->transitionProperties(), before);
    EXPECT_FALSE(source->valueForKey(QStringLiteral("transitionProperties_")).isValid());
    EXPECT_EQ(source->valueForKey(QStringLiteral("transitionType")).toString(), QStringLiteral("mod"));
    EXPECT_EQ(source->valueForKey(QStringLiteral("transitionProperties")).toMap(), before);

    // Copies: the kind, the curve and a deep copy of the parameters.
    source->setTransitionCurve(8);
    auto other = TransitionSegment::transitionSegmentFrom(nullptr, segmentAt("B", 0, 0, 4000), msRange(0, 1000));
    other->copyTransitionPropertiesFrom(*source);
    EXPECT_EQ(other->transitionType(), QStringLiteral("mod"));
    EXPECT_EQ(other->transitionCurve(), 8u);
    EXPECT_EQ(other->transitionProperties(), source->transitionProperties());
    source->setTransitionProperty(QStringLiteral("modRadius"), 99);
    EXPECT_EQ(other->transitionProperties().value(QStringLiteral("modRadius")).toInt(), 12);

    // A parameter map of another type: logged, answered empty, the bag keeps it.
    other->setObjectProperty(TransitionSegment::kTransitionPropertiesKey, QStringLiteral("not a map"));
    EXPECT_TRUE(other->transitionProperties().isEmpty());
    other->setTransitionType(QStringLiteral("ripple"));
    EXPECT_EQ(other->getObjectProperty(TransitionSegment::kTransitionPropertiesKey).toString(),
              QStringLiteral("not a map"));

    // A copy keeps the uid, the settings and the segments it joins.
    auto copy = std::dynamic_pointer_cast<TransitionSegment>(source->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uid(), source->uid());
    EXPECT_EQ(copy->transitionCurve(), 8u);
    EXPECT_EQ(copy->toSegmentUID(), QStringLiteral("A"));
    EXPECT_FALSE(copy->hasFromSegment());

    // The placeholder of a drag: default duration, its kind, given parameters unchanged.
    auto dragged = DraggedTransitionSegment::draggedTransitionSegmentWithType(
        QStringLiteral("push"), QVariantMap {{QStringLiteral("direction"), 3}});
    EXPECT_EQ(dragged->targetTimeRange(), msRange(0, 2000));
    EXPECT_EQ(dragged->transitionType(), QStringLiteral("push"));
    EXPECT_EQ(dragged->transitionProperties(), (QVariantMap {{QStringLiteral("direction"), 3}}));
    EXPECT_FALSE(dragged->hasFromSegment() || dragged->hasToSegment());
    EXPECT_EQ(DraggedTransitionSegment::draggedTransitionSegmentWithType(QStringLiteral("push"))
                  ->transitionProperty(QStringLiteral("direction"))
                  .toInt(),
              0);
}

TEST_F(TransitionSegmentKindTest, AnUnknownKindIsPresentedOnceAndChangesNothingElse)
{
    std::atomic<int> presented {0};
    Project::setErrorPresenter([&](const plat::ErrorPtr &) { ++presented; });
    auto transition = TransitionSegment::transitionSegmentFrom(nullptr, segmentAt("A", 0, 0, 4000), msRange(0, 1000));
    transition->setTransitionProperties({{QStringLiteral("kept"), 1}});
    transition->setTransitionType(QStringLiteral("noSuchKindForTest"));
    transition->setTransitionType(QStringLiteral("noSuchKindForTest"));
    QCoreApplication::processEvents();
    EXPECT_EQ(transition->transitionType(), QStringLiteral("noSuchKindForTest"));
    EXPECT_EQ(transition->transitionProperties(), (QVariantMap {{QStringLiteral("kept"), 1}}));
    EXPECT_EQ(presented.load(), 1);
    Project::setErrorPresenter(nullptr);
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
    EXPECT_EQ(decodedT->transitionCurve(), 3u);
    EXPECT_EQ(decodedT->targetTimeRange(), msRange(3000, 5000));
    EXPECT_EQ(decodedT->uid(), between->uid());
}

TEST_F(TransitionSegmentKindTest, ParametersSurviveTheArchiveAndADamagedArchiveFails)
{
    auto a = segmentAt("A", 0, 0, 4000);
    auto out = TransitionSegment::transitionSegmentFrom(a, nullptr, msRange(3000, 4000));
    out->setTransitionType(QStringLiteral("flash"));
    out->setTransitionProperty(QStringLiteral("color"), QColor::fromRgbF(0.25, 0.5, 1));
    out->setTransitionProperty(QStringLiteral("center"), QSizeF(0.25, -0.5));
    out->setTransitionCurve(11);
    a->setOutTransition(out);

    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(a, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    // The joined segments are written under the keys of this format.
    EXPECT_TRUE(data.contains("self.fromSegment"));
    const QStringList classes {BasicSegment::kClassName, QStringLiteral("QLXVector3")};
    const auto decodedA = plat::objectFromVariant<BasicSegment>(
        plat::KeyedUnarchiver::unarchivedObjectOfClasses(classes, data, &error));
    ASSERT_TRUE(decodedA) << (error ? error->description().toStdString() : "");
    auto decoded = std::dynamic_pointer_cast<TransitionSegment>(decodedA->outTransition());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->transitionType(), QStringLiteral("flash"));
    EXPECT_EQ(decoded->transitionCurve(), 11u);
    EXPECT_EQ(decoded->transitionProperty(QStringLiteral("color")).value<QColor>(), QColor::fromRgbF(0.25, 0.5, 1));
    EXPECT_EQ(decoded->transitionProperty(QStringLiteral("center")).toSizeF(), QSizeF(0.25, -0.5));
    ASSERT_TRUE(decoded->fromSegment());
    EXPECT_EQ(decoded->fromSegment()->uid(), QStringLiteral("A"));
    EXPECT_TRUE(decoded->isValid());

    // Cut short: an error, never a crash or a half object. Overwritten in
    // the middle: an error, or (when the bytes still parse) a whole segment.
    plat::ErrorPtr damage;
    EXPECT_FALSE(
        plat::KeyedUnarchiver::unarchivedObjectOfClasses(classes, data.left(data.size() / 2), &damage).isValid());
    EXPECT_TRUE(damage);
    QByteArray overwritten = data;
    overwritten.replace(data.size() / 3, 40, QByteArray(40, '\xff'));
    damage.reset();
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(classes, overwritten, &damage);
    EXPECT_TRUE(root.isValid() ? bool(plat::objectFromVariant<BasicSegment>(root)) : bool(damage));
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
