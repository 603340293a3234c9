#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime ms(qint64 milliseconds) { return MediaTime::make(milliseconds, 1000); }
MediaTimeRange msRange(qint64 start, qint64 end) { return MediaTimeRange(ms(start), ms(end - start)); }

// A segment playing a stretch of finite media: the source range it uses and
// the media's whole range, so the media to spare on either side shows.
class SourcedSegment : public BasicSegment
{
public:
    MediaTimeRange sourceTimeRange() const override { return m_source; }
    MediaTimeRange validSourceTimeRangeOfSegment() const override { return m_media; }
    bool setTargetRange(const MediaTimeRange &target, const MediaTimeRange &source,
                        plat::ErrorPtr *error = nullptr) override
    {
        m_source = source;
        return setTargetTimeRange(target, error);
    }
    MediaTimeRange m_source;
    MediaTimeRange m_media;
};

// One member of a literal timeline, in milliseconds. spareBefore/spareAfter
// of -1 give unlimited media (the plain segment base).
struct Member
{
    const char *uid;
    int track;
    qint64 start;
    qint64 end;
    qint64 spareBefore = -1;
    qint64 spareAfter = -1;
};

std::shared_ptr<BasicSegment> makeMember(const Member &m)
{
    std::shared_ptr<BasicSegment> segment;
    if (m.spareBefore < 0) {
        segment = BasicSegment::segmentWithTimeRange(msRange(m.start, m.end));
    } else {
        auto sourced = BasicSegment::segmentWithTimeRange<SourcedSegment>(msRange(m.start, m.end));
        sourced->m_source = MediaTimeRange(ms(m.spareBefore), ms(m.end - m.start));
        sourced->m_media = MediaTimeRange(ms(0), ms(m.spareBefore + (m.end - m.start) + m.spareAfter));
        segment = sourced;
    }
    segment->setUid(QString::fromLatin1(m.uid));
    segment->setZOrderWithoutNotification(m.track);
    return segment;
}

GroupSegmentPtr makeGroup(std::initializer_list<Member> members)
{
    auto group = GroupSegment::groupWithTimeRange(MediaTimeRange::zero());
    for (const Member &m : members)
        group->addSegment(makeMember(m));
    return group;
}

QString messageOf(const plat::ErrorPtr &error) { return error ? error->localizedDescription() : QString(); }

class GroupTransitionsTest : public ManualModelClockTest
{};

TEST_F(GroupTransitionsTest, ValidationTable)
{
    struct Case
    {
        const char *what;
        Member a;
        Member b;
        bool useA;
        bool useB;
        qint64 duration;
        bool flexible;
        std::optional<bool> trimIn; // empty: no flag pointer
        bool ok;
        bool trimOut;
        const char *message;
    };
    const Case cases[] = {
        {"enough media on both sides",
         {"A", 0, 0, 3000, 0, 1000},
         {"B", 0, 3000, 6000, 1000, 0},
         true,
         true,
         2000,
         false,
         false,
         true,
         false,
         ""},
        {"unlimited media always has enough",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         true,
         true,
         2000,
         false,
         std::nullopt,
         true,
         false,
         ""},
        {"from short of media",
         {"A", 0, 0, 3000, 0, 400},
         {"B", 0, 3000, 6000, 1000, 0},
         true,
         true,
         2000,
         false,
         false,
         false,
         false,
         "Segments are not long enough for transition"},
        {"from short of media, limit lifted by the other side",
         {"A", 0, 0, 3000, 0, 1000},
         {"B", 0, 3000, 6000},
         true,
         true,
         2000,
         false,
         std::nullopt,
         true,
         false,
         ""},
        {"from short of media, trim allowed",
         {"A", 0, 0, 3000, 0, 400},
         {"B", 0, 3000, 6000, 1000, 0},
         true,
         true,
         2000,
         false,
         true,
         true,
         true,
         ""},
        {"to short of media",
         {"A", 0, 0, 3000, 0, 1000},
         {"B", 0, 3000, 6000, 500, 0},
         true,
         true,
         2000,
         false,
         std::nullopt,
         false,
         false,
         "Segments are not long enough for transition"},
        {"to short of media, trim allowed",
         {"A", 0, 0, 3000, 0, 1000},
         {"B", 0, 3000, 6000, 500, 0},
         true,
         true,
         2000,
         false,
         true,
         true,
         true,
         ""},
        {"other tracks",
         {"A", 0, 0, 3000},
         {"B", 1, 3000, 6000},
         true,
         true,
         2000,
         false,
         std::nullopt,
         false,
         false,
         "Segments must be on the same track to have a transition"},
        {"a millisecond apart",
         {"A", 0, 0, 3000},
         {"B", 0, 3001, 6000},
         true,
         true,
         2000,
         false,
         std::nullopt,
         false,
         false,
         "Segments must be next to each other to have a transition"},
        {"longer than the segments",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         true,
         true,
         6100,
         false,
         std::nullopt,
         false,
         false,
         "Segments are not long enough for transition"},
        {"flexible, no media to spare",
         {"A", 0, 0, 3000, 0, 0},
         {"B", 0, 3000, 6000, 0, 0},
         true,
         true,
         5000,
         true,
         std::nullopt,
         false,
         false,
         "Transitions must be at least 0.1 seconds long"},
        {"shorter than the minimum",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         true,
         true,
         50,
         false,
         std::nullopt,
         false,
         false,
         "Transitions must be at least 0.1 seconds long"},
        {"in-transition too long",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         false,
         true,
         3500,
         false,
         std::nullopt,
         false,
         false,
         "Segment not long enough for transition"},
        {"in-transition flexible",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         false,
         true,
         3500,
         true,
         std::nullopt,
         true,
         false,
         ""},
        {"out-transition",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         true,
         false,
         3000,
         false,
         std::nullopt,
         true,
         false,
         ""},
        {"no segment",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         false,
         false,
         1000,
         false,
         std::nullopt,
         false,
         false,
         "Transitions must be on segments"},
        {"no segment, flexible",
         {"A", 0, 0, 3000},
         {"B", 0, 3000, 6000},
         false,
         false,
         1000,
         true,
         std::nullopt,
         false,
         false,
         "Transitions must be at least 0.1 seconds long"},
    };
    for (const Case &c : cases) {
        auto group = makeGroup({c.a, c.b});
        const auto a = c.useA ? group->findSegmentWithUID(QStringLiteral("A")) : nullptr;
        const auto b = c.useB ? group->findSegmentWithUID(QStringLiteral("B")) : nullptr;
        bool flag = c.trimIn.value_or(false);
        plat::ErrorPtr error;
        const bool ok = group->validateTransitionFromSegment(a, b, ms(c.duration), c.flexible,
                                                             c.trimIn ? &flag : nullptr, &error);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.trimIn) {
            EXPECT_EQ(flag, c.trimOut) << c.what;
        }
        EXPECT_EQ(messageOf(error).toStdString(), std::string(c.message)) << c.what;
        if (!ok) {
            EXPECT_EQ(error->domain(), QStringLiteral("v3AppErrorDomain")) << c.what;
            EXPECT_EQ(error->code(), 0) << c.what;
        }
        EXPECT_EQ(group->numSegments(), 2u) << c.what; // validation changes nothing
    }
}

