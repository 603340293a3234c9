// The live scene's fading text items in a scene: the key-press label's fader
// made by the first update with its segment's fade length, the mouse label
// starting invisible and held while a button is down, and the effect opacity
// each update sets.
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "Recording/KelvaneLiveTextItems.h"
#include "Recording/KelvaneRealtimeKeypressSegment.h"

#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include <QtGui/QFont>

#include <gtest/gtest.h>

using namespace media_item_test;

namespace {

struct LiveTextClock
{
    double now = 100.0;
    OpacityFadeOut::Clock clock()
    {
        return [this] { return now; };
    }
};

template <class Segment> void liveTextPrepare(Segment &segment, const QString &name)
{
    segment.setName(name);
    segment.setProjectIndependentDefaults();
    segment.setText(QStringLiteral("Shift A"));
    segment.setSize(ZephroSize::sizeWithPixels(QSizeF(160, 60), 1.0));
    segment.setScale(QLXVector3::vectorWithX(1, 1, 1));
}

OSGCustomItemFactory::Factory liveTextFactory()
{
    return [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
              const std::shared_ptr<OSGOpenGLContextMaster> &master) -> OSGMediaItemPtr {
        if (std::dynamic_pointer_cast<KelvaneRealtimeKeypressSegment>(owner))
            return KelvaneRealtimeOSGKeypressItem::realtimeKeypressItemWithSegment(owner, master, scene, undo);
        return KelvaneFadeOutTextItem::fadeOutTextItemWithSegment(owner, master, scene, undo);
    };
}

} // namespace

TEST(LiveTextItems, TheKeypressLabelFadesWithItsSegmentsLength)
{
    auto keys = BasicSegment::segmentWithTimeRange<KelvaneRealtimeKeypressSegment>(
        plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
    liveTextPrepare(*keys, QStringLiteral("keys"));
    keys->setFadeDuration(3.0);
    ItemTestProject fixture(keys, liveTextFactory());
    auto item = std::dynamic_pointer_cast<KelvaneRealtimeOSGKeypressItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kelvaneSegment(), keys);

    // A key before the first update changes nothing: no fader yet.
    item->anotherKeyWasPressed();
    EXPECT_EQ(item->fader(), nullptr);
    item->updateTraversalCallback(nullptr);
    ASSERT_NE(item->fader(), nullptr);
    EXPECT_DOUBLE_EQ(item->fader()->fadeDuration(), 3.0) << "made with the segment's length";
    EXPECT_DOUBLE_EQ(item->fader()->timeBeforeFadingOut(), 2.0);
    EXPECT_DOUBLE_EQ(item->effectOpacity(), 0.0) << "invisible until the first key";

    // An existing fader keeps its length.
    keys->setFadeDuration(1.0);
    item->updateTraversalCallback(nullptr);
    EXPECT_DOUBLE_EQ(item->fader()->fadeDuration(), 3.0);

    // With a clock of the test's: full for 2 s after the key, half way
    // through the 3 s fade at 3.5 s, gone after 5 s.
    LiveTextClock clock;
    item->setFader(std::make_unique<OpacityFadeOut>(3.0, 2.0, clock.clock()));
    item->anotherKeyWasPressed();
    struct Row
    {
        double at, opacity;
    };
    for (const Row &row : {Row {0.0, 1.0}, Row {2.0, 1.0}, Row {3.5, 0.5}, Row {5.1, 0.0}}) {
        clock.now = 100.0 + row.at;
        item->updateTraversalCallback(nullptr);
        EXPECT_NEAR(item->effectOpacity(), row.opacity, 1e-9) << row.at;
    }
    EXPECT_FALSE(item->fader()->lastActivityTime().has_value());
}

TEST(LiveTextItems, TheMouseLabelStartsInvisibleAndFadesAfterTheMatchingRelease)
{
    auto label = TextSegment::textSegmentWithString(QStringLiteral("Left click"),
                                                    QFont(QStringLiteral("DejaVu Sans"), 30), plat::MediaTime::zero(),
                                                    plat::MediaTime::makeWithSeconds(10, 600));
    label->setName(QStringLiteral("mouseClickLabel"));
    label->setSize(ZephroSize::sizeWithPixels(QSizeF(160, 60), 1.0));
    label->setScale(QLXVector3::vectorWithX(1, 1, 1));
    ItemTestProject fixture(label, liveTextFactory());
    auto item = std::dynamic_pointer_cast<KelvaneFadeOutTextItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->fader().lastActivityTime().has_value()) << "faded out when its graph was built";
    item->updateTraversalCallback(nullptr);
    EXPECT_DOUBLE_EQ(item->effectOpacity(), 0.0);

    LiveTextClock clock;
    item->setFader(std::make_unique<OpacityFadeOut>(1.25, 0.0, clock.clock()));
    item->mouseWasClicked();
    EXPECT_TRUE(item->mouseEvent());
    clock.now += 3.0;
    item->updateTraversalCallback(nullptr);
    EXPECT_DOUBLE_EQ(item->effectOpacity(), 1.0) << "held while the button is down";
    item->keyWasReleased();
    clock.now += 0.5;
    item->updateTraversalCallback(nullptr);
    EXPECT_DOUBLE_EQ(item->effectOpacity(), 1.0) << "a key's release does not end a click";
    item->mouseWasReleased();
    item->updateTraversalCallback(nullptr);
    EXPECT_DOUBLE_EQ(item->effectOpacity(), 1.0) << "a long hold fades fast, from full";
    clock.now += 0.125;
    item->updateTraversalCallback(nullptr);
    EXPECT_NEAR(item->effectOpacity(), 0.5, 1e-9);
    clock.now += 0.2;
    item->updateTraversalCallback(nullptr);
    EXPECT_DOUBLE_EQ(item->effectOpacity(), 0.0);
}
