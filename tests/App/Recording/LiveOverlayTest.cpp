// The live scene's overlays on a manual clock: the fade timer of the
// key-press and mouse labels, the live key-press segment's fade length, the
// click markers (their graph, colour, fade, release, expiry and dragging),
// the camera's picture-in-picture placement and the overlays' repositioning
// when the captured size changes.
#include "Recording/CameraPlacement.h"
#include "Recording/ColorAndFadeTextureOverTimeCallback.h"
#include "Recording/KelvaneRealtimeKeypressSegment.h"
#include "Recording/LiveLabelFading.h"
#include "Recording/OpacityFadeOut.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/SegmentPositioner.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Input/InputEvent.h"
#include "Platform/Input/ModifierFlags.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <osg/Array>
#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/Texture2D>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A clock the test moves by hand.
struct OverlayManualClock
{
    std::shared_ptr<double> seconds = std::make_shared<double>(1000.0);
    std::function<double()> function() const
    {
        return [s = seconds] { return *s; };
    }
    void advance(double by) const { *seconds += by; }
};

TEST(LiveOverlayFader, FollowsTheActivityAndTheCurve)
{
    OverlayManualClock clock;
    OpacityFadeOut fader(1.5, 2.0, clock.function());
    EXPECT_EQ(fader.updateFaderValue(), 0.0) << "a new fader is faded out";

    fader.activityFired();
    struct Step
    {
        double at; // seconds after the activity
        double opacity;
    };
    // Full for the pause, then the in-out cubic curve over the fade.
    const Step steps[] = {{0.0, 1.0},  {1.99, 1.0},
                          {2.0, 1.0},  {2.375, 1.0 - 4 * std::pow(0.25, 3)},
                          {2.75, 0.5}, {3.125, std::pow(0.5, 3) / 2.0},
                          {3.49, -1.0}};
    double elapsed = 0.0;
    for (const Step &step : steps) {
        clock.advance(step.at - elapsed);
        elapsed = step.at;
        const double value = fader.updateFaderValue();
        if (step.opacity >= 0.0)
            EXPECT_NEAR(value, step.opacity, 1e-9) << "at " << step.at;
        else
            EXPECT_GT(value, 0.0);
    }
    clock.advance(0.02);
    EXPECT_EQ(fader.updateFaderValue(), 0.0);
    EXPECT_FALSE(fader.lastActivityTime()) << "the fade's end forgets the activity";

    // Held: full however long ago.
    fader.activityFired(false);
    clock.advance(60.0);
    EXPECT_EQ(fader.updateFaderValue(), 1.0);
    fader.setToFadedOut();
    EXPECT_EQ(fader.updateFaderValue(), 0.0);
}

TEST(LiveOverlayFader, ReleasingAHeldLabelFadesAsTheLabelsDo)
{
    // The mouse label: 1.25 s fade, no pause.
    OverlayManualClock clock;
    OpacityFadeOut label(1.25, 0.0, clock.function());

    // A click held 0.5 s goes on as if the fade had begun at the press.
    label.activityFired(false);
    clock.advance(0.5);
    EXPECT_EQ(label.updateFaderValue(), 1.0);
    label.fadeOutNow();
    EXPECT_FALSE(label.fadeOutFast());
    EXPECT_NEAR(label.updateFaderValue(), 1.0 - OpacityFadeOut::inOutCubic(0.4), 1e-9);
    clock.advance(0.76);
    EXPECT_EQ(label.updateFaderValue(), 0.0) << "gone 1.25 s after the press";

    // A click held 3 s fades in 0.25 s from full.
    label.activityFired(false);
    clock.advance(3.0);
    label.fadeOutNow();
    EXPECT_TRUE(label.fadeOutFast());
    EXPECT_EQ(label.updateFaderValue(), 1.0);
    clock.advance(0.125);
    EXPECT_NEAR(label.updateFaderValue(), 0.5, 1e-9);
    clock.advance(0.13);
    EXPECT_EQ(label.updateFaderValue(), 0.0);

    // Never pressed: a fast fade that is over at once.
    OpacityFadeOut idle(1.25, 0.0, clock.function());
    idle.fadeOutNow();
    EXPECT_TRUE(idle.fadeOutFast());
}