TEST_F(GroupTransitionsTest, MaximumDurationRules)
{
    auto group = makeGroup({{"A", 0, 0, 3000, 0, 400}, {"B", 0, 3000, 6000, 1000, 0}, {"C", 1, 0, 4000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    const auto c = group->findSegmentWithUID(QStringLiteral("C"));
    // Without trimming the side with least media decides: 2 x 0.4 s.
    EXPECT_EQ(group->maxTransitionDurationFromSegment(a, b, false), ms(800));
    // With trimming, each side may give half of (spare + length): min(1.7, 2) x 2.
    EXPECT_EQ(group->maxTransitionDurationFromSegment(a, b, true), ms(3400));
    // Participation halves each side's own length (1.5 s) and quarters the
    // from side's share: min(1.5, (0.4 + 1.5) / 4) = 0.475 against
    // min(1.5, (1 + 1.5) / 2) = 1.25.
    EXPECT_EQ(group->maxTransitionDurationFromSegment(a, b, true, 1), ms(950));
    EXPECT_EQ(group->maxTransitionDurationFromSegment(c, nullptr, false), ms(4000));
    EXPECT_EQ(group->maxTransitionDurationFromSegment(c, nullptr, false, 2), ms(2000));
    EXPECT_EQ(group->maxTransitionDurationFromSegment(nullptr, nullptr, false), MediaTime::zero());

    // An existing in-transition leaves the room behind it for an out-transition, and the reverse.
    ASSERT_TRUE(group->addTransitionInToSegment(c, ms(1500)));
    EXPECT_EQ(group->maxTransitionDurationFromSegment(c, nullptr, false), ms(2500));
    auto group2 = makeGroup({{"D", 0, 1000, 5000}});
    const auto d = group2->findSegmentWithUID(QStringLiteral("D"));
    ASSERT_TRUE(group2->addTransitionOutFromSegment(d, ms(1000)));
    EXPECT_EQ(group2->maxTransitionDurationFromSegment(nullptr, d, false), ms(3000));
}

TEST_F(GroupTransitionsTest, CreationPlacesAndBindsEachKind)
{
    auto group = makeGroup({{"A", 2, 0, 3000, 0, 1000}, {"B", 2, 3000, 6000, 1000, 0}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));

    // A flexible 5 s between them shrinks to the 2 s the media allow, centred on the cut.
    plat::ErrorPtr error;
    auto between = group->addTransitionFromSegmentWithFlexibleDuration(a, b, ms(5000), false, &error);
    ASSERT_TRUE(between) << messageOf(error).toStdString();
    EXPECT_EQ(between->targetTimeRange(), msRange(2000, 4000));
    EXPECT_EQ(between->owningGroup(), group);
    EXPECT_EQ(between->zOrder(), 2);
    EXPECT_EQ(a->outTransition(), between);
    EXPECT_EQ(b->inTransition(), between);
    EXPECT_EQ(between->fromSegment(), a);
    EXPECT_EQ(a->targetTimeRangeIncludingTransitions(), msRange(0, 4000));
    EXPECT_EQ(b->targetTimeRangeWithNoTransitions(), msRange(4000, 6000));
    EXPECT_EQ(b->sourceTimeRangeIncludingTransitions(), MediaTimeRange(ms(0), ms(4000)));

    // An out-transition replaces the one there; an in-transition starts with its segment.
    auto group2 = makeGroup({{"C", 0, 1000, 5000}});
    const auto c = group2->findSegmentWithUID(QStringLiteral("C"));
    auto first = group2->addTransitionOutFromSegment(c, ms(1000));
    auto second = group2->addTransitionOutFromSegment(c, ms(2000));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->owningGroup());
    EXPECT_EQ(c->outTransition(), second);
    EXPECT_EQ(second->targetTimeRange(), msRange(3000, 5000));
    auto in = group2->addTransitionInToSegment(c, ms(500));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->targetTimeRange(), msRange(1000, 1500));
    EXPECT_EQ(group2->numSegments(), 3u);
    EXPECT_EQ(c->targetTimeRangeWithNoTransitions(), msRange(1500, 3000));

    // Removing the segment takes its transitions along and unbinds them.
    const auto removed = group2->removeSegment(c);
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(group2->numSegments(), 0u);
}

TEST_F(GroupTransitionsTest, RippleTrimMakesRoomForTheTransition)
{
    auto group = makeGroup({{"A", 0, 0, 3000, 0, 400}, {"B", 0, 3000, 6000, 1000, 0}, {"F", 1, 6000, 7000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    const auto f = group->findSegmentWithUID(QStringLiteral("F"));
    plat::ErrorPtr error;
    auto between = group->addTransitionFromSegment(a, b, ms(2000), false, true, &error);
    ASSERT_TRUE(between) << messageOf(error).toStdString();
    // 0.6 s came off A's right edge; what followed moved left by as much.
    EXPECT_EQ(a->targetTimeRange(), msRange(0, 2400));
    EXPECT_EQ(b->targetTimeRange(), msRange(2400, 5400));
    EXPECT_EQ(f->targetTimeRange(), msRange(5400, 6400));
    EXPECT_EQ(between->targetTimeRange(), msRange(1400, 3400));
    EXPECT_TRUE(between->isValid());

    // Without the permission nothing is trimmed and nothing made.
    auto group2 = makeGroup({{"A", 0, 0, 3000, 0, 400}, {"B", 0, 3000, 6000, 1000, 0}});
    EXPECT_FALSE(group2->addTransitionFromSegment(group2->findSegmentWithUID(QStringLiteral("A")),
                                                  group2->findSegmentWithUID(QStringLiteral("B")), ms(2000), false,
                                                  false, &error));
    EXPECT_EQ(group2->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), msRange(0, 3000));
    EXPECT_EQ(group2->numSegments(), 2u);
}

TEST_F(GroupTransitionsTest, PasteOntoSegmentsAndTransitions)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}, {"C", 1, 0, 4000}});
    auto gap = BasicSegment::segmentWithTimeRange<GapSegment>(msRange(7000, 8000));
    ASSERT_TRUE(group->addSegment(gap));
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    const auto c = group->findSegmentWithUID(QStringLiteral("C"));

    auto copiedIn = TransitionSegment::transitionSegmentFrom(nullptr, makeMember({"X", 0, 0, 1000}), msRange(0, 500));
    copiedIn->setTransitionType(QStringLiteral("crossfade"));
    copiedIn->setTransitionCurve(4);
    plat::ErrorPtr error;
    auto pasted = group->pasteTransitionSegment(copiedIn, c, ms(1000), &error);
    ASSERT_TRUE(pasted) << messageOf(error).toStdString();
    EXPECT_EQ(c->inTransition(), pasted);
    EXPECT_EQ(pasted->transitionCurve(), 4);
    EXPECT_EQ(pasted->targetTimeRange(), msRange(0, 1000));

    EXPECT_FALSE(group->pasteTransitionSegment(copiedIn, gap, ms(1000), &error));
    EXPECT_EQ(messageOf(error).toStdString(),
              "A transition segment can only be pasted on a transition segment or normal segment");

    auto copiedBetween = TransitionSegment::transitionSegmentFrom(makeMember({"X", 0, 0, 1000}),
                                                                  makeMember({"Y", 0, 1000, 2000}), msRange(500, 1500));
    EXPECT_FALSE(group->pasteTransitionSegment(copiedBetween, a, ms(1000), &error));
    EXPECT_EQ(messageOf(error).toStdString(), "Segments must be next to each other to have a transition");

    // Dropped on a between transition: a new one with the pasted settings takes its place.
    auto old = group->addTransitionFromSegment(a, b, ms(2000), false, false, &error);
    ASSERT_TRUE(old);
    auto replacement = group->pasteTransitionSegment(copiedIn, old, ms(1000), &error);
    ASSERT_TRUE(replacement) << messageOf(error).toStdString();
    EXPECT_FALSE(old->owningGroup());
    EXPECT_EQ(a->outTransition(), replacement);
    EXPECT_EQ(b->inTransition(), replacement);
    EXPECT_EQ(replacement->transitionType(), QStringLiteral("crossfade"));
    EXPECT_EQ(replacement->targetTimeRange(), msRange(2500, 3500));
}

