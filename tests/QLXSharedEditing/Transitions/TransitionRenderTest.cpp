// Every transition kind drawn by its renderer in a real scene graph (Xvfb +
// Mesa, the embedded renderer off-screen at 1280 x 720) from two patterned
// textures at renderer times 0, ½ and 1, with both sides, the from side
// only and the to side only, read back and compared with the kinds'
// reference functions at sample pixels (within 2/255). Also: the push's
// uniforms, the position mapping, the blur radius, one filter context per
// OpenGL context, and the failures (no texture name, an unknown filter).
#include "tests/QLXSharedEditing/Transitions/TransitionReference.h"

#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/CITransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CocoaDrawableWrapper.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageCrossBlurTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/OSGPushTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "tests/support/VkTest.h"

#include <QtGui/QVector2D>

#include <osg/Geode>
#include <osg/Image>
#include <osg/Texture2D>
#include <osg/TextureRectangle>
#include <osg/Uniform>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

namespace {

namespace ref = transition_reference;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The from picture: a gradient; the to picture: a checkerboard.
ref::Colour fromPattern(int x, int y) { return {x / 1279.0, y / 719.0, 64 / 255.0, 1}; }
ref::Colour toPattern(int x, int y)
{
    const bool dark = ((x / 32) + (y / 32)) % 2 == 0;
    return {dark ? 20 / 255.0 : 230 / 255.0, 128 / 255.0, dark ? 200 / 255.0 : 40 / 255.0, 1};
}

osg::TextureRectangle *patternTexture(ref::Colour (*pattern)(int, int))
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const ref::Colour c = pattern(x, y);
            unsigned char *p = image->data(x, y);
            p[0] = (unsigned char)std::lround(c.r * 255);
            p[1] = (unsigned char)std::lround(c.g * 255);
            p[2] = (unsigned char)std::lround(c.b * 255);
            p[3] = 255;
        }
    osg::ref_ptr<osg::TextureRectangle> texture = new osg::TextureRectangle(image.get());
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    return texture.release();
}

// The item's part in drawing: applies the source textures (so they have
// names in this context) and asks the renderer to draw.
class RenderTestDelegate : public CocoaDrawableWrapperDelegate
{
public:
    QSizeF drawableBounds() const override { return QSizeF(kWidth, kHeight); }
    void drawableImplementation(osg::RenderInfo *renderInfo) override
    {
        // The shader kinds bind their textures through their state sets;
        // applying them here would change unit 0 under the scene graph's feet.
        osg::State *state = renderInfo->getState();
        if (std::dynamic_pointer_cast<CoreImageFilterTransition>(renderer))
            for (osg::Texture *texture : {textures[0], textures[1]})
                if (texture)
                    state->applyTextureAttribute(0, texture);
        if (custom)
            custom(renderInfo);
        if (renderer) {
            error.reset();
            drawn = renderer->renderForTime(time, QRectF(0, 0, kWidth, kHeight), renderInfo, &error);
            contextIDs.push_back(state->getContextID());
        }
    }
    TransitionPtr renderer;
    std::function<void(osg::RenderInfo *)> custom;
    double time = 0;
    osg::Texture *textures[2] = {nullptr, nullptr};
    bool drawn = false;
    plat::ErrorPtr error;
    std::vector<unsigned> contextIDs;
};

class TransitionRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        viewer = new osgViewer::Viewer;
        root = new osg::Group;
        target = new osg::Geode;
        target->setName("CI Transition Renderer");
        target->addDrawable(new CocoaDrawableWrapper(delegate));
        root->addChild(target.get());
        root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        viewer->setSceneData(root.get());
        viewer->setCameraManipulator(nullptr);
        ASSERT_TRUE(renderer.attachToViewer(viewer.get()));
        renderer.setOffline(true);
        renderer.resize(QSizeF(kWidth, kHeight));
        osg::Camera *camera = viewer->getCamera();
        camera->setProjectionMatrixAsOrtho2D(0, kWidth, 0, kHeight);
        camera->setViewMatrix(osg::Matrixd::identity());
        camera->setClearColor(osg::Vec4f(0, 0, 0, 0));
    }

    void TearDown() override
    {
        if (delegate->renderer)
            delegate->renderer->removeFromGraph();
    }

    TransitionPtr makeRenderer(const QString &kind, bool from, bool to, plat::ErrorPtr *error = nullptr)
    {
        if (delegate->renderer)
            delegate->renderer->removeFromGraph();
        // A fresh target geode, as the scene item makes on a reset.
        root->removeChild(target.get());
        target = new osg::Geode;
        target->setName("CI Transition Renderer");
        target->addDrawable(new CocoaDrawableWrapper(delegate));
        root->addChild(target.get());
        delegate->textures[0] = from ? fromTexture.get() : nullptr;
        delegate->textures[1] = to ? toTexture.get() : nullptr;
        QVariantMap properties;
        TransitionFactory::applyDefaults(kind, properties);
        this->properties = properties;
        delegate->renderer = TransitionFactory::transitionForType(
            kind, delegate->textures[0], delegate->textures[1], nullptr, target.get(),
            ZephroSize::sizeWithPoints(QSizeF(kWidth, kHeight), QSizeF(kWidth, kHeight)), error);
        return delegate->renderer;
    }

    // One frame at the renderer time; the picture read back.
    bool renderAt(double time, plat::ErrorPtr *error = nullptr)
    {
        delegate->time = time;
        if (delegate->renderer)
            delegate->renderer->updateTraversalWithTime(time, properties);
        bool rendered = false;
        const bool ran = renderer.performBlockWithCGLContext(
            [&](const plat::GLContextPtr &context) {
                rendered = renderer.renderFrame(context, ++seconds, error);
                osg::State *state = renderer.graphicsWindow()->getState();
                if (rendered) {
                    state->applyTextureAttribute(0, renderer.offlineTexture());
                    picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
                }
            },
            error);
        return ran && rendered;
    }

    ref::Colour pixel(int x, int y) const
    {
        const unsigned char *p = picture->data(x, y);
        const bool alpha = picture->getPixelFormat() == GL_RGBA;
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, alpha ? p[3] / 255.0 : -1};
    }

    // Compares the picture with the kind's reference at sample pixels.
    void expectKind(const QString &kind, bool from, bool to, double time)
    {
        ref::Frame frame;
        if (from)
            frame.from = fromPattern;
        if (to)
            frame.to = toPattern;
        int compared = 0;
        const int xs[] = {37, 211, 402, 517, 639, 811, 1003, 1241};
        const int ys[] = {23, 157, 301, 359, 488, 697};
        for (int x : xs)
            for (int y : ys) {
                const auto want = ref::expected(kind, frame, time, x, y);
                if (!want)
                    continue;
                ++compared;
                const ref::Colour got = pixel(x, y);
                const double tolerance = 2.5 / 255;
                EXPECT_NEAR(got.r, want->r, tolerance)
                    << kind.toStdString() << " t=" << time << " at " << x << "," << y;
                EXPECT_NEAR(got.g, want->g, tolerance)
                    << kind.toStdString() << " t=" << time << " at " << x << "," << y;
                EXPECT_NEAR(got.b, want->b, tolerance)
                    << kind.toStdString() << " t=" << time << " at " << x << "," << y;
                if (got.a >= 0) {
                    EXPECT_NEAR(got.a, want->a, tolerance)
                        << kind.toStdString() << " t=" << time << " at " << x << "," << y;
                }
            }
        EXPECT_GT(compared, 12) << kind.toStdString() << " t=" << time;
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osg::Geode> target;
    OSGEmbeddedRenderer renderer;
    std::shared_ptr<RenderTestDelegate> delegate = std::make_shared<RenderTestDelegate>();
    osg::ref_ptr<osg::TextureRectangle> fromTexture = patternTexture(fromPattern);
    osg::ref_ptr<osg::TextureRectangle> toTexture = patternTexture(toPattern);
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    QVariantMap properties;
    double seconds = 0;
};

TEST_F(TransitionRenderTest, EveryKindMatchesItsDefinition)
{
    const char *kinds[] = {"crossfade",     "crossfade_blur", "flash",      "fade_to_black", "fade_to_white",
                           "fade_to_color", "push",           "bars_swipe", "copy_machine",  "mod",
                           "page_curl",     "ripple"};
    struct Sides
    {
        bool from;
        bool to;
        const char *what;
    };
    const Sides sides[] = {{true, true, "both"}, {true, false, "from only"}, {false, true, "to only"}};
    for (const char *kind : kinds) {
        for (const Sides &side : sides) {
            SCOPED_TRACE(std::string(kind) + ", " + side.what);
            plat::ErrorPtr error;
            ASSERT_TRUE(makeRenderer(QString::fromLatin1(kind), side.from, side.to, &error));
            for (double time : {0.0, 0.5, 1.0}) {
                ASSERT_TRUE(renderAt(time, &error)) << (error ? error->description().toStdString() : "");
                ASSERT_TRUE(delegate->drawn) << (delegate->error ? delegate->error->description().toStdString() : "");
                expectKind(QString::fromLatin1(kind), side.from, side.to, time);
            }
        }
    }
}