TEST(LiveOverlayKeypressSegment, FadeDurationIsADefaultAndAProperty)
{
    auto segment = std::make_shared<KelvaneRealtimeKeypressSegment>();
    segment->setProjectIndependentDefaults();
    EXPECT_DOUBLE_EQ(segment->fadeDuration(), 1.5);
    EXPECT_TRUE(segment->setValueForKey(3.0, kKelvaneKeypressFadeDuration));
    EXPECT_DOUBLE_EQ(segment->fadeDuration(), 3.0);
    EXPECT_DOUBLE_EQ(segment->valueForKey(QStringLiteral("fadeDuration")).toDouble(), 3.0);
    EXPECT_EQ(KelvaneRealtimeKeypressSegment::uniformScaleMultiplier(), 2);
    // A fader made from the segment fades over its length.
    OverlayManualClock clock;
    OpacityFadeOut fader(segment->fadeDuration(), clock.function());
    fader.activityFired();
    clock.advance(2.0 + 1.5);
    EXPECT_NEAR(fader.updateFaderValue(), 0.5, 1e-9);
}

TEST(LiveOverlayLabelFading, OnlyTheReleaseOfTheLatestPressLetsTheMouseLabelFade)
{
    OverlayManualClock clock;
    MouseLabelFading label(clock.function());
    label.graphWasBuilt();
    EXPECT_EQ(label.opacityForFrame(), 0.0) << "the label starts invisible";

    label.mouseWasClicked();
    label.keyWasPressed(); // a key while the button is down
    label.mouseWasReleased(); // not the latest press: still held
    clock.advance(5.0);
    EXPECT_EQ(label.opacityForFrame(), 1.0);
    label.keyWasReleased(); // held past the whole fade: 0.25 s
    EXPECT_EQ(label.opacityForFrame(), 1.0);
    clock.advance(0.3);
    EXPECT_EQ(label.opacityForFrame(), 0.0);

    label.mouseWasClicked();
    clock.advance(0.25);
    label.mouseWasReleased();
    EXPECT_NEAR(label.opacityForFrame(), 1.0 - OpacityFadeOut::inOutCubic(0.2), 1e-9);
}

TEST(LiveOverlayLabelFading, TheKeyLabelIsMadeByTheFirstFrameWithTheSegmentsLength)
{
    OverlayManualClock clock;
    KeypressLabelFading keys(clock.function());
    keys.anotherKeyWasPressed(); // before the first frame: nothing to fire
    EXPECT_EQ(keys.fader(), nullptr);
    EXPECT_EQ(keys.opacityForFrame(3.0), 0.0);
    ASSERT_NE(keys.fader(), nullptr);
    EXPECT_DOUBLE_EQ(keys.fader()->fadeDuration(), 3.0);
    EXPECT_DOUBLE_EQ(keys.fader()->timeBeforeFadingOut(), 2.0);
    keys.anotherKeyWasPressed();
    clock.advance(2.0 + 1.5);
    EXPECT_NEAR(keys.opacityForFrame(1.5), 0.5, 1e-9) << "an existing fader keeps the length it was made with";
}

// --- Click markers --------------------------------------------------------------------------

osg::Geometry *clickDrawableOf(osg::MatrixTransform &marker)
{
    auto *geode = marker.getChild(0)->asGeode();
    return geode ? geode->getDrawable(0)->asGeometry() : nullptr;
}

osg::Vec4f clickColorOf(osg::Geometry &geometry)
{
    auto *colors = dynamic_cast<osg::Vec4Array *>(geometry.getColorArray());
    return colors && colors->size() == 1 ? (*colors)[0] : osg::Vec4f(-1, -1, -1, -1);
}