TEST_F(GroupTransitionsTest, BrokenTransitionsAreRemovedOrSplit)
{
    for (const bool split : {false, true}) {
        auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
        const auto a = group->findSegmentWithUID(QStringLiteral("A"));
        const auto b = group->findSegmentWithUID(QStringLiteral("B"));
        auto between = group->addTransitionFromSegment(a, b, ms(2000), false, false);
        ASSERT_TRUE(between);
        between->setTransitionCurve(7);
        EXPECT_TRUE(group->removeInvalidTransitions({a, b}, split).empty()); // still fits

        b->setZOrderWithNoValidation(1);
        const auto removed = group->removeInvalidTransitions({b, a}, split);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0], between);
        EXPECT_FALSE(between->owningGroup());
        if (!split) {
            EXPECT_FALSE(a->hasAnyTransitions());
            EXPECT_FALSE(b->hasAnyTransitions());
            EXPECT_EQ(group->numSegments(), 2u);
            continue;
        }
        auto out = std::dynamic_pointer_cast<TransitionSegment>(a->outTransition());
        auto in = std::dynamic_pointer_cast<TransitionSegment>(b->inTransition());
        ASSERT_TRUE(out && in);
        EXPECT_EQ(out->targetTimeRange(), msRange(2000, 3000));
        EXPECT_EQ(in->targetTimeRange(), msRange(3000, 4000));
        EXPECT_EQ(in->zOrder(), 1);
        EXPECT_EQ(out->transitionCurve(), 7);
        EXPECT_EQ(group->numSegments(), 4u);
    }
}