TEST_F(TransitionRenderTest, PushUniformsAndSetUpOnce)
{
    ASSERT_TRUE(makeRenderer(QStringLiteral("push"), true, true));
    auto push = std::dynamic_pointer_cast<OSGPushTransition>(delegate->renderer);
    ASSERT_TRUE(push);
    properties.insert(QStringLiteral("direction"), 1); // Left
    ASSERT_TRUE(renderAt(0.25));
    ASSERT_TRUE(renderAt(0.25));
    int groups = 0;
    for (unsigned i = 0; i < root->getNumChildren(); ++i)
        groups += root->getChild(i)->getName() == "Push/Pull Bits";
    EXPECT_EQ(groups, 1);
    osg::Group *group = push->drawGroup();
    ASSERT_TRUE(group);
    osg::Vec3f distance;
    float time = 0;
    group->getStateSet()->getUniform("pushDistance")->get(distance);
    group->getStateSet()->getUniform("time")->get(time);
    EXPECT_EQ(distance, osg::Vec3f(-1280, 0, 0));
    EXPECT_FLOAT_EQ(time, 0.25f);
    osg::Node *out = group->getChild(1);
    EXPECT_EQ(out->getName(), "pushOut");
    out->getStateSet()->getUniform("pushDistance")->get(distance);
    out->getStateSet()->getUniform("time")->get(time);
    EXPECT_EQ(distance, osg::Vec3f(1280, 0, 0));
    EXPECT_FLOAT_EQ(time, 0.75f);

    // Up with the to side only: negated, the group's time 1 - t; 7 pushes right.
    ASSERT_TRUE(makeRenderer(QStringLiteral("push"), false, true));
    properties.insert(QStringLiteral("direction"), 2);
    ASSERT_TRUE(renderAt(0.25));
    push = std::dynamic_pointer_cast<OSGPushTransition>(delegate->renderer);
    push->drawGroup()->getStateSet()->getUniform("pushDistance")->get(distance);
    push->drawGroup()->getStateSet()->getUniform("time")->get(time);
    EXPECT_EQ(distance, osg::Vec3f(0, -720, 0));
    EXPECT_FLOAT_EQ(time, 0.75f);
    EXPECT_EQ(push->drawGroup()->getChild(0)->getName(), "push");
    properties.insert(QStringLiteral("direction"), 7);
    ASSERT_TRUE(renderAt(0.25));
    EXPECT_EQ(push->pushDistance(), osg::Vec3f(-1280, 0, 0)); // right, negated for the to side
    // Tear-down takes the group out.
    push->removeFromGraph();
    for (unsigned i = 0; i < root->getNumChildren(); ++i)
        EXPECT_NE(root->getChild(i)->getName(), "Push/Pull Bits");
}

TEST_F(TransitionRenderTest, PositionsBlurAndContexts)
{
    ASSERT_TRUE(makeRenderer(QStringLiteral("flash"), true, true));
    auto flash = std::dynamic_pointer_cast<CoreImageFilterTransition>(delegate->renderer);
    struct Case
    {
        QSizeF position;
        QVector2D pixels;
    };
    const Case cases[] = {{{0, 0}, {640, 360}}, {{0.5, -0.5}, {1280, 0}}, {{1, 1}, {1280, 720}}};
    for (const Case &c : cases) {
        properties.insert(QStringLiteral("center"), c.position);
        ASSERT_TRUE(renderAt(0.5));
        EXPECT_EQ(flash->transition()->value(QStringLiteral("inputCenter")).value<QVector2D>(), c.pixels);
    }
    properties.remove(QStringLiteral("center")); // missing: the centre
    ASSERT_TRUE(renderAt(0.5));
    EXPECT_EQ(flash->transition()->value(QStringLiteral("inputCenter")).value<QVector2D>(), QVector2D(640, 360));
    // The same dictionary object again leaves the stored one as it is.
    EXPECT_TRUE(flash->transitionProperties().isSharedWith(properties));

    EXPECT_DOUBLE_EQ(CoreImageCrossBlurTransition::blurRadiusForTime(0.5), 100);
    EXPECT_DOUBLE_EQ(CoreImageCrossBlurTransition::blurRadiusForTime(0), 4);
    EXPECT_DOUBLE_EQ(CoreImageCrossBlurTransition::blurRadiusForTime(1), 4);

    // Frames in one OpenGL context keep one filter context and make no new textures.
    ASSERT_TRUE(makeRenderer(QStringLiteral("crossfade_blur"), true, true));
    ASSERT_TRUE(renderAt(0.3));
    auto blur = std::dynamic_pointer_cast<CoreImageFilterTransition>(delegate->renderer);
    const auto filterContext = blur->ciContext()->ciContext();
    ASSERT_TRUE(filterContext);
    const int textures = filterContext->texturesMade();
    for (double time : {0.4, 0.5, 0.7})
        ASSERT_TRUE(renderAt(time));
    EXPECT_EQ(blur->ciContext()->ciContext(), filterContext);
    EXPECT_EQ(filterContext->texturesMade(), textures);
}