TEST(LiveOverlayClickMarker, IsACentredTexturedQuadDrawnWithoutShaders)
{
    std::function<bool()> expired;
    osg::ref_ptr<osg::MatrixTransform> marker = RecordingOSGHelper::createMouseAnimationNode(
        QStringLiteral("circle-filled"), QPointF(640, 360), 1.25, QColor(255, 0, 255), &expired);
    ASSERT_TRUE(marker.valid());
    EXPECT_EQ(marker->getMatrix().getTrans(), osg::Vec3d(608, 0, 328));
    ASSERT_EQ(marker->getNumChildren(), 1u);
    auto *geode = marker->getChild(0)->asGeode();
    ASSERT_NE(geode, nullptr);
    EXPECT_EQ(geode->getName(), "click animation");
    ASSERT_EQ(geode->getNumDrawables(), 1u);
    osg::Geometry *quad = geode->getDrawable(0)->asGeometry();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->getName(), "click drawable");
    EXPECT_FALSE(quad->getUseDisplayList());
    EXPECT_EQ(quad->getDataVariance(), osg::Object::DYNAMIC);
    auto *vertices = dynamic_cast<osg::Vec3Array *>(quad->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    osg::BoundingBox box;
    for (const auto &v : *vertices)
        box.expandBy(v);
    EXPECT_EQ(box._min, osg::Vec3(0, 0, 0));
    EXPECT_EQ(box._max, osg::Vec3(64, 0, 64));
    ASSERT_NE(dynamic_cast<ColorAndFadeTextureOverTimeCallback *>(quad->getUpdateCallback()), nullptr);

    osg::StateSet *state = geode->getStateSet();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getMode(GL_LIGHTING) & osg::StateAttribute::ON, 0u);
    auto *texture = dynamic_cast<osg::Texture2D *>(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->getImage(), nullptr);
    auto *blend = dynamic_cast<osg::BlendFunc *>(state->getAttribute(osg::StateAttribute::BLENDFUNC));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->getSource(), GLenum(GL_ONE));
    EXPECT_EQ(blend->getDestination(), GLenum(GL_ONE_MINUS_SRC_ALPHA));
    const osg::StateSet::RefAttributePair *program = state->getAttributePair(osg::StateAttribute::PROGRAM);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->second & osg::StateAttribute::PROTECTED);

    ASSERT_TRUE(expired);
    EXPECT_FALSE(expired());
    marker = nullptr;
    EXPECT_TRUE(expired()) << "a marker that is gone counts as expired";

    EXPECT_FALSE(
        RecordingOSGHelper::createMouseAnimationNode(QStringLiteral("../circle-filled"), QPointF(), 1.25, Qt::red)
            .valid());
}

osg::Texture *clickTextureOf(osg::MatrixTransform &marker)
{
    auto *geode = marker.getChild(0)->asGeode();
    osg::StateSet *state = geode ? geode->getStateSet() : nullptr;
    return state ? dynamic_cast<osg::Texture *>(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE)) : nullptr;
}

// Two clicks a second make two markers a second: each picture is read and
// made a texture once, and markers of the same picture share it whatever
// their colours.
TEST(LiveOverlayClickMarker, MarkersOfOnePictureShareItsTexture)
{
    const auto marker = [](const char *style, const QColor &colour) {
        return RecordingOSGHelper::createMouseAnimationNode(QString::fromLatin1(style), QPointF(10, 20), 1.25, colour);
    };
    const osg::ref_ptr<osg::MatrixTransform> first = marker("circle-filled", QColor(255, 0, 255));
    const osg::ref_ptr<osg::MatrixTransform> second = marker("circle-filled", Qt::yellow);
    const osg::ref_ptr<osg::MatrixTransform> other = marker("circle-outline", QColor(255, 0, 255));
    ASSERT_TRUE(first.valid() && second.valid() && other.valid());
    ASSERT_NE(clickTextureOf(*first), nullptr);
    EXPECT_EQ(clickTextureOf(*first), clickTextureOf(*second));
    EXPECT_NE(clickTextureOf(*first), clickTextureOf(*other)) << "another picture has its own texture";
    EXPECT_NE(clickDrawableOf(*first)->getColorArray(), clickDrawableOf(*second)->getColorArray())
        << "each marker keeps its own colour";
}