TEST_F(GroupTransitionsTest, UndoAndRedoKeepTransitionsBound)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    const auto before = group->prepareUndoState();
    auto between = group->addTransitionFromSegment(a, b, ms(2000), false, false);
    ASSERT_TRUE(between);
    const QString transitionUid = between->uid();

    // Undo the addition.
    GroupSegment::UndoSnapshot present;
    ASSERT_TRUE(group->performUndoUsingPreviousState(before, {}, {}, &present));
    EXPECT_FALSE(group->findSegmentWithUID(transitionUid));
    EXPECT_FALSE(a->hasAnyTransitions());
    EXPECT_FALSE(b->hasAnyTransitions());

    // Redo: the copy that comes back joins the members themselves.
    ASSERT_TRUE(group->performUndoUsingPreviousState(present));
    auto redone = std::dynamic_pointer_cast<TransitionSegment>(group->findSegmentWithUID(transitionUid));
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->fromSegment(), a);
    EXPECT_EQ(redone->toSegment(), b);
    EXPECT_EQ(a->outTransition(), redone);
    EXPECT_EQ(b->inTransition(), redone);

    // Removing B takes the transition; undo brings both back, bound again.
    const auto beforeRemoval = group->prepareUndoState();
    group->removeSegment(b);
    EXPECT_FALSE(a->hasAnyTransitions());
    ASSERT_TRUE(group->performUndoUsingPreviousState(beforeRemoval));
    const auto newB = group->findSegmentWithUID(QStringLiteral("B"));
    auto back = std::dynamic_pointer_cast<TransitionSegment>(group->findSegmentWithUID(transitionUid));
    ASSERT_TRUE(newB && back);
    EXPECT_EQ(back->fromSegment(), a);
    EXPECT_EQ(back->toSegment(), newB);
    EXPECT_EQ(newB->inTransition(), back);
    EXPECT_EQ(a->outTransition(), back);
}

TEST_F(GroupTransitionsTest, CopiesBindToMembersWhicheverJoinsFirst)
{
    auto source = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
    auto t = source->addTransitionFromSegment(source->findSegmentWithUID(QStringLiteral("A")),
                                              source->findSegmentWithUID(QStringLiteral("B")), ms(1000), false, false);
    ASSERT_TRUE(t);
    // The transition's copy joins before the copy of B: B takes it up when it comes.
    auto target = makeGroup({{"A", 0, 0, 3000}});
    auto transitionCopy = std::dynamic_pointer_cast<TransitionSegment>(t->copySegment());
    ASSERT_TRUE(target->addSegment(transitionCopy));
    EXPECT_EQ(target->findSegmentWithUID(QStringLiteral("A"))->outTransition(), transitionCopy);
    EXPECT_FALSE(transitionCopy->toSegment() && transitionCopy->toSegment()->owningGroup() == target);
    auto bCopy = makeMember({"B", 0, 3000, 6000});
    ASSERT_TRUE(target->addSegment(bCopy));
    EXPECT_EQ(transitionCopy->toSegment(), bCopy);
    EXPECT_EQ(bCopy->inTransition(), transitionCopy);
}