TEST_F(TransitionRenderTest, FailuresAreErrorsAndTheNextFrameTriesAgain)
{
    // A texture without a name in this context (never applied): an error, no context kept.
    osg::ref_ptr<osg::TextureRectangle> unnamed = patternTexture(fromPattern);
    delegate->textures[0] = nullptr;
    delegate->renderer = TransitionFactory::transitionForType(
        QStringLiteral("mod"), unnamed.get(), nullptr, nullptr, target.get(),
        ZephroSize::sizeWithPoints(QSizeF(kWidth, kHeight), QSizeF(kWidth, kHeight)));
    ASSERT_TRUE(renderAt(0.5));
    EXPECT_FALSE(delegate->drawn);
    ASSERT_TRUE(delegate->error);
    EXPECT_TRUE(delegate->error->localizedDescription().startsWith(QStringLiteral("Texture ID is zero")));
    auto mod = std::dynamic_pointer_cast<CoreImageFilterTransition>(delegate->renderer);
    EXPECT_FALSE(mod->ciContext());
    delegate->textures[0] = unnamed.get(); // now applied before the draw
    ASSERT_TRUE(renderAt(0.5));
    EXPECT_TRUE(delegate->drawn);

    // A filter name no filter has: false with an error, nothing drawn.
    delegate->renderer = std::make_shared<CoreImageFilterTransition>(
        QStringLiteral("CINoSuchTransition"), fromTexture.get(), toTexture.get(), nullptr, target.get(),
        ZephroSize::sizeWithPoints(QSizeF(kWidth, kHeight), QSizeF(kWidth, kHeight)));
    delegate->textures[0] = fromTexture.get();
    delegate->textures[1] = toTexture.get();
    ASSERT_TRUE(renderAt(0.5));
    EXPECT_FALSE(delegate->drawn);
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(pixel(640, 360).r, 0); // nothing drawn over the clear colour

    // A renderer with no textures draws the filter over two transparent images.
    ASSERT_TRUE(makeRenderer(QStringLiteral("copy_machine"), false, false));
    ASSERT_TRUE(renderAt(0.5));
    EXPECT_TRUE(delegate->drawn);
}

TEST_F(TransitionRenderTest, TheTestbedSwipeDrawsFromTheLargerImage)
{
    // A to picture of a quarter of the area: the swipe still spans the larger one.
    osg::ref_ptr<osg::TextureRectangle> small = patternTexture(toPattern);
    osg::ref_ptr<osg::Image> quarter = new osg::Image;
    quarter->allocateImage(kWidth / 2, kHeight / 2, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    std::fill(quarter->data(), quarter->data() + quarter->getTotalSizeInBytes(), 255);
    small->setImage(quarter.get());
    std::unique_ptr<CITransition> swipe;
    double time = 0;
    plat::ErrorPtr error;
    bool drawn = false;
    delegate->custom = [&](osg::RenderInfo *info) {
        osg::State *state = info->getState();
        state->applyTextureAttribute(0, fromTexture.get());
        state->applyTextureAttribute(0, small.get());
        if (!swipe)
            swipe = std::make_unique<CITransition>(fromTexture.get(), small.get(), QSizeF(1, 1), state->getContextID());
        drawn = swipe->renderTransition(time, QRectF(0, 0, kWidth, kHeight), &error);
    };
    ASSERT_TRUE(renderAt(0));
    ASSERT_TRUE(drawn) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(swipe);
    EXPECT_EQ(swipe->maxImageSize(), QSizeF(kWidth, kHeight));
    EXPECT_NEAR(pixel(1000, 600).r, fromPattern(1000, 600).r, 2.5 / 255); // the left image everywhere
    time = 1;
    ASSERT_TRUE(renderAt(1));
    EXPECT_NEAR(pixel(100, 100).r, 1.0, 2.5 / 255); // the right image where it has pixels
    EXPECT_EQ(pixel(1000, 600).r, 0); // and nothing beyond it
}

} // namespace