TEST(LiveOverlayClickMarker, HoldsItsColourThenFadesFromTheRelease)
{
    struct Case
    {
        double releasedAfter;
        double fade;
    };
    // Released before the hold time, after it, and after hold and fade.
    for (const Case c : {Case {0.5, 1.25}, Case {1.5, 1.25}, Case {3.0, 0.25}}) {
        SCOPED_TRACE(c.releasedAfter);
        OverlayManualClock clock;
        osg::ref_ptr<ColorAndFadeTextureOverTimeCallback> callback = new ColorAndFadeTextureOverTimeCallback(
            1.25, QColor(255, 0, 255, 255), clock.function());
        osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
        callback->update(nullptr, quad.get());
        EXPECT_EQ(clickColorOf(*quad), osg::Vec4f(1, 0, 1, 1));
        const osg::Array *array = quad->getColorArray();
        clock.advance(c.releasedAfter);
        callback->update(nullptr, quad.get());
        EXPECT_EQ(clickColorOf(*quad), osg::Vec4f(1, 0, 1, 1)) << "full colour while held";
        callback->mouseHasBeenReleased();
        EXPECT_DOUBLE_EQ(callback->fadeDuration(), c.fade);
        clock.advance(c.fade / 2.0);
        callback->update(nullptr, quad.get());
        EXPECT_NEAR(clickColorOf(*quad).x(), 0.5, 1e-6) << "premultiplied";
        EXPECT_NEAR(clickColorOf(*quad).w(), 0.5, 1e-6);
        EXPECT_EQ(quad->getColorArray(), array) << "the colour is changed in place";
        // A second release changes nothing.
        callback->mouseHasBeenReleased();
        EXPECT_DOUBLE_EQ(callback->fadeDuration(), c.fade);
        clock.advance(c.fade / 2.0 + 0.01);
        callback->update(nullptr, quad.get());
        EXPECT_TRUE(callback->expired());
        EXPECT_EQ(clickColorOf(*quad), osg::Vec4f(0, 0, 0, 0));
    }
}

TEST(LiveOverlayClickMarker, ReleaseReachesEveryMarkerAndDragMovesTheNewest)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> screencast = new osg::Group;
    root->addChild(screencast.get());
    std::vector<osg::ref_ptr<osg::MatrixTransform>> markers;
    for (int i = 0; i < 3; ++i) {
        markers.push_back(RecordingOSGHelper::createMouseAnimationNode(QStringLiteral("circle-outline"),
                                                                       QPointF(100 * i, 50), 1.25, Qt::yellow));
        ASSERT_TRUE(markers.back().valid());
        screencast->addChild(markers.back().get());
    }
    RecordingOSGHelper::updateMouseAnimationPosition(QPointF(500, 400), root.get());
    EXPECT_EQ(markers[0]->getMatrix().getTrans(), osg::Vec3d(-32, 0, 18));
    EXPECT_EQ(markers[1]->getMatrix().getTrans(), osg::Vec3d(68, 0, 18));
    EXPECT_EQ(markers[2]->getMatrix().getTrans(), osg::Vec3d(468, 0, 368)) << "only the newest follows the drag";

    RecordingOSGHelper::notifyExistingAnimationsOfMouseUp(root.get());
    for (const auto &marker : markers) {
        auto *callback = dynamic_cast<ColorAndFadeTextureOverTimeCallback *>(
            clickDrawableOf(*marker)->getUpdateCallback());
        ASSERT_NE(callback, nullptr);
        EXPECT_TRUE(callback->released());
    }
    EXPECT_EQ(RecordingOSGHelper::convertPointFromGlobalToScreenFrame(QPointF(2000, 300), QRectF(1920, 0, 1280, 1024)),
              QPointF(80, 300));
}

// --- The label near the pointer ------------------------------------------------------------

plat::InputEvent labelClick(plat::InputEventType type, std::int64_t clicks, plat::ModifierFlags::Flags flags)
{
    plat::InputEvent event;
    event.type = type;
    event.clickCount = clicks;
    event.modifierFlags = flags;
    return event;
}

plat::InputEvent labelKey(std::int64_t keyCode, const QString &characters, plat::ModifierFlags::Flags flags)
{
    plat::InputEvent event;
    event.type = plat::InputEventType::KeyDown;
    event.keyCode = keyCode;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.modifierFlags = flags;
    return event;
}