TEST_F(GroupTransitionsTest, ArchiveRoundTripKeepsTransitionIdentity)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}, {"C", 1, 0, 4000}});
    ASSERT_TRUE(group->addTransitionFromSegment(group->findSegmentWithUID(QStringLiteral("A")),
                                                group->findSegmentWithUID(QStringLiteral("B")), ms(2000), false,
                                                false));
    ASSERT_TRUE(group->addTransitionOutFromSegment(group->findSegmentWithUID(QStringLiteral("C")), ms(1000)));

    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(group, &error);
    ASSERT_FALSE(data.isEmpty()) << messageOf(error).toStdString();
    auto decoded = plat::objectFromVariant<GroupSegment>(plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {GroupSegment::kClassName, BasicSegment::kClassName, QStringLiteral("QLXVector3")}, data, &error));
    ASSERT_TRUE(decoded) << messageOf(error).toStdString();
    ASSERT_EQ(decoded->numSegments(), 5u);
    const auto a = decoded->findSegmentWithUID(QStringLiteral("A"));
    const auto b = decoded->findSegmentWithUID(QStringLiteral("B"));
    const auto c = decoded->findSegmentWithUID(QStringLiteral("C"));
    auto between = std::dynamic_pointer_cast<TransitionSegment>(a->outTransition());
    ASSERT_TRUE(between);
    EXPECT_EQ(decoded->findSegmentWithUID(between->uid()), between); // the member itself
    EXPECT_EQ(between->fromSegment(), a);
    EXPECT_EQ(between->toSegment(), b);
    EXPECT_EQ(b->inTransition(), between);
    EXPECT_EQ(between->owningGroup(), decoded);
    auto out = std::dynamic_pointer_cast<TransitionSegment>(c->outTransition());
    ASSERT_TRUE(out);
    EXPECT_EQ(decoded->findSegmentWithUID(out->uid()), out);
    EXPECT_EQ(out->fromSegment(), c);
    EXPECT_TRUE(out->isContainedInSegment());
    EXPECT_EQ(out->targetTimeRange(), msRange(3000, 4000));
}

} // namespace

namespace {

std::shared_ptr<TransitionSegment> transitionOf(const std::shared_ptr<BasicSegment> &t)
{
    return std::dynamic_pointer_cast<TransitionSegment>(t);
}

TEST_F(GroupTransitionsTest, SplitCarriesTransitionsToTheParts)
{
    auto group = makeGroup({{"A", 0, 0, 6000}, {"B", 0, 6000, 9000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    auto in = group->addTransitionInToSegment(a, ms(2000));
    auto between = group->addTransitionFromSegment(a, b, ms(2000), false, false);
    ASSERT_TRUE(in && between);
    in->setTransitionCurve(5);
    between->setTransitionCurve(6);

    plat::ErrorPtr error;
    const auto rights = group->splitSegments({a}, ms(1000), MediaTime::zero(), nullptr, false, &error);
    ASSERT_TRUE(rights && rights->size() == 1u) << messageOf(error).toStdString();
    const auto right = rights->front();
    // The in-transition is made again on the 1 s left part, only as long as it.
    auto newIn = transitionOf(a->inTransition());
    ASSERT_TRUE(newIn);
    EXPECT_NE(newIn, in);
    EXPECT_EQ(newIn->targetTimeRange(), msRange(0, 1000));
    EXPECT_EQ(newIn->transitionCurve(), 5);
    EXPECT_FALSE(a->outTransition()); // the split passes no remainder on
    // The between transition now leads out of the right part.
    auto newBetween = transitionOf(right->outTransition());
    ASSERT_TRUE(newBetween);
    EXPECT_EQ(newBetween->toSegment(), b);
    EXPECT_EQ(b->inTransition(), newBetween);
    EXPECT_EQ(newBetween->targetTimeRange(), msRange(5000, 7000));
    EXPECT_EQ(newBetween->transitionCurve(), 6);
    EXPECT_FALSE(in->owningGroup());
    EXPECT_FALSE(between->owningGroup());
    EXPECT_EQ(group->numSegments(), 5u); // A, right part, B and two transitions
}

TEST_F(GroupTransitionsTest, SplitPassesTheRemainderOnWhenAsked)
{
    auto group = makeGroup({{"A", 0, 0, 6000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    auto in = group->addTransitionInToSegment(a, ms(2000));
    ASSERT_TRUE(in);
    const GroupSegment::SegmentPtr right = GroupSegment::splitSegmentAtTargetTime(a, ms(500), MediaTime::zero());
    ASSERT_TRUE(right);
    ASSERT_TRUE(group->addSegment(right));
    group->repositionTransitionSegmentsForSplitSegment(a, right, true);
    auto newIn = transitionOf(a->inTransition());
    ASSERT_TRUE(newIn);
    EXPECT_EQ(newIn->targetTimeRange(), msRange(0, 500));
    // A contained transition's remainder is an in-transition of the right part.
    auto rest = transitionOf(right->inTransition());
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->isContainedInSegment());
    EXPECT_EQ(rest->targetTimeRange(), msRange(500, 2000));
}

TEST_F(GroupTransitionsTest, CutWithRippleKeepsTransitionsOnWhatRemains)
{
    auto group = makeGroup({{"A", 0, 0, 6000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    ASSERT_TRUE(group->addTransitionInToSegment(a, ms(2000)));
    ASSERT_TRUE(group->addTransitionOutFromSegment(a, ms(1000)));
    plat::ErrorPtr error;
    ASSERT_TRUE(group->cutWithRange(msRange(1000, 3000), true, &error)) << messageOf(error).toStdString();
    EXPECT_EQ(a->targetTimeRange(), msRange(0, 1000));
    auto in = transitionOf(a->inTransition());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->targetTimeRange(), msRange(0, 1000));
    EXPECT_FALSE(a->outTransition());
    // The tail moved left by the cut and took the out-transition along.
    GroupSegment::SegmentPtr tail;
    for (const auto &member : group->segmentsExcludingTransitions())
        if (member != a)
            tail = member;
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->targetTimeRange(), msRange(1000, 4000));
    auto out = transitionOf(tail->outTransition());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->targetTimeRange(), msRange(3000, 4000));
    EXPECT_TRUE(out->isValid());
    EXPECT_EQ(group->numSegments(), 4u);
}

} // namespace

namespace {

TEST_F(GroupTransitionsTest, PasteAtThePlayheadRemakesTransitionsAmongThePasted)
{
    auto x = makeMember({"X", 0, 5000, 8000});
    auto y = makeMember({"Y", 0, 8000, 10000});
    auto outsider = makeMember({"Z", 0, 10000, 12000});
    auto between = TransitionSegment::transitionSegmentFrom(x, y, msRange(7500, 8500));
    between->setTransitionCurve(8);
    auto in = TransitionSegment::transitionSegmentFrom(nullptr, x, msRange(5000, 5500));
    auto dangling = TransitionSegment::transitionSegmentFrom(y, outsider, msRange(9500, 10500));
    x->setOutTransition(between);
    y->setInTransition(between);

    auto group = makeGroup({});
    plat::ErrorPtr error;
    const auto result = group->insertHydratedSegmentsAtPlayheadWithNewUIDs({x, between, in, y, dangling}, ms(20000),
                                                                           &error);
    ASSERT_TRUE(result) << messageOf(error).toStdString();
    ASSERT_EQ(result->size(), 4u); // X, Y and two remade transitions; the dangling one is dropped
    EXPECT_EQ((*result)[0], x);
    EXPECT_EQ((*result)[1], y);
    EXPECT_EQ(x->targetTimeRange(), msRange(20000, 23000));
    auto newBetween = transitionOf((*result)[2]);
    ASSERT_TRUE(newBetween);
    EXPECT_NE(newBetween, between);
    EXPECT_EQ(newBetween->fromSegment(), x);
    EXPECT_EQ(newBetween->toSegment(), y);
    EXPECT_EQ(newBetween->targetTimeRange(), msRange(22500, 23500));
    EXPECT_EQ(newBetween->transitionCurve(), 8);
    EXPECT_EQ(x->outTransition(), newBetween);
    auto newIn = transitionOf((*result)[3]);
    ASSERT_TRUE(newIn);
    EXPECT_EQ(x->inTransition(), newIn);
    EXPECT_EQ(newIn->targetTimeRange(), msRange(20000, 20500));
    EXPECT_EQ(group->numSegments(), 4u);
}

TEST_F(GroupTransitionsTest, CopyDragRemakesTransitionsBetweenTheCopies)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}, {"C", 0, 6000, 9000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    const auto c = group->findSegmentWithUID(QStringLiteral("C"));
    auto ab = group->addTransitionFromSegment(a, b, ms(1000), false, false);
    auto bc = group->addTransitionFromSegment(b, c, ms(1000), false, false);
    ASSERT_TRUE(ab && bc);
    for (const auto &segment : {a, b}) {
        // The track delta counts while the drag is under way.
        segment->setSegmentIsBeingDragged(true);
        segment->dragState()->setSnappedDraggingValid(true);
        segment->dragState()->setSnappedDraggingDelta(ms(20000));
        segment->dragState()->setSnappedTrackDelta(1);
    }
    plat::ErrorPtr error;
    const auto result = group->copySegmentsAndInsertAtSnappedLocationWithNewUIDs({a, b, c, ab, bc}, &error);
    ASSERT_TRUE(result) << messageOf(error).toStdString();
    ASSERT_EQ(result->size(), 3u); // copies of A and B and the one transition between them
    const auto copyA = (*result)[0];
    const auto copyB = (*result)[1];
    auto remade = transitionOf((*result)[2]);
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->fromSegment(), copyA);
    EXPECT_EQ(remade->toSegment(), copyB);
    EXPECT_EQ(remade->targetTimeRange(), msRange(22500, 23500));
    EXPECT_EQ(remade->zOrder(), 1);
    EXPECT_EQ(a->outTransition(), ab); // the originals keep theirs
    EXPECT_EQ(b->outTransition(), bc);
}

} // namespace

namespace {

TEST_F(GroupTransitionsTest, OldFadesBecomeTransitions)
{
    struct Case
    {
        const char *what;
        bool enabled;
        double in, inStart, inEnd, out, outStart, outEnd;
        qint64 inMs; // 0: no in-transition
        qint64 outMs; // 0: no out-transition
    };
    const Case cases[] = {
        {"fade in and out", true, 1.5, 0, 1, 2, 1, 0, 1500, 2000},
        {"short fades take the minimum length", true, 0.05, 0, 1, 0.02, 1, 0, 100, 100},
        {"fades that do not rise or fall", true, 1, 1, 1, 1, 0, 1, 0, 0},
        {"no fade durations", true, 0, 0, 1, 0, 1, 0, 0, 0},
        {"ramp switched off", false, 1, 0, 1, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        auto project = Project::project();
        auto segment = makeMember({"A", 0, 0, 6000});
        ASSERT_TRUE(project->addSegment(segment));
        auto ramp = segment->opacityEffect()->ramp();
        ramp->setRamp(c.in, c.inStart, c.inEnd, c.out, c.outStart, c.outEnd);
        ramp->setEnabled(c.enabled);
        project->setObjectProperty(kProjectUpgradeSteps, QVariantList {});

        project->upgradeFadeEffectsToTransitions();
        EXPECT_TRUE(project->hasUpgradeBeenPerformed(Project::kUpgradeStepMoveFadeEffectsToTransitions)) << c.what;
        EXPECT_FALSE(segment->effectHavingName(kEffectNameOpacity)) << c.what; // the fade itself is gone
        auto in = transitionOf(segment->inTransition());
        auto out = transitionOf(segment->outTransition());
        EXPECT_EQ(bool(in), c.inMs != 0) << c.what;
        EXPECT_EQ(bool(out), c.outMs != 0) << c.what;
        if (in) {
            EXPECT_EQ(in->targetTimeRange(), msRange(0, c.inMs)) << c.what;
            EXPECT_EQ(in->transitionType(), QStringLiteral("crossfade")) << c.what;
            EXPECT_EQ(in->transitionCurve(), 0) << c.what;
        }
        if (out) {
            EXPECT_EQ(out->targetTimeRange(), msRange(6000 - c.outMs, 6000)) << c.what;
        }
    }
}

TEST_F(GroupTransitionsTest, FadesStayWhileTransitionsAreSwitchedOff)
{
    for (const bool supported : {false, true}) {
        auto project = Project::project();
        auto segment = makeMember({"A", 0, 0, 6000});
        ASSERT_TRUE(project->addSegment(segment));
        auto ramp = segment->opacityEffect()->ramp();
        ramp->setRamp(1, 0, 1, 0, 1, 1);
        ramp->setEnabled(true);
        project->setObjectProperty(kProjectUpgradeSteps,
                                   QVariantList {Project::kUpgradeStepConvertToPoints,
                                                 Project::kUpgradeStepConvertTextToScaledText,
                                                 Project::kUpgradeStepBreakDependencyOnCompletedRecording});
        Project::setSupportsTransitions(supported);
        project->upgradePropertiesAfterFirstAssetResolution();
        Project::setSupportsTransitions(true);
        EXPECT_EQ(project->hasUpgradeBeenPerformed(Project::kUpgradeStepMoveFadeEffectsToTransitions), supported);
        EXPECT_EQ(bool(segment->effectHavingName(kEffectNameOpacity)), !supported);
        EXPECT_EQ(bool(segment->inTransition()), supported);
    }
}

} // namespace

namespace {

TEST_F(GroupTransitionsTest, SnappingSkipsEdgesHiddenByBetweenTransitions)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    ASSERT_TRUE(group->addTransitionInToSegment(a, ms(1000)));
    ASSERT_TRUE(group->addTransitionFromSegment(a, b, ms(1000), false, false));
    std::vector<MediaTime> times;
    for (const auto &time : group->interestingTimesInRange(msRange(0, 10000)))
        if (std::find(times.begin(), times.end(), time) == times.end())
            times.push_back(time);
    std::sort(times.begin(), times.end());
    // The cut under the between transition (3 s) is no snap point; the start
    // under the in-transition, B's free end and the transitions' own edges are.
    EXPECT_EQ(times, (std::vector<MediaTime> {ms(0), ms(1000), ms(2500), ms(3500), ms(6000)}));
}

} // namespace

namespace {

TEST_F(GroupTransitionsTest, MovingToAnotherTrackDropsTheBrokenTransition)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    auto between = group->addTransitionFromSegment(a, b, ms(2000), false, false);
    auto in = group->addTransitionInToSegment(b, ms(500)); // replaces nothing: B's in is the between one
    ASSERT_TRUE(between && in);
    EXPECT_FALSE(between->owningGroup()); // the new in-transition took B's start
    auto out = group->addTransitionOutFromSegment(a, ms(500));
    ASSERT_TRUE(out);
    plat::ErrorPtr error;
    ASSERT_TRUE(group->moveSegmentsInZOrder({b}, true, 1, false, &error)) << messageOf(error).toStdString();
    EXPECT_EQ(b->zOrder(), 1);
    // Contained transitions move with their segment and stay.
    EXPECT_EQ(b->inTransition(), in);
    EXPECT_EQ(in->zOrder(), 1);
    EXPECT_EQ(a->outTransition(), out);

    auto group2 = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
    const auto a2 = group2->findSegmentWithUID(QStringLiteral("A"));
    const auto b2 = group2->findSegmentWithUID(QStringLiteral("B"));
    auto between2 = group2->addTransitionFromSegment(a2, b2, ms(2000), false, false);
    ASSERT_TRUE(between2);
    ASSERT_TRUE(group2->moveSegmentsInZOrder({b2}, true, 1, false, &error)) << messageOf(error).toStdString();
    EXPECT_FALSE(between2->owningGroup());
    EXPECT_FALSE(a2->hasAnyTransitions());
    EXPECT_FALSE(b2->hasAnyTransitions());
    EXPECT_EQ(group2->numSegments(), 2u);
}

} // namespace

namespace {

TEST_F(GroupTransitionsTest, DraggedTransitionsNeverComeBack)
{
    auto project = Project::project();
    auto a = makeMember({"A", 0, 0, 3000});
    ASSERT_TRUE(project->addSegment(a));
    auto dragged = TransitionSegment::transitionSegmentFrom<DraggedTransitionSegment>(nullptr, a, msRange(0, 1000));
    ASSERT_TRUE(project->addSegment(dragged));
    EXPECT_EQ(a->inTransition(), dragged);
    const auto snapshot = project->prepareUndoState();
    project->removeSegment(dragged);
    ASSERT_TRUE(project->performUndoUsingPreviousState(snapshot));
    EXPECT_FALSE(project->findSegmentWithUID(dragged->uid())); // an undo never puts it back
    EXPECT_FALSE(a->inTransition());

    // Loading repairs drop one left over from a drag, and keep a transition
    // whose segment is missing (only told of).
    ASSERT_TRUE(project->addSegment(dragged));
    auto orphan = TransitionSegment::transitionSegmentFrom(nullptr, makeMember({"gone", 0, 5000, 6000}),
                                                           msRange(5000, 5500));
    ASSERT_TRUE(project->addSegment(orphan));
    project->checkSegmentValidity();
    EXPECT_FALSE(dragged->owningGroup());
    EXPECT_EQ(orphan->owningGroup(), project);
    EXPECT_FALSE(orphan->isValid());
}

} // namespace

namespace {

TEST_F(GroupTransitionsTest, GroupCopiesJoinTheirOwnTransitions)
{
    auto group = makeGroup({{"A", 0, 0, 3000}, {"B", 0, 3000, 6000}});
    const auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto b = group->findSegmentWithUID(QStringLiteral("B"));
    auto between = group->addTransitionFromSegment(a, b, ms(1000), false, false);
    ASSERT_TRUE(between);

    auto copy = std::dynamic_pointer_cast<GroupSegment>(group->copySegment());
    ASSERT_TRUE(copy);
    const auto copyA = GroupSegment::findSegmentWithUID(QStringLiteral("A"), copy->segments());
    const auto copyB = GroupSegment::findSegmentWithUID(QStringLiteral("B"), copy->segments());
    auto copyT = transitionOf(GroupSegment::findSegmentWithUID(between->uid(), copy->segments()));
    ASSERT_TRUE(copyA && copyB && copyT);
    EXPECT_NE(copyA, a);
    EXPECT_EQ(copyT->fromSegment(), copyA); // never the original member
    EXPECT_EQ(copyT->toSegment(), copyB);
    EXPECT_EQ(copyA->outTransition(), copyT);
    EXPECT_EQ(copyB->inTransition(), copyT);
    EXPECT_EQ(a->outTransition(), between); // the original is untouched

    // The copy's archive holds its own three members and nothing of the original.
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(copy, &error);
    ASSERT_FALSE(data.isEmpty()) << messageOf(error).toStdString();
    auto decoded = plat::objectFromVariant<GroupSegment>(plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {GroupSegment::kClassName, BasicSegment::kClassName, QStringLiteral("QLXVector3")}, data, &error));
    ASSERT_TRUE(decoded) << messageOf(error).toStdString();
    EXPECT_EQ(decoded->numSegments(), 3u);
    auto decodedT = transitionOf(decoded->findSegmentWithUID(between->uid()));
    ASSERT_TRUE(decodedT);
    EXPECT_EQ(decodedT->fromSegment(), decoded->findSegmentWithUID(QStringLiteral("A")));
}

} // namespace