TEST(LiveOverlayLabel, ClickTextsFollowTheOptions)
{
    using plat::InputEventType;
    using plat::ModifierFlags;
    const MouseLabelOptions all {true, true, true};
    struct Case
    {
        plat::InputEvent event;
        MouseLabelOptions options;
        QString text;
    };
    const Case cases[] = {
        {labelClick(InputEventType::LeftMouseDown, 2, ModifierFlags::kCommand), all,
         QStringLiteral("\u2318 Left click (2)")},
        {labelClick(InputEventType::LeftMouseDown, 1, 0), all, QStringLiteral("Left click")},
        {labelClick(InputEventType::RightMouseDown, 1, ModifierFlags::kShift | ModifierFlags::kControl), all,
         QStringLiteral("\u2303\u21E7 Right click")},
        {labelClick(InputEventType::OtherMouseDown, 3, 0), all, QStringLiteral("Middle click (3)")},
        {labelClick(InputEventType::LeftMouseDown, 1, 0), MouseLabelOptions {false, false, true},
         QStringLiteral("(1)")},
        {labelClick(InputEventType::LeftMouseDown, 2, ModifierFlags::kOption), MouseLabelOptions {true, false, false},
         QStringLiteral("\u2325")},
        {labelClick(InputEventType::LeftMouseDown, 2, ModifierFlags::kOption), MouseLabelOptions {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordingOSGHelper::labelTextForClick(c.event, c.options), c.text) << c.text.toStdString();
}

TEST(LiveOverlayLabel, KeyTextsShowShiftedCharactersAndVisibleSymbols)
{
    using plat::ModifierFlags;
    struct Case
    {
        plat::InputEvent event;
        QString text;
    };
    const Case cases[] = {
        {labelKey(40, QStringLiteral("k"), 0), QStringLiteral("K")},
        {labelKey(40, QStringLiteral("K"), ModifierFlags::kShift), QStringLiteral("\u21E7K")},
        {labelKey(18, QStringLiteral("!"), ModifierFlags::kShift), QStringLiteral("!")},
        {labelKey(18, QStringLiteral("!"), ModifierFlags::kShift | ModifierFlags::kCapsLock),
         QStringLiteral("\u21E7!")},
        {labelKey(53, QStringLiteral("\u001B"), ModifierFlags::kCommand), QStringLiteral("\u2318\u241B")},
        {labelKey(49, QStringLiteral(" "), ModifierFlags::kControl | ModifierFlags::kOption),
         QStringLiteral("\u2303\u2325\u2423")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordingOSGHelper::labelTextForKeypress(c.event), c.text) << c.text.toStdString();
    // A key without a printable character shows its glyph.
    const plat::InputEvent arrow = labelKey(126, QString(QChar(0xF700)), ModifierFlags::kShift);
    EXPECT_FALSE(RecordingOSGHelper::labelTextForKeypress(arrow).contains(QChar(0xF700)));
    EXPECT_TRUE(RecordingOSGHelper::labelTextForKeypress(arrow).startsWith(QChar(0x21E7)));
}

// --- Camera placement ------------------------------------------------------------------------

TEST(LiveCameraPlacement, TargetsOfTheThreePositions)
{
    using namespace CameraPlacement;
    struct Fit
    {
        QSizeF area;
        QSizeF camera;
        QSizeF fitted;
        double scaleX;
        double scaleZ;
    };
    const Fit fits[] = {
        {QSizeF(1024, 768), QSizeF(1280, 720), QSizeF(1024, 576), 0.8, 0.8},
        {QSizeF(2560, 1080), QSizeF(1280, 720), QSizeF(1920, 1080), 1.5, 1.5},
        {QSizeF(1280, 720), QSizeF(1280, 720), QSizeF(1280, 720), 1.0, 1.0},
    };
    PIPState pip;
    pip.scale = Vector {0.3, 1.0, 0.3};
    pip.translation = Vector {400, 0, -200};
    pip.rotation = Vector {0, 15, 0};
    pip.opacity = 0.75f;
    for (const Fit &fit : fits) {
        EXPECT_EQ(fittedCameraSize(fit.area, fit.camera), fit.fitted);
        const Target full = targetForPosition(kCameraPositionFull, fit.area, fit.camera, pip);
        ASSERT_TRUE(full.scale);
        EXPECT_DOUBLE_EQ((*full.scale)[0], fit.scaleX);
        EXPECT_DOUBLE_EQ((*full.scale)[1], 1.0);
        EXPECT_DOUBLE_EQ((*full.scale)[2], fit.scaleZ);
        EXPECT_EQ(full.translation, (Vector {0, 0, 0}));
        EXPECT_EQ(full.rotation, (Vector {0, 0, 0}));
        EXPECT_FLOAT_EQ(full.opacity, 0.75f);
    }
    const Target inPicture = targetForPosition(kCameraPositionPIP, QSizeF(1024, 768), QSizeF(1280, 720), pip);
    EXPECT_EQ(inPicture.scale, pip.scale);
    EXPECT_EQ(inPicture.translation, pip.translation);
    EXPECT_EQ(inPicture.rotation, pip.rotation);
    EXPECT_FLOAT_EQ(inPicture.opacity, 0.75f);
    for (int hidden : {kCameraPositionHidden, 7, -1}) {
        const Target target = targetForPosition(hidden, QSizeF(1024, 768), QSizeF(1280, 720), pip);
        EXPECT_FALSE(target.scale || target.translation || target.rotation);
        EXPECT_EQ(target.opacity, 0.0f);
    }
}

// --- Repositioning overlays --------------------------------------------------------------------

struct PositionerCase
{
    const char *name;
    QSizeF from, to;
    QSizeF overlay;
    double tx, tz;
    double scale; // expected scale multiplier
    double expectX, expectZ;
};

void PrintTo(const PositionerCase &c, std::ostream *out) { *out << c.name; }

class LiveOverlayPositioner : public ::testing::TestWithParam<PositionerCase>
{};

TEST_P(LiveOverlayPositioner, KeepsSizeAndPlaceRelativeToThePicture)
{
    const PositionerCase &c = GetParam();
    auto segment = std::make_shared<BasicSegment>();
    segment->setSize(ZephroSize::sizeWithPoints(c.overlay, 1.0));
    segment->setScale(QLXVector3::vectorWithX(1, 1, 1));
    segment->setTranslation(QLXVector3::vectorWithX(c.tx, 7, c.tz));
    const auto positioner = SegmentPositioner::segmentPositionerFromScreenSize(*ZephroSize::sizeWithPoints(c.from, 1.0),
                                                                               *ZephroSize::sizeWithPoints(c.to, 1.0));
    EXPECT_NEAR(positioner->scaleMultiplier(), c.scale, 1e-9);
    positioner->positionSegment(*segment);
    EXPECT_NEAR(segment->scale()->x(), c.scale, 1e-9);
    EXPECT_NEAR(segment->scale()->y(), 1.0, 1e-9);
    EXPECT_NEAR(segment->scale()->z(), c.scale, 1e-9);
    EXPECT_NEAR(segment->translation()->x(), c.expectX, 0.05);
    EXPECT_NEAR(segment->translation()->y(), 7.0, 1e-9);
    EXPECT_NEAR(segment->translation()->z(), c.expectZ, 0.05);
}

const PositionerCase kPositionerCases[] = {
    // Narrower: still touching the top-right corner.
    {"NarrowerKeepsTheCorner", QSizeF(1920, 1080), QSizeF(1280, 1080), QSizeF(400, 200), 760, 440, 2.0 / 3.0, 506.67,
     473.33},
    {"CentredStaysCentred", QSizeF(1920, 1080), QSizeF(1280, 1080), QSizeF(400, 200), 0, 0, 2.0 / 3.0, 0, 0},
    {"HalvedHalvesEverything", QSizeF(1920, 1080), QSizeF(960, 540), QSizeF(400, 200), 760, -440, 0.5, 380, -220},
    // Wider: the bottom-left corner is kept along x.
    {"WiderKeepsTheCorner", QSizeF(1280, 1080), QSizeF(1920, 1080), QSizeF(400, 200), -440, -440, 1.0, -760, -440},
    // As high as the screen: no correction along z.
    {"FullHeightGetsNoCorrection", QSizeF(1920, 1080), QSizeF(1920, 1620), QSizeF(200, 1080), 100, 30, 1.0, 100, 45},
};

INSTANTIATE_TEST_SUITE_P(Cases, LiveOverlayPositioner, ::testing::ValuesIn(kPositionerCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
