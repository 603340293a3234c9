// Scene items drawn for real (Xvfb + Mesa) through the embedded renderer and
// read back: placement, flips, rotation, opacity, premultiplied and straight
// sources, borders, corners, the reflection, colour correction towards
// Rec. 709 against the table, the shader built without the mirror image's
// and the off-canvas code against the whole shader, and segment changes
// reaching the next frame.
// The canvas is 64 x 48 points drawn at one pixel a point; the item is 32 x
// 24 points at the centre (pixels 16-47 by 12-35, rows bottom first).
#include "MediaItemTestScene.h"

#include "QLXSharedEditing/Source/Gestures/Gesture.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/CustomTextureRectangle.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGGestureMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextureProvider.h"
#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"
#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/support/VkTest.h"

#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/Notify>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/TextureRectangle>
#include <osg/Uniform>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

using namespace media_item_test;

namespace {

using RenderTestRgb = std::array<int, 3>;

class OSGMediaItemRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        viewer = new osgViewer::Viewer;
        ASSERT_TRUE(media_item_test::attachOffscreenTestViewer(*viewer, renderer));
    }
    void TearDown() override
    {
        if (viewer)
            viewer->setSceneData(nullptr);
        TexturedTestItem::picture = nullptr;
        TexturedTestItem::premultiplied = false;
        TexturedTestItem::colourCorrected = true;
    }

    // Draws the fixture's scene once (at 2 s, as a view would: graph lock held).
    void draw(ItemTestProject &fixture)
    {
        viewer->setSceneData(fixture.scene->getSceneRoot());
        std::lock_guard lock(fixture.scene->graphLock());
        bool rendered = false;
        ASSERT_TRUE(renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
            rendered = renderer.renderFrame(context, 2.0);
            osg::State *state = renderer.graphicsWindow()->getState();
            state->applyTextureAttribute(0, renderer.offlineTexture());
            picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
        }));
        ASSERT_TRUE(rendered);
    }
    RenderTestRgb at(int x, int y) const
    {
        const unsigned char *p = picture->data(x, y);
        return {p[0], p[1], p[2]};
    }
    // Draws and gives every byte of the picture, rows bottom first.
    std::vector<unsigned char> allBytes(ItemTestProject &fixture)
    {
        draw(fixture);
        return std::vector<unsigned char>(picture->data(), picture->data() + picture->getTotalSizeInBytes());
    }
    // Draws into a target of colour alone (where the software renderer
    // takes its fast path) or one with depth and stencil from now on.
    void drawIntoColourAlone(bool colourAlone)
    {
        osg::Camera *camera = viewer->getCamera();
        camera->setImplicitBufferAttachmentMask(colourAlone ? 0 : osg::Camera::USE_DISPLAY_SETTINGS_MASK,
                                                colourAlone ? 0 : osg::Camera::USE_DISPLAY_SETTINGS_MASK);
        camera->dirtyAttachmentMap();
    }
    // The target holds the canvas alone, as the scene's own target does.
    void drawTheCanvasAlone()
    {
        viewer->getCamera()->getOrCreateStateSet()->setDefine(OSGViewController::kCanvasOnlyDefine,
                                                              osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    }
    // A 32 x 24 picture of noise over the whole range, with noise alpha or
    // without alpha, its colours premultiplied by the alpha when asked.
    static osg::ref_ptr<osg::Image> noisePicture(std::mt19937 &random, bool withAlpha, bool premultiplied)
    {
        std::uniform_int_distribution<int> level(0, 255);
        osg::ref_ptr<osg::Image> noise = new osg::Image;
        noise->allocateImage(32, 24, 1, withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                unsigned char *texel = noise->data(x, y);
                const int alpha = withAlpha ? level(random) : 255;
                for (int channel = 0; channel < 3; ++channel) {
                    const int value = level(random);
                    texel[channel] = static_cast<unsigned char>(premultiplied ? value * alpha / 255 : value);
                }
                if (withAlpha)
                    texel[3] = static_cast<unsigned char>(alpha);
            }
        return noise;
    }
    // Draws and gives every pixel of the picture, rows bottom first.
    std::vector<RenderTestRgb> allPixels(ItemTestProject &fixture)
    {
        draw(fixture);
        std::vector<RenderTestRgb> pixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels.push_back(at(x, y));
        return pixels;
    }
    // Sets or removes a define on a state of the fixture's scene, as the
    // scene's own code would (graph lock held).
    static void setDefine(ItemTestProject &fixture, osg::StateSet *state, const char *name, bool on)
    {
        std::lock_guard lock(fixture.scene->graphLock());
        if (on)
            state->setDefine(name, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        else
            state->removeDefine(name);
    }

    // Gives the item its picture as a rectangle texture (with the 2D
    // texture's filters and swizzle), addressed in texels and drawn by the
    // item shader's rectangle kind, as movies and live frames are (graph
    // lock held).
    static void useRectangleTexture(TexturedTestItem &item)
    {
        osg::StateSet *visible = item.visibleObject()->getOrCreateStateSet();
        const osg::Texture *flat = visible->getTextureAttribute(0, osg::StateAttribute::TEXTURE)->asTexture();
        osg::Image *image = const_cast<osg::Image *>(flat->getImage(0));
        osg::ref_ptr<osg::TextureRectangle> texture = new osg::TextureRectangle(image);
        texture->setFilter(osg::Texture::MIN_FILTER, flat->getFilter(osg::Texture::MIN_FILTER));
        texture->setFilter(osg::Texture::MAG_FILTER, flat->getFilter(osg::Texture::MAG_FILTER));
        texture->setSwizzle(flat->getSwizzle());
        visible->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        item.switchToTextureRectForInputTexture();
        osg::Geometry *quad = item.visibleObject()->getDrawable(0)->asGeometry();
        const auto *fractions = dynamic_cast<const osg::Vec2Array *>(quad->getTexCoordArray(0));
        osg::ref_ptr<osg::Vec2Array> texels = new osg::Vec2Array;
        for (const osg::Vec2f &fraction : *fractions)
            texels->push_back(osg::Vec2f(fraction.x() * image->s(), fraction.y() * image->t()));
        quad->setTexCoordArray(0, texels.get(), osg::Array::BIND_PER_VERTEX);
        // The shadow is cast from the new texture, as a movie's first frame does.
        item.resetShadow();
    }

    // The item's picture samples its alpha as one from now on, as a picture
    // whose fourth byte means nothing does (graph lock held).
    static void sampleAlphaAsOne(TexturedTestItem &item)
    {
        item.visibleObject()
            ->getOrCreateStateSet()
            ->getTextureAttribute(0, osg::StateAttribute::TEXTURE)
            ->asTexture()
            ->setSwizzle(osg::Vec4i(GL_RED, GL_GREEN, GL_BLUE, GL_ONE));
    }

    // An item's quad and its shadow's, each with the callback that samples
    // it where it lies texel for pixel.
    struct SampledQuads
    {
        osg::Geometry *quads[2] = {nullptr, nullptr};
        osg::ref_ptr<const TexelAlignedSampling> samplings[2];
    };
    static SampledQuads sampledQuads(ItemTestProject &fixture)
    {
        SampledQuads found;
        found.quads[0] = fixture.item->visibleObject()->getDrawable(0)->asGeometry();
        found.quads[1] = fixture.item->shadowObject()->getDrawable(0)->asGeometry();
        for (int i = 0; i < 2; ++i)
            if (found.quads[i])
                found.samplings[i] = dynamic_cast<const TexelAlignedSampling *>(found.quads[i]->getDrawCallback());
        return found;
    }
    // Attaches or detaches both callbacks (graph lock held).
    static void setSampling(ItemTestProject &fixture, const SampledQuads &sampled, bool on)
    {
        std::lock_guard lock(fixture.scene->graphLock());
        for (int i = 0; i < 2; ++i)
            sampled.quads[i]->setDrawCallback(on ? const_cast<TexelAlignedSampling *>(sampled.samplings[i].get())
                                                 : nullptr);
    }
    // The last picture shows a noise picture in a 32 x 24 point item at the
    // centre (neighbours differ) and its shadow beside it, 12 points right
    // and 10 down.
    void expectNoiseAndShadow(int shadowAtLeast) const
    {
        int changes = 0;
        for (int y = 13; y < 35; ++y)
            for (int x = 18; x < 46; ++x)
                changes += at(x, y) == at(x + 1, y) ? 0 : 1;
        EXPECT_GT(changes, 300) << "no noise picture in the item";
        EXPECT_GT(at(53, 7)[0], shadowAtLeast) << "no shadow beside the item";
    }

    // Draws the fixture's item with its shadow quad as it is, then with the
    // quad covering the whole shadow texture: every byte of the two within
    // one level, the shadow drawn, and the item's own quad back afterwards.
    void expectTheFittedShadowDrawsTheWholeQuad(ItemTestProject &fixture, const char *what)
    {
        BaseOSGMediaItem &item = *fixture.item;
        osg::Geometry *quad = item.shadowObject()->getDrawable(0)->asGeometry();
        ASSERT_TRUE(quad);
        draw(fixture);
        const std::vector<unsigned char> fitted(picture->data(), picture->data() + picture->getTotalSizeInBytes());
        // The whole quad, textured from corner to corner.
        const QSizeF whole = item.shadowGeometrySize();
        const float w = static_cast<float>(whole.width() / 2);
        const float h = static_cast<float>(whole.height() / 2);
        osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
        for (const auto &[x, z] : {std::pair {-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            vertices->push_back(osg::Vec3f(x * w, 0, z * h));
            corners->push_back(osg::Vec2f(x < 0 ? 0.0f : 1.0f, z < 0 ? 0.0f : 1.0f));
        }
        quad->setVertexArray(vertices.get());
        quad->setTexCoordArray(0, corners.get(), osg::Array::BIND_PER_VERTEX);
        quad->dirtyBound();
        draw(fixture);
        const std::vector<unsigned char> drawn(picture->data(), picture->data() + picture->getTotalSizeInBytes());
        ASSERT_EQ(fitted.size(), drawn.size());
        int worst = 0;
        int shadowPixels = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            worst = std::max(worst, std::abs(int(fitted[i]) - int(drawn[i])));
            shadowPixels += drawn[i] > 0 ? 1 : 0;
        }
        EXPECT_LE(worst, 1) << what;
        EXPECT_GT(shadowPixels, 0) << what;
        // The item's own quad again.
        item.setShadowSizeFromSegment(quad);
        const auto *own = dynamic_cast<const osg::Vec3Array *>(quad->getVertexArray());
        ASSERT_TRUE(own && own->size() == 4);
        EXPECT_GT((*own)[0].x(), -w) << what;
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    OSGEmbeddedRenderer renderer;
    osg::ref_ptr<osg::Image> picture = new osg::Image;
};

void renderTestExpectNear(const RenderTestRgb &actual, const RenderTestRgb &wanted, int tolerance, const char *what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], wanted[i], tolerance) << what << " channel " << i;
}

int worstDifference(const std::vector<RenderTestRgb> &a, const std::vector<RenderTestRgb> &b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            worst = std::max(worst, std::abs(a[i][channel] - b[i][channel]));
    return worst;
}

// The colour-management library's own transform of one 8-bit colour (the
// transform an item's table is sampled from), rounded to 8 bits.
RenderTestRgb transformedByTheLibrary(const ColourProfilePtr &source, const ColourProfilePtr &destination,
                                      const Rgba &colour)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(source->iccData().constData(), cmsUInt32Number(source->iccData().size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(destination->iccData().constData(),
                                            cmsUInt32Number(destination->iccData().size()));
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_HIGHRESPRECALC);
    const std::uint16_t rgb[3] = {std::uint16_t(colour[0] * 257), std::uint16_t(colour[1] * 257),
                                  std::uint16_t(colour[2] * 257)};
    std::uint16_t result[3] = {};
    cmsDoTransform(transform, rgb, result, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return {int(std::lround(result[0] / 257.0)), int(std::lround(result[1] / 257.0)),
            int(std::lround(result[2] / 257.0))};
}

constexpr RenderTestRgb kRenderTestRed {255, 0, 0};
constexpr RenderTestRgb kRenderTestGreen {0, 255, 0};
constexpr RenderTestRgb kRenderTestBlue {0, 0, 255};
constexpr RenderTestRgb kRenderTestWhite {255, 255, 255};
constexpr RenderTestRgb kRenderTestBlack {0, 0, 0};

} // namespace

TEST_F(OSGMediaItemRenderTest, PlacementFlipsAndRotation)
{
    struct Case
    {
        const char *name;
        std::function<void(BasicSegment &)> change;
        // Probes: pixel and colour.
        std::vector<std::pair<std::array<int, 2>, RenderTestRgb>> probes;
    };
    const std::vector<Case> cases = {
        {"plain",
         {},
         {{{20, 14}, kRenderTestRed},
          {{44, 14}, kRenderTestGreen},
          {{20, 33}, kRenderTestBlue},
          {{44, 33}, kRenderTestWhite},
          {{8, 6}, kRenderTestBlack}}},
        {"flipped horizontally",
         [](BasicSegment &s) { s.setFlipHorizontally(true); },
         {{{20, 14}, kRenderTestGreen}, {{44, 14}, kRenderTestRed}, {{20, 33}, kRenderTestWhite}}},
        {"flipped vertically",
         [](BasicSegment &s) { s.setFlipVertically(true); },
         {{{20, 14}, kRenderTestBlue}, {{44, 33}, kRenderTestGreen}}},
        {"moved",
         [](BasicSegment &s) { s.setTranslation(QLXVector3::vectorWithX(8, 0, 6)); },
         {{{28, 20}, kRenderTestRed}, {{52, 39}, kRenderTestWhite}, {{20, 14}, kRenderTestBlack}}},
        // Turned a quarter about the viewing axis: the item stands 24 wide
        // and 32 high; the bottom-left quadrant goes to the top left.
        {"turned",
         [](BasicSegment &s) { s.setDraggerRotation(QLXVector3::vectorWithX(0, 90, 0)); },
         {{{26, 32}, kRenderTestRed},
          {{26, 14}, kRenderTestGreen},
          {{37, 32}, kRenderTestBlue},
          {{16, 24}, kRenderTestBlack}}},
        {"scaled",
         [](BasicSegment &s) { s.setScale(QLXVector3::vectorWithX(1.5, 1, 1)); },
         {{{12, 14}, kRenderTestRed}, {{52, 14}, kRenderTestGreen}}},
    };
    for (const Case &row : cases) {
        ItemTestProject fixture;
        ASSERT_TRUE(fixture.item) << row.name;
        // Changes after the item exists reach it through observation.
        if (row.change)
            row.change(*fixture.segment);
        draw(fixture);
        for (const auto &[pixel, colour] : row.probes)
            renderTestExpectNear(at(pixel[0], pixel[1]), colour, 2, row.name);
    }
}

TEST_F(OSGMediaItemRenderTest, OpacityAndPremultipliedSources)
{
    struct Case
    {
        const char *name;
        Rgba texel;
        bool premultiplied;
        float opacity;
        int red;
    };
    const std::vector<Case> cases = {
        {"opaque at half opacity", {255, 0, 0, 255}, false, 0.5f, 128},
        {"straight half alpha", {255, 0, 0, 128}, false, 1.0f, 128},
        {"premultiplied half alpha", {128, 0, 0, 128}, true, 1.0f, 128},
        {"premultiplied, quarter opacity", {128, 0, 0, 128}, true, 0.5f, 64},
    };
    for (const Case &row : cases) {
        TexturedTestItem::picture = quadrantImage(row.texel, row.texel, row.texel, row.texel);
        TexturedTestItem::premultiplied = row.premultiplied;
        ItemTestProject fixture([&](BasicSegment &s) { s.setOpacity(row.opacity); });
        ASSERT_TRUE(fixture.item) << row.name;
        draw(fixture);
        renderTestExpectNear(at(32, 24), RenderTestRgb {row.red, 0, 0}, 2, row.name);
    }
}

TEST_F(OSGMediaItemRenderTest, BorderCornersAndReflection)
{
    ItemTestProject fixture([](BasicSegment &s) {
        s.setBorderWidth(4);
        s.setBorderColour(QColor(255, 255, 255));
    });
    ASSERT_TRUE(fixture.item);
    draw(fixture);
    renderTestExpectNear(at(17, 24), kRenderTestWhite, 2, "left border");
    renderTestExpectNear(at(46, 30), kRenderTestWhite, 2, "right border");
    renderTestExpectNear(at(22, 16), kRenderTestRed, 2, "inside the border");

    fixture.segment->setBorderWidth(0);
    fixture.segment->setBorderRadius(8);
    draw(fixture);
    renderTestExpectNear(at(16, 12), kRenderTestBlack, 2, "rounded corner");
    renderTestExpectNear(at(17, 13), kRenderTestBlack, 2, "inside the corner's curve");
    renderTestExpectNear(at(24, 14), kRenderTestRed, 2, "beside the corner");

    // The mirror image hangs below, fading away from the item.
    fixture.segment->setBorderRadius(0);
    renderTestExpectNear(at(20, 10), kRenderTestBlack, 2, "no reflection yet");
    fixture.segment->setReflectionEnabled(true);
    fixture.segment->setReflectionAmount(1.0f);
    draw(fixture);
    const RenderTestRgb near = at(20, 11);
    const RenderTestRgb far = at(20, 1);
    EXPECT_GT(near[0], 200);
    EXPECT_LT(far[0], near[0]);
    EXPECT_GT(far[0], 0);
    renderTestExpectNear(at(44, 11), {0, near[0], 0}, 3, "green mirrored under green");
}

TEST_F(OSGMediaItemRenderTest, ShadersBuiltWithoutTheMirrorAndOffCanvasCodeDrawWhatTheWholeShaderDraws)
{
    // Straight alpha, a border, rounded corners, the reflection and half
    // opacity: every part of the shader left in draws something.
    TexturedTestItem::picture = quadrantImage({255, 0, 0, 255}, {0, 255, 0, 200}, {0, 0, 255, 128},
                                              {255, 255, 255, 255});
    ItemTestProject fixture([](BasicSegment &s) {
        s.setBorderWidth(3);
        s.setBorderColour(QColor(255, 200, 0));
        s.setBorderRadius(6);
        s.setOpacity(0.75f);
        s.setReflectionEnabled(true);
        s.setReflectionAmount(0.8f);
    });
    ASSERT_TRUE(fixture.item);
    // The item's states as they are now (the reflection's is remade from
    // the item's now and then).
    const auto visible = [&] { return fixture.item->visibleObject()->getStateSet(); };
    const auto mirror = [&] { return fixture.item->reflectionObject()->getStateSet(); };
    osg::StateSet *target = viewer->getCamera()->getOrCreateStateSet();
    const char *const withoutReflection = BaseOSGMediaItem::kWithoutReflectionDefine;
    const char *const canvasOnly = OSGViewController::kCanvasOnlyDefine;
    // The item leaves the mirror image's code out, its reflection keeps it.
    EXPECT_NE(visible()->getDefinePair(withoutReflection), nullptr);
    EXPECT_EQ(mirror()->getDefinePair(withoutReflection), nullptr);

    const auto picture = [&] { return allPixels(fixture); };
    const auto setDefine = [&](const std::function<osg::StateSet *()> &stateOf, const char *name, bool on) {
        OSGMediaItemRenderTest::setDefine(fixture, stateOf(), name, on);
    };

    // A target holding the canvas alone, as the scene's off-screen camera is
    // set up: the dimming switched off and left out.
    {
        std::lock_guard lock(fixture.scene->graphLock());
        target->addUniform(new osg::Uniform(OSGViewController::kUseAlphaOffCanvasUniform, false),
                           osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    }
    const auto camera = [&] { return target; };
    setDefine(camera, canvasOnly, true);
    const std::vector<RenderTestRgb> reduced = picture();
    // The whole shader.
    setDefine(camera, canvasOnly, false);
    setDefine(visible, withoutReflection, false);
    const std::vector<RenderTestRgb> whole = picture();
    EXPECT_LE(worstDifference(reduced, whole), 1);
    EXPECT_GT(at(20, 11)[0], 0) << "the reflection is drawn";

    // The defines reach the shader: the mirror image without its code no
    // longer fades, and a dimming asked for is left out.
    setDefine(mirror, withoutReflection, true);
    EXPECT_GT(worstDifference(picture(), whole), 20);
    setDefine(mirror, withoutReflection, false);
    {
        std::lock_guard lock(fixture.scene->graphLock());
        // Every pixel lies outside this canvas.
        target->addUniform(new osg::Uniform(OSGViewController::kUseAlphaOffCanvasUniform, true),
                           osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        target->addUniform(new osg::Uniform("canvasScreenSize", osg::Vec4f(100, 200, 100, 200)),
                           osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    }
    EXPECT_GT(worstDifference(picture(), whole), 20) << "dimmed outside the canvas";
    setDefine(camera, canvasOnly, true);
    EXPECT_LE(worstDifference(picture(), whole), 1);
}

TEST_F(OSGMediaItemRenderTest, ColourCorrectionTowardsRec709FollowsTheTable)
{
    const unsigned char grey = 128;
    TexturedTestItem::picture = quadrantImage({grey, grey, grey, 255}, {200, 60, 30, 255}, {grey, grey, grey, 255},
                                              {200, 60, 30, 255});
    // A standard-definition movie: its primaries are not Rec. 709's.
    ItemTestProject fixture(
        [](BasicSegment &s) { s.setColorSpace(ColourSpace::colourSpaceWithProfile(ColourProfile::createSMPTEC())); });
    ASSERT_TRUE(fixture.item);
    // Without a display the picture is drawn as it is.
    draw(fixture);
    renderTestExpectNear(at(20, 14), {grey, grey, grey}, 1, "uncorrected");

    fixture.scene->setCurrentDisplay(std::make_shared<plat::Screen>());
    fixture.scene->setColourCorrectionMode(8);
    draw(fixture);
    ASSERT_TRUE(fixture.item->colourCorrection());
    const QByteArray table = fixture.item->colourCorrection()->colourCorrection3DLUTData();
    const int n = fixture.item->colourCorrection()->colourCorrectionLUTGridPointSize();
    // The table sampled as the shader does (linear between grid points).
    auto expected = [&](int r, int g, int b) {
        const auto *entries = reinterpret_cast<const quint16 *>(table.constData());
        const double in[3] = {r / 255.0 * (n - 1), g / 255.0 * (n - 1), b / 255.0 * (n - 1)};
        RenderTestRgb out {};
        for (int channel = 0; channel < 3; ++channel) {
            double sum = 0;
            for (int corner = 0; corner < 8; ++corner) {
                double weight = 1;
                int index[3];
                for (int axis = 0; axis < 3; ++axis) {
                    const int low = std::min(static_cast<int>(std::floor(in[axis])), n - 2);
                    const double fraction = in[axis] - low;
                    const bool high = (corner >> axis) & 1;
                    index[axis] = low + (high ? 1 : 0);
                    weight *= high ? fraction : 1 - fraction;
                }
                sum += weight * entries[((index[0] * n + index[1]) * n + index[2]) * 3 + channel];
            }
            out[channel] = static_cast<int>(std::lround(sum / 65535.0 * 255.0));
        }
        return out;
    };
    const RenderTestRgb correctedOrange = expected(200, 60, 30);
    // SMPTE-C's primaries to Rec. 709's move a saturated colour.
    EXPECT_GT(
        std::abs(correctedOrange[0] - 200) + std::abs(correctedOrange[1] - 60) + std::abs(correctedOrange[2] - 30), 5);
    renderTestExpectNear(at(20, 14), expected(grey, grey, grey), 3, "grey through the table");
    renderTestExpectNear(at(44, 14), correctedOrange, 3, "colour through the table");

    // Switched off by the user: the table stays, the picture is uncorrected.
    fixture.project->uiState()->setUseColourCorrection(false);
    fixture.item->resetColorCorrectionData();
    draw(fixture);
    renderTestExpectNear(at(20, 14), {grey, grey, grey}, 1, "correction switched off");
    fixture.project->uiState()->setUseColourCorrection(true);
}

TEST_F(OSGMediaItemRenderTest, EachColourVariantDrawsWhatTheLibrarysTransformGives)
{
    // A dark grey, a saturated orange, a violet and a light tone.
    const Rgba texels[4] = {{31, 31, 31, 255}, {200, 60, 30, 255}, {90, 40, 200, 255}, {230, 230, 210, 255}};
    const int centres[4][2] = {{20, 14}, {44, 14}, {20, 33}, {44, 33}};
    TexturedTestItem::picture = quadrantImage(texels[0], texels[1], texels[2], texels[3]);
    struct Case
    {
        const char *name;
        ColourProfilePtr source;
        bool tableLeftOut;
    };
    const Case cases[] = {
        {"a screen into a movie (the identity)", ColourProfile::createSRGB(), true},
        {"a standard-definition movie into a movie (the table)", ColourProfile::createSMPTEC(), false},
    };
    const ColourProfilePtr movie = ColourProfile::createHDTV();
    for (const Case &row : cases) {
        ItemTestProject fixture(
            [&](BasicSegment &s) { s.setColorSpace(ColourSpace::colourSpaceWithProfile(row.source)); });
        ASSERT_TRUE(fixture.item) << row.name;
        fixture.scene->setCurrentDisplay(std::make_shared<plat::Screen>());
        fixture.scene->setColourCorrectionMode(8);
        draw(fixture);
        ASSERT_TRUE(fixture.item->colourCorrection()) << row.name;
        osg::StateSet *visible = fixture.item->visibleObject()->getStateSet();
        EXPECT_EQ(visible->getDefinePair(BaseOSGMediaItem::kWithoutColourTableDefine) != nullptr, row.tableLeftOut)
            << row.name;
        int moved = 0;
        for (int i = 0; i < 4; ++i) {
            const RenderTestRgb wanted = transformedByTheLibrary(row.source, movie, texels[i]);
            renderTestExpectNear(at(centres[i][0], centres[i][1]), wanted, 1, row.name);
            for (int channel = 0; channel < 3; ++channel)
                moved = std::max(moved, std::abs(wanted[channel] - texels[i][channel]));
        }
        if (row.tableLeftOut)
            continue;
        // The define reaches the shader: with it the table is left out, so
        // the colours it moves come out unmoved.
        EXPECT_GT(moved, 3) << "the transform moves a colour";
        setDefine(fixture, visible, BaseOSGMediaItem::kWithoutColourTableDefine, true);
        draw(fixture);
        for (int i = 0; i < 4; ++i)
            renderTestExpectNear(at(centres[i][0], centres[i][1]), {texels[i][0], texels[i][1], texels[i][2]}, 1,
                                 "the table left out");
    }
}

TEST_F(OSGMediaItemRenderTest, ShadersWithoutThePremultipliedStepOrTheBorderDrawWhatTheWholeShaderDraws)
{
    const char *const straight = BaseOSGMediaItem::kStraightSourceDefine;
    const char *const withoutBorder = BaseOSGMediaItem::kWithoutBorderDefine;
    // Half-transparent texels in every quadrant, drawn with a reflection.
    TexturedTestItem::picture = quadrantImage({128, 0, 0, 128}, {0, 100, 0, 200}, {0, 0, 64, 64}, {255, 255, 255, 255});
    const auto prepare = [](int border) {
        return [border](BasicSegment &s) {
            s.setBorderWidth(border);
            s.setBorderColour(QColor(255, 200, 0));
            s.setReflectionEnabled(true);
            s.setReflectionAmount(0.8f);
        };
    };
    {
        // A straight source without a border: both pieces are left out of
        // the item's shader and its reflection's.
        TexturedTestItem::premultiplied = false;
        ItemTestProject fixture(prepare(0));
        ASSERT_TRUE(fixture.item);
        osg::StateSet *visible = fixture.item->visibleObject()->getStateSet();
        const auto mirror = [&] { return fixture.item->reflectionObject()->getStateSet(); };
        for (const char *name : {straight, withoutBorder}) {
            EXPECT_NE(visible->getDefinePair(name), nullptr) << name;
            EXPECT_NE(mirror()->getDefinePair(name), nullptr) << name;
        }
        const std::vector<RenderTestRgb> reduced = allPixels(fixture);
        setDefine(fixture, visible, straight, false);
        setDefine(fixture, visible, withoutBorder, false);
        setDefine(fixture, mirror(), straight, false);
        setDefine(fixture, mirror(), withoutBorder, false);
        EXPECT_LE(worstDifference(reduced, allPixels(fixture)), 1);
        EXPECT_GT(at(20, 11)[0], 0) << "the reflection is drawn";
    }
    {
        // A premultiplied source with a border keeps both pieces; the
        // reflection draws its source as straight, as it always did.
        TexturedTestItem::premultiplied = true;
        ItemTestProject fixture(prepare(3));
        ASSERT_TRUE(fixture.item);
        osg::StateSet *visible = fixture.item->visibleObject()->getStateSet();
        const auto mirror = [&] { return fixture.item->reflectionObject()->getStateSet(); };
        EXPECT_EQ(visible->getDefinePair(straight), nullptr);
        EXPECT_EQ(visible->getDefinePair(withoutBorder), nullptr);
        EXPECT_NE(mirror()->getDefinePair(straight), nullptr);
        EXPECT_EQ(mirror()->getDefinePair(withoutBorder), nullptr);
        const std::vector<RenderTestRgb> whole = allPixels(fixture);
        renderTestExpectNear(at(24, 18), {128, 0, 0}, 2, "premultiplied red at half alpha");
        renderTestExpectNear(at(17, 24), {255, 200, 0}, 2, "the border");
        setDefine(fixture, mirror(), straight, false);
        EXPECT_LE(worstDifference(allPixels(fixture), whole), 1) << "the mirror image drew as straight before";

        // The defines reach the shader: forced on, the premultiplied red is
        // darkened again and the border is gone.
        setDefine(fixture, visible, straight, true);
        draw(fixture);
        EXPECT_LT(at(24, 18)[0], 128 - 20) << "drawn as straight";
        setDefine(fixture, visible, straight, false);
        setDefine(fixture, visible, withoutBorder, true);
        draw(fixture);
        EXPECT_LT(at(17, 24)[1], 200 - 20) << "no border";
        setDefine(fixture, visible, withoutBorder, false);

        // The border's define follows its width on both states.
        fixture.segment->setBorderWidth(0);
        draw(fixture);
        EXPECT_NE(visible->getDefinePair(withoutBorder), nullptr);
        EXPECT_NE(mirror()->getDefinePair(withoutBorder), nullptr);
        fixture.segment->setBorderWidth(2);
        draw(fixture);
        EXPECT_EQ(visible->getDefinePair(withoutBorder), nullptr);
        EXPECT_EQ(mirror()->getDefinePair(withoutBorder), nullptr);
        renderTestExpectNear(at(16, 24), {255, 200, 0}, 2, "the border drawn again");
    }
}

namespace {

// An item whose picture is whatever texture it names at draw time.
class ProvidedTextureItem : public BaseOSGMediaItem, public OSGTextureProvider
{
public:
    explicit ProvidedTextureItem(ConstructionKey key)
        : BaseOSGMediaItem(key)
    {}
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &display, plat::ErrorPtr *error) override
    {
        const bool built = BaseOSGMediaItem::initializeOSGNodeGraph(scene, display, error);
        auto self = std::dynamic_pointer_cast<ProvidedTextureItem>(shared_from_this());
        osg::ref_ptr<CustomTextureRectangle> texture = new CustomTextureRectangle(self);
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
        texture->setResizeNonPowerOfTwoHint(false);
        visibleObject()->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        switchToTextureRectForInputTexture();
        // Rectangle textures are addressed in texels: the picture is 2 x 2.
        osg::ref_ptr<osg::Vec2Array> texels = new osg::Vec2Array;
        for (const osg::Vec2f corner : {osg::Vec2f(0, 0), osg::Vec2f(2, 0), osg::Vec2f(2, 2), osg::Vec2f(0, 2)})
            texels->push_back(corner);
        visibleObject()->getDrawable(0)->asGeometry()->setTexCoordArray(0, texels.get(), osg::Array::BIND_PER_VERTEX);
        return built;
    }
    unsigned int currentTextureForOSGItem() override
    {
        ++asked;
        return name;
    }

    unsigned int name = 0;
    int asked = 0;
};

struct RenderTestNotifyCapture : public osg::NotifyHandler
{
    void notify(osg::NotifySeverity, const char *message) override { text += message; }
    std::string text;
};

} // namespace

TEST_F(OSGMediaItemRenderTest, ARectangleTextureShowsWhatItsProviderNamesAtEachDraw)
{
    auto segment = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
    segment->setSize(ZephroSize::sizeWithPoints(QSizeF(32, 24), 1.0));
    ItemTestProject fixture(
        segment,
        [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
           const std::shared_ptr<OSGOpenGLContextMaster> &master) -> OSGMediaItemPtr {
            return BaseOSGMediaItem::mediaItemForSegment<ProvidedTextureItem>(owner, master, scene, undo);
        });
    auto item = std::dynamic_pointer_cast<ProvidedTextureItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    // Two textures made in the renderer's context by someone else.
    osg::ref_ptr<osg::TextureRectangle> first = new osg::TextureRectangle(standardQuadrants());
    osg::ref_ptr<osg::TextureRectangle> second = new osg::TextureRectangle(
        quadrantImage({0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}));
    unsigned int names[2] = {0, 0};
    draw(fixture); // the context's state is set up by a first frame
    ASSERT_TRUE(renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &) {
        osg::State *state = renderer.graphicsWindow()->getState();
        state->applyTextureAttribute(0, first.get());
        state->applyTextureAttribute(0, second.get());
        names[0] = first->getTextureObject(state->getContextID())->id();
        names[1] = second->getTextureObject(state->getContextID())->id();
    }));
    ASSERT_NE(names[0], 0u);

    item->name = names[0];
    draw(fixture);
    renderTestExpectNear(at(20, 14), kRenderTestRed, 2, "first texture");
    renderTestExpectNear(at(44, 33), kRenderTestWhite, 2, "first texture");
    item->name = names[1];
    draw(fixture);
    renderTestExpectNear(at(20, 14), kRenderTestBlue, 2, "second texture");
    // Name 0 (nothing to show) draws black.
    item->name = 0;
    draw(fixture);
    renderTestExpectNear(at(20, 14), kRenderTestBlack, 2, "no texture");
    EXPECT_GE(item->asked, 3);

    // Without a provider nothing is asked and name 0 is bound.
    osg::ref_ptr<CustomTextureRectangle> orphan = new CustomTextureRectangle;
    EXPECT_EQ(orphan->getDataVariance(), osg::Object::DYNAMIC);
    EXPECT_FALSE(orphan->getImage());

    // The timing report: one line per period, none with a period of 0.
    osg::ref_ptr<RenderTestNotifyCapture> capture = new RenderTestNotifyCapture;
    osg::ref_ptr<osg::NotifyHandler> previous = osg::getNotifyHandler();
    osg::setNotifyHandler(capture.get());
    for (int i = 0; i < 120; ++i)
        orphan->updateTimings(0, 1000);
    orphan->setReportPeriod(0);
    orphan->updateTimings(0, 1000);
    osg::setNotifyHandler(previous.get());
    std::size_t lines = 0;
    for (std::size_t at = capture->text.find("[videoTex] time for texture fetch: "); at != std::string::npos;
         at = capture->text.find("[videoTex] time for texture fetch: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(orphan->count(), 0u);
}

// The drop shadow drawn for real: the silhouette made, blurred and tinted by
// the three passes, behind the item, offset, and gone with a radius of 0.
// The shadow is white on the black background so that it can be seen.
TEST_F(OSGMediaItemRenderTest, ShadowsAreDrawnBehindTheItemWithTheirColourAndOffset)
{
    ItemTestProject fixture([](BasicSegment &s) {
        s.setShadowRadius(4);
        s.setShadowColour(QColor(255, 255, 255, 255));
        s.setShadowOffset(QSizeF(12, -10));
    });
    ASSERT_TRUE(fixture.item);
    draw(fixture);
    // The item covers pixels 16-47 by 12-35; its shadow 28-59 by 2-25.
    renderTestExpectNear(at(20, 14), kRenderTestRed, 2, "the item over its shadow");
    renderTestExpectNear(at(44, 33), kRenderTestWhite, 2, "the item's top right");
    const RenderTestRgb shadow = at(53, 7);
    EXPECT_GT(shadow[0], 200) << "inside the shadow, beside the item";
    EXPECT_EQ(shadow[0], shadow[1]);
    renderTestExpectNear(at(8, 40), kRenderTestBlack, 2, "away from both");
    renderTestExpectNear(at(22, 6), kRenderTestBlack, 8, "left of the shadow");
    // A blurred edge: darker right at the shadow's edge than inside it.
    EXPECT_LT(at(59, 7)[0], shadow[0]);

    // The colour and its alpha reach the next frame.
    fixture.segment->setShadowColour(QColor(0, 255, 0, 128));
    draw(fixture);
    renderTestExpectNear(at(53, 7), RenderTestRgb {0, 128, 0}, 12, "half green");

    // The offset alone moves the quad; the passes are not needed again.
    fixture.segment->setShadowOffset(QSizeF(-12, -10));
    draw(fixture);
    renderTestExpectNear(at(53, 7), kRenderTestBlack, 8, "moved away");
    renderTestExpectNear(at(10, 7), RenderTestRgb {0, 128, 0}, 12, "moved to the left");

    fixture.segment->setShadowRadius(0);
    draw(fixture);
    renderTestExpectNear(at(10, 7), kRenderTestBlack, 2, "no radius, no shadow");
}

// The shadow quad covers only the part of its texture the silhouette and its
// blur reach: every frame equals the one the whole quad (the item's size and
// 400 points) draws, also after a change of radius, size or flip draws the
// passes again.
TEST_F(OSGMediaItemRenderTest, TheShadowQuadCoversWhereTheShadowReachesAndDrawsWhatTheWholeQuadDraws)
{
    struct Case
    {
        double scale;
        float radius;
        QSizeF offset;
        bool flip;
    };
    // Shadows offset so that their blurred edge and the quad's edge fall on
    // the canvas (the blur reaches 4 texels of 4 points, then 12, 18 and 27);
    // a flipped one; a tiny item.
    const Case cases[] = {
        {1, 16, QSizeF(60, 0), false}, {1, 16, QSizeF(-60, 10), true}, {0.25, 24, QSizeF(24, 0), false}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.offset.width());
        ItemTestProject fixture([&](BasicSegment &s) {
            s.setScale(QLXVector3::vectorWithX(row.scale, 1, row.scale));
            s.setFlipHorizontally(row.flip);
            s.setShadowRadius(row.radius);
            s.setShadowColour(QColor(255, 255, 255, 255));
            s.setShadowOffset(row.offset);
        });
        ASSERT_TRUE(fixture.item);
        BaseOSGMediaItem &item = *fixture.item;
        osg::Geometry *quad = item.shadowObject()->getDrawable(0)->asGeometry();
        ASSERT_TRUE(quad);
        const auto drawnAndWhole = [&](const char *what) { expectTheFittedShadowDrawsTheWholeQuad(fixture, what); };
        drawnAndWhole("first frame");
        const osg::Vec4f first = item.shadowTextureExtent();
        if (row.scale < 1) {
            // An 8 x 6 point silhouette and 24 points of blur in a 408 x 406
            // point texture: a small part of it.
            EXPECT_LT(first[1] - first[0], 0.3f);
            EXPECT_LT(first[3] - first[2], 0.3f);
        }
        // A longer blur, a larger item and a flip each draw the passes again
        // and the quad follows.
        fixture.segment->setShadowRadius(row.radius * 3);
        drawnAndWhole("a longer blur");
        EXPECT_NE(item.shadowTextureExtent(), first);
        fixture.segment->setScale(QLXVector3::vectorWithX(row.scale * 1.5, 1, row.scale * 1.5));
        drawnAndWhole("a larger item");
        fixture.segment->setFlipHorizontally(!row.flip);
        drawnAndWhole("flipped");
    }
}

// A picture painted only in part (a short text in a wide box) casts its
// shadow from its painted texels alone: the quad covers less of the shadow
// texture than an opaque picture's, and every frame still equals the one the
// whole quad draws, also flipped, and after the picture is painted again
// while the shadow's passes are still to draw (the quad follows the new
// picture) or after they drew (the quad keeps covering what they drew).
// A picture whose alpha samples as one casts the whole item's shadow.
namespace {

// A 32 x 24 picture, clear except an opaque white block of 6 x 4 texels
// whose lower left texel is (x, y), rows bottom first.
osg::ref_ptr<osg::Image> shadowBlockPicture(int x, int y)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(32, 24, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 0);
    for (int row = y; row < y + 4; ++row)
        std::fill(image->data(x, row), image->data(x + 6, row), 255);
    return image;
}

} // namespace

TEST_F(OSGMediaItemRenderTest, AShadowIsCastFromThePaintedTexelsOfItsPictureAndDrawsWhatTheWholeQuadDraws)
{
    struct Case
    {
        const char *name;
        bool flip;
        bool alphaAsOne;
    };
    const Case cases[] = {
        {"a block in a corner", false, false},
        {"the same item flipped", true, false},
        {"a picture whose alpha samples as one", false, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const auto prepare = [&](BasicSegment &s) {
            s.setFlipHorizontally(row.flip);
            s.setShadowRadius(8);
            s.setShadowColour(QColor(255, 255, 255, 255));
            s.setShadowOffset(QSizeF(12, -10));
        };
        // The extent an opaque picture of the item's size gives.
        TexturedTestItem::picture = nullptr;
        osg::Vec4f opaque;
        {
            ItemTestProject reference(prepare);
            ASSERT_TRUE(reference.item);
            draw(reference);
            opaque = reference.item->shadowTextureExtent();
        }
        TexturedTestItem::picture = shadowBlockPicture(2, 3);
        ItemTestProject fixture(prepare);
        ASSERT_TRUE(fixture.item);
        TexturedTestItem &item = *fixture.item;
        osg::Texture *texture =
            item.visibleObject()->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE)->asTexture();
        if (row.alphaAsOne) {
            std::lock_guard lock(fixture.scene->graphLock());
            texture->setSwizzle(osg::Vec4i(GL_RED, GL_GREEN, GL_BLUE, GL_ONE));
            item.resetShadow();
        }
        expectTheFittedShadowDrawsTheWholeQuad(fixture, "first frame");
        const osg::Vec4f first = item.shadowTextureExtent();
        if (row.alphaAsOne) {
            EXPECT_EQ(first, opaque) << "the whole item casts the shadow";
            continue;
        }
        EXPECT_LT(first[1] - first[0], opaque[1] - opaque[0]) << "no narrower than the whole item";
        EXPECT_LT(first[3] - first[2], opaque[3] - opaque[2]) << "no lower than the whole item";

        // Painted again while the passes are still to draw: the quad
        // follows the block to the opposite corner.
        const auto paintBlockAt = [&](int x, int y) {
            std::lock_guard lock(fixture.scene->graphLock());
            osg::ref_ptr<osg::Image> moved = shadowBlockPicture(x, y);
            osg::Image *shown = TexturedTestItem::picture.get();
            std::copy(moved->data(), moved->data() + moved->getTotalSizeInBytes(), shown->data());
            shown->dirty();
            item.pictureRepainted();
        };
        {
            std::lock_guard lock(fixture.scene->graphLock());
            item.resetShadow();
        }
        paintBlockAt(24, 17);
        const osg::Vec4f moved = item.shadowTextureExtent();
        EXPECT_NE(moved, first) << "the quad stayed on the old block";
        expectTheFittedShadowDrawsTheWholeQuad(fixture, "painted again before the passes");

        // Painted again after the passes drew: they still show the block
        // where it was, and the quad keeps covering it.
        paintBlockAt(2, 3);
        EXPECT_EQ(item.shadowTextureExtent(), moved) << "the quad left what the passes drew";
        expectTheFittedShadowDrawsTheWholeQuad(fixture, "painted again after the passes");
    }
}

// An item with a mipmapped noise picture (sampled as picture, shape and text
// items sample theirs) and a shadow, drawn once with and once without the
// nearest sampling of quads drawn one texel a pixel: every canvas pixel is
// the same, the item's quad is sampled nearest only where its picture lies
// texel for pixel, its shadow's only where the shadow does, and the
// textures keep their own filters.
namespace {

// A textured item whose shadow's texture has a texel a point (as picture,
// shape and text items have) or one a given number of points.
class ShadowTexelsItem : public TexturedTestItem
{
public:
    using TexturedTestItem::TexturedTestItem;
    float shadowTexReductionFactor() const override { return pointsPerShadowTexel; }
    static inline float pointsPerShadowTexel = 1.0f;

    // A 32 x 24 point segment shown for 10 s, and the item's factory.
    static std::shared_ptr<BasicSegment> shown()
    {
        auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
        segment->setSize(ZephroSize::sizeWithPoints(QSizeF(32, 24), 1.0));
        return segment;
    }
    static auto make(const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene,
                     const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master)
    {
        return BaseOSGMediaItem::mediaItemForSegment<ShadowTexelsItem>(owner, master, scene, undo);
    }
};

} // namespace

TEST_F(OSGMediaItemRenderTest, QuadsDrawnTexelForPixelAreSampledNearestWithTheSamePixelsAsMipmappedLinearSampling)
{
    struct Case
    {
        const char *name;
        int width, height;
        double x;
        float pointsPerShadowTexel;
        bool itemNearest, shadowNearest;
        // The shadow's offset across; its vertex program moves the quad so.
        double shadowX = 12;
    };
    const Case cases[] = {
        {"a picture of the item's size", 32, 24, 0, 1, true, true},
        {"moved by half a point", 32, 24, 0.5, 1, false, false},
        {"a picture of twice the size, mipmapped down", 64, 48, 0, 1, false, true},
        {"a picture one texel wider", 33, 24, 0, 1, false, true},
        {"a shadow texel of four points", 32, 24, 0, 4, true, false},
        {"a shadow moved by half a point", 32, 24, 0, 1, true, false, 12.5},
    };
    std::mt19937 random(35);
    std::uniform_int_distribution<int> level(0, 255);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ShadowTexelsItem::pointsPerShadowTexel = row.pointsPerShadowTexel;
        const std::shared_ptr<BasicSegment> shown = ShadowTexelsItem::shown();
        shown->setTranslation(QLXVector3::vectorWithX(row.x, 0, 0));
        shown->setShadowRadius(4);
        shown->setShadowColour(QColor(255, 255, 255, 200));
        shown->setShadowOffset(QSizeF(row.shadowX, -10));
        ItemTestProject fixture(shown, &ShadowTexelsItem::make);
        ASSERT_TRUE(fixture.anyItem);
        fixture.item = std::dynamic_pointer_cast<TexturedTestItem>(fixture.anyItem);
        ASSERT_TRUE(fixture.item);
        osg::ref_ptr<osg::Image> noise = new osg::Image;
        noise->allocateImage(row.width, row.height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x) {
                unsigned char *texel = noise->data(x, y);
                for (int channel = 0; channel < 3; ++channel)
                    texel[channel] = static_cast<unsigned char>(level(random));
                texel[3] = 255;
            }
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(noise.get());
        texture->setUseHardwareMipMapGeneration(true);
        texture->setResizeNonPowerOfTwoHint(false);
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        {
            std::lock_guard lock(fixture.scene->graphLock());
            fixture.item->visibleObject()->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(),
                                                                                              osg::StateAttribute::ON);
        }
        const SampledQuads quads = sampledQuads(fixture);
        const auto &samplings = quads.samplings;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(quads.quads[i]);
            ASSERT_TRUE(samplings[i]) << "quad " << i << " samples nearest where it can";
            EXPECT_FALSE(quads.quads[i]->getUseDisplayList()) << "a display list would replay the first draw's choice";
        }
        // The first frame runs the shadow's passes; the next ones draw the quads alone.
        draw(fixture);
        setSampling(fixture, quads, false);
        const std::vector<RenderTestRgb> linear = allPixels(fixture);
        setSampling(fixture, quads, true);
        const unsigned long before[2] = {samplings[0]->nearestDraws(), samplings[1]->nearestDraws()};
        const std::vector<RenderTestRgb> sampled = allPixels(fixture);
        EXPECT_EQ(samplings[0]->nearestDraws() - before[0], row.itemNearest ? 1u : 0u) << "the item";
        EXPECT_EQ(samplings[1]->nearestDraws() - before[1], row.shadowNearest ? 1u : 0u) << "the shadow";
        EXPECT_EQ(worstDifference(sampled, linear), 0) << "canvas pixels differ from the linear draw";
        expectNoiseAndShadow(100);
        // The picture's texture keeps its own filters.
        GLint filters[2] = {0, 0};
        ASSERT_TRUE(renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &) {
            osg::State *state = renderer.graphicsWindow()->getState();
            const osg::Texture::TextureObject *object = texture->getTextureObject(state->getContextID());
            if (!object)
                return;
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glBindTexture(GL_TEXTURE_2D, object->id());
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filters[0]);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filters[1]);
            glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        }));
        EXPECT_EQ(filters[0], GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(filters[1], GL_LINEAR);
    }
}

// Items drawn one texel a pixel where the item shader gives the texel times
// the opacity are drawn with a program that is only that product, from a 2D
// texture and from a rectangle texture (as movies and live frames are): on a
// target with depth and stencil (the general rasteriser) and on one of
// colour alone (where the software renderer takes its fast path for such
// draws), every canvas pixel is the one the item shader draws, and every
// placement or setting that needs the item shader's own work keeps it.
// Byte for byte at full opacity; at half opacity odd levels land on a half
// and the item shader's unpremultiplying and premultiplying again rounds
// them either way, so one level there.
TEST_F(OSGMediaItemRenderTest, PlainCopiesOfTexelForPixelItemsDrawTheItemShadersPixelsOnEveryTarget)
{
    struct Case
    {
        const char *name;
        bool premultiplied;
        bool withAlpha;
        // The texture's swizzle samples alpha as one (a picture whose fourth
        // byte means nothing).
        bool alphaOne;
        float opacity;
        double x;
        int cornerRadius, borderWidth;
        bool plain;
        int tolerance;
    };
    const Case cases[] = {
        {"a premultiplied translucent picture", true, true, false, 1.0f, 0, 0, 0, true, 0},
        {"at half opacity", true, true, false, 0.5f, 0, 0, 0, true, 1},
        {"a straight picture without alpha", false, false, false, 0.8f, 0, 0, 0, true, 0},
        {"a straight picture whose alpha samples as one", false, true, true, 0.8f, 0, 0, 0, true, 0},
        {"a straight translucent picture", false, true, false, 1.0f, 0, 0, 0, false, 0},
        {"rounded corners", true, true, false, 1.0f, 0, 4, 0, false, 0},
        {"a border", true, true, false, 1.0f, 0, 0, 2, false, 0},
        {"moved by half a point", true, true, false, 1.0f, 0.5, 0, 0, false, 0},
    };
    TexturedTestItem::colourCorrected = false;
    drawTheCanvasAlone();
    std::mt19937 random(35);
    for (const bool colourAlone : {false, true}) {
        drawIntoColourAlone(colourAlone);
        for (const bool rectangle : {false, true})
            for (const Case &row : cases) {
                SCOPED_TRACE(std::string(row.name) + (rectangle ? ", rectangle texture" : ", 2D texture")
                             + (colourAlone ? ", colour-only target" : ", depth and stencil"));
                // Premultiplied where the item says its source is.
                TexturedTestItem::picture = noisePicture(random, row.withAlpha, row.premultiplied);
                TexturedTestItem::premultiplied = row.premultiplied;
                ItemTestProject fixture([&](BasicSegment &s) {
                    s.setOpacity(row.opacity);
                    s.setTranslation(QLXVector3::vectorWithX(row.x, 0, 0));
                    s.setBorderRadius(row.cornerRadius);
                    s.setBorderWidth(row.borderWidth);
                    s.setBorderColour(QColor(20, 200, 90));
                    s.setShadowRadius(4);
                    s.setShadowColour(QColor(255, 255, 255, 200));
                    s.setShadowOffset(QSizeF(12, -10));
                });
                ASSERT_TRUE(fixture.item);
                {
                    std::lock_guard lock(fixture.scene->graphLock());
                    if (row.alphaOne)
                        sampleAlphaAsOne(*fixture.item);
                    if (rectangle)
                        useRectangleTexture(*fixture.item);
                }
                const SampledQuads quads = sampledQuads(fixture);
                const auto &samplings = quads.samplings;
                ASSERT_TRUE(samplings[0] && samplings[1]);
                // The first frame runs the shadow's passes; the next ones draw the quads alone.
                draw(fixture);
                setSampling(fixture, quads, false);
                const std::vector<RenderTestRgb> shaded = allPixels(fixture);
                setSampling(fixture, quads, true);
                const unsigned long before = samplings[0]->plainCopies();
                const std::vector<RenderTestRgb> copied = allPixels(fixture);
                EXPECT_EQ(samplings[0]->plainCopies() - before, row.plain ? 1u : 0u) << "the item's plain copies";
                EXPECT_EQ(samplings[1]->plainCopies(), 0u) << "the shadow has a program of its own";
                EXPECT_LE(worstDifference(copied, shaded), row.tolerance)
                    << "canvas pixels differ from the item shader's";
                // The translucent noise casts a fainter shadow.
                expectNoiseAndShadow(20);
            }
    }
}

// A plain copy at full opacity of a picture whose alpha samples as one is
// drawn without blending where the blend would write its fragments as they
// are: over a coloured canvas, on both targets and for both kinds of
// texture, every canvas byte is the one the item shader draws. The picture's
// fourth bytes are noise, so a translucent copy drawn without blending
// would show; any opacity below one, a picture whose alpha counts, or an
// additive blend keeps blending.
TEST_F(OSGMediaItemRenderTest, OpaqueCopiesAreDrawnWithoutBlendingWithTheItemShadersBytes)
{
    struct Case
    {
        const char *name;
        bool alphaOne;
        float opacity;
        bool additive;
        bool opaque;
    };
    const Case cases[] = {
        {"alpha sampled as one, full opacity", true, 1.0f, false, true},
        {"alpha sampled as one, nearly full opacity", true, 0.99f, false, false},
        {"a translucent picture at full opacity", false, 1.0f, false, false},
        {"alpha sampled as one under an additive blend", true, 1.0f, true, false},
    };
    TexturedTestItem::colourCorrected = false;
    TexturedTestItem::premultiplied = true;
    drawTheCanvasAlone();
    viewer->getCamera()->setClearColor(osg::Vec4(0.2f, 0.4f, 0.6f, 0.8f));
    std::mt19937 random(41);
    for (const bool colourAlone : {false, true}) {
        drawIntoColourAlone(colourAlone);
        for (const bool rectangle : {false, true})
            for (const Case &row : cases) {
                SCOPED_TRACE(std::string(row.name) + (rectangle ? ", rectangle texture" : ", 2D texture")
                             + (colourAlone ? ", colour-only target" : ", depth and stencil"));
                TexturedTestItem::picture = noisePicture(random, true, true);
                ItemTestProject fixture([&](BasicSegment &s) { s.setOpacity(row.opacity); });
                ASSERT_TRUE(fixture.item);
                {
                    std::lock_guard lock(fixture.scene->graphLock());
                    if (row.alphaOne)
                        sampleAlphaAsOne(*fixture.item);
                    if (rectangle)
                        useRectangleTexture(*fixture.item);
                    if (row.additive)
                        fixture.item->visibleObject()->getOrCreateStateSet()->setAttributeAndModes(
                            new osg::BlendFunc(GL_ONE, GL_ONE), osg::StateAttribute::ON);
                }
                const SampledQuads quads = sampledQuads(fixture);
                ASSERT_TRUE(quads.samplings[0]);
                const TexelAlignedSampling &sampling = *quads.samplings[0];
                setSampling(fixture, quads, false);
                const std::vector<unsigned char> shaded = allBytes(fixture);
                setSampling(fixture, quads, true);
                const unsigned long plain = sampling.plainCopies();
                const unsigned long opaque = sampling.opaqueCopies();
                const std::vector<unsigned char> copied = allBytes(fixture);
                EXPECT_EQ(sampling.plainCopies() - plain, 1u);
                EXPECT_EQ(sampling.opaqueCopies() - opaque, row.opaque ? 1u : 0u);
                EXPECT_EQ(copied, shaded) << "canvas bytes differ from the item shader's draw";
                // The blend is back on for whatever is drawn next.
                EXPECT_NE(at(2, 2), at(32, 24)) << "the item is drawn";
            }
    }
}

// A plain copy of a picture painted in part (a block of translucent colour,
// every other texel clear) is drawn over its painted texels alone, and an
// outline's also around its clear inside: on both targets every canvas byte
// is the one the item shader draws over the whole quad, the boxes follow the
// picture when it is painted elsewhere, an outline whose middle is painted
// is drawn over its whole box, and pictures whose clear texels do draw
// (alpha sampled as one, from the start or once the box was taken) or a
// blend that does not keep the target under a clear source draw the whole
// quad.
namespace {

osg::ref_ptr<osg::Image> paintedBlockPicture(int x, int y, int width, int height)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(32, 24, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 0);
    const unsigned char premultiplied[4] = {100, 20, 45, 128};
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            std::copy(premultiplied, premultiplied + 4, image->data(column, row));
    return image;
}

// What an outline holds inside besides clear texels.
enum class OutlineMark {
    kNone,
    // An opaque texel at the middle.
    kMiddle,
    // A faint texel (alpha 3 of 255) one texel in from the left on the
    // middle row.
    kFaint,
};

// The block's outline `thickness` texels wide, clear inside but for `mark`.
osg::ref_ptr<osg::Image> paintedOutlinePicture(int x, int y, int width, int height, int thickness,
                                               OutlineMark mark = OutlineMark::kNone)
{
    osg::ref_ptr<osg::Image> image = paintedBlockPicture(x, y, width, height);
    for (int row = y + thickness; row < y + height - thickness; ++row)
        std::fill(image->data(x + thickness, row), image->data(x + width - thickness, row), 0);
    if (mark == OutlineMark::kMiddle)
        std::fill(image->data(x + width / 2, y + height / 2), image->data(x + width / 2 + 1, y + height / 2), 255);
    if (mark == OutlineMark::kFaint) {
        const unsigned char faint[4] = {2, 1, 3, 3};
        std::copy(faint, faint + 4, image->data(x + thickness + 1, y + height / 2));
    }
    return image;
}

} // namespace

TEST_F(OSGMediaItemRenderTest, PlainCopiesAreDrawnOverTheirPaintedTexelsAloneWithTheWholeQuadsPixels)
{
    enum Painted {
        kNothing,
        kBlock,
        // An outline, clear inside: drawn around its inside too.
        kOutline,
        // The same with its middle texel painted: drawn over the whole box.
        kDottedOutline,
        // The same with a faint texel inside: drawn around the rest.
        kFaintInsideOutline,
    };
    struct Case
    {
        const char *name;
        bool flip;
        // The texture's swizzle samples alpha as one: its clear texels draw black.
        bool alphaOne;
        // The item's blend replaces the target.
        bool replacing;
        Painted painted;
        bool narrowed;
    };
    const Case cases[] = {
        {"a block in a corner", false, false, false, kBlock, true},
        {"the same item flipped both ways", true, false, false, kBlock, true},
        {"nothing painted", false, false, false, kNothing, true},
        {"a picture whose alpha samples as one", false, true, false, kBlock, false},
        {"a blend that replaces the target", false, false, true, kBlock, false},
        {"an outline", false, false, false, kOutline, true},
        {"an outline flipped both ways", true, false, false, kOutline, true},
        {"an outline with its middle painted", false, false, false, kDottedOutline, true},
        {"an outline with a faint texel inside", false, false, false, kFaintInsideOutline, true},
        {"an outline whose alpha samples as one", false, true, false, kOutline, false},
    };
    // The pictures first drawn, then painted elsewhere (larger, in the
    // opposite corner; the outline thicker, across the first one's inside).
    const auto pictureOf = [](Painted painted, bool elsewhere) {
        switch (painted) {
        case kNothing: return paintedBlockPicture(0, 0, 0, 0);
        case kBlock: return elsewhere ? paintedBlockPicture(20, 14, 10, 8) : paintedBlockPicture(2, 3, 6, 4);
        case kOutline:
            return elsewhere ? paintedOutlinePicture(10, 6, 21, 17, 3) : paintedOutlinePicture(2, 3, 20, 14, 2);
        case kDottedOutline:
        case kFaintInsideOutline: {
            const OutlineMark mark = painted == kDottedOutline ? OutlineMark::kMiddle : OutlineMark::kFaint;
            return elsewhere ? paintedOutlinePicture(10, 6, 21, 17, 3, mark)
                             : paintedOutlinePicture(2, 3, 20, 14, 2, mark);
        }
        }
        return paintedBlockPicture(0, 0, 0, 0);
    };
    TexturedTestItem::colourCorrected = false;
    TexturedTestItem::premultiplied = true;
    drawTheCanvasAlone();
    for (const bool colourAlone : {false, true}) {
        drawIntoColourAlone(colourAlone);
        for (const Case &row : cases) {
            SCOPED_TRACE(std::string(row.name) + (colourAlone ? ", colour-only target" : ", depth and stencil"));
            TexturedTestItem::picture = pictureOf(row.painted, false);
            ItemTestProject fixture([&](BasicSegment &s) {
                s.setFlipHorizontally(row.flip);
                s.setFlipVertically(row.flip);
                s.setShadowRadius(4);
                s.setShadowColour(QColor(255, 255, 255, 200));
                s.setShadowOffset(QSizeF(6, -4));
            });
            ASSERT_TRUE(fixture.item);
            {
                std::lock_guard lock(fixture.scene->graphLock());
                osg::StateSet *visible = fixture.item->visibleObject()->getOrCreateStateSet();
                if (row.alphaOne)
                    sampleAlphaAsOne(*fixture.item);
                if (row.replacing)
                    visible->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ZERO), osg::StateAttribute::ON);
            }
            const SampledQuads quads = sampledQuads(fixture);
            ASSERT_TRUE(quads.samplings[0]);
            const TexelAlignedSampling &sampling = *quads.samplings[0];
            // The first frame runs the shadow's passes; the next ones draw the quads alone.
            draw(fixture);
            const bool outline = row.painted == kOutline || row.painted == kFaintInsideOutline;
            const auto expectTheWholeQuadsBytes = [&](const char *when, bool narrowedNow) {
                setSampling(fixture, quads, false);
                const std::vector<unsigned char> shaded = allBytes(fixture);
                setSampling(fixture, quads, true);
                const unsigned long plain = sampling.plainCopies();
                const unsigned long narrowed = sampling.narrowedCopies();
                const unsigned long aroundClear = sampling.copiesAroundClearTexels();
                const std::vector<unsigned char> copied = allBytes(fixture);
                EXPECT_EQ(sampling.plainCopies() - plain, 1u) << when;
                EXPECT_EQ(sampling.narrowedCopies() - narrowed, narrowedNow ? 1u : 0u) << when;
                EXPECT_EQ(sampling.copiesAroundClearTexels() - aroundClear, narrowedNow && outline ? 1u : 0u) << when;
                ASSERT_EQ(copied.size(), shaded.size());
                int worst = 0;
                for (std::size_t i = 0; i < copied.size(); ++i)
                    worst = std::max(worst, std::abs(int(copied[i]) - int(shaded[i])));
                EXPECT_EQ(worst, 0) << when << ": canvas bytes differ from the item shader's whole quad";
            };
            expectTheWholeQuadsBytes("first drawn", row.narrowed);
            if (row.painted == kNothing || !row.narrowed)
                continue;
            // Painted elsewhere: the boxes follow.
            {
                std::lock_guard lock(fixture.scene->graphLock());
                osg::ref_ptr<osg::Image> moved = pictureOf(row.painted, true);
                osg::Image *shown = TexturedTestItem::picture.get();
                std::copy(moved->data(), moved->data() + moved->getTotalSizeInBytes(), shown->data());
                shown->dirty();
            }
            expectTheWholeQuadsBytes("painted elsewhere", true);
            // The same picture with its alpha sampled as one from now on:
            // its clear texels draw black, over the whole quad.
            {
                std::lock_guard lock(fixture.scene->graphLock());
                sampleAlphaAsOne(*fixture.item);
            }
            expectTheWholeQuadsBytes("alpha sampled as one afterwards", false);
        }
    }
}

// An item faded out to opacity 0 gives clear fragments alone: where the
// blend keeps the target under them it is not drawn, wherever its quad lies.
// Over a coloured canvas (a clear write would show), on both targets, every
// byte is the one the item shader's draw gives; a blend that replaces the
// target still draws it (clearing its box), and so does a slight opacity.
TEST_F(OSGMediaItemRenderTest, AnItemFadedOutIsLeftOutWhereItsClearFragmentsWouldChangeNoPixel)
{
    struct Case
    {
        const char *name;
        float opacity;
        bool turned;
        bool replacing;
        bool leftOut;
    };
    const Case cases[] = {
        {"faded out, texel for pixel", 0.0f, false, false, true},
        {"faded out, turned off the texel grid", 0.0f, true, false, true},
        {"faded out, a blend that replaces the target", 0.0f, false, true, false},
        {"slightly shown", 0.05f, false, false, false},
    };
    TexturedTestItem::colourCorrected = false;
    viewer->getCamera()->setClearColor(osg::Vec4(0.2f, 0.4f, 0.6f, 1.0f));
    for (const bool colourAlone : {false, true}) {
        drawIntoColourAlone(colourAlone);
        for (const Case &row : cases) {
            SCOPED_TRACE(std::string(row.name) + (colourAlone ? ", colour-only target" : ", depth and stencil"));
            ItemTestProject fixture([&](BasicSegment &s) {
                if (row.turned)
                    s.setDraggerRotation(QLXVector3::vectorWithX(0, 30, 0));
            });
            ASSERT_TRUE(fixture.item);
            draw(fixture);
            EXPECT_NE(at(32, 24), at(2, 2)) << "the item is drawn at full opacity";
            fixture.segment->setOpacity(row.opacity);
            if (row.replacing) {
                std::lock_guard lock(fixture.scene->graphLock());
                fixture.item->visibleObject()->getOrCreateStateSet()->setAttributeAndModes(
                    new osg::BlendFunc(GL_ONE, GL_ZERO), osg::StateAttribute::ON);
            }
            const SampledQuads quads = sampledQuads(fixture);
            ASSERT_TRUE(quads.samplings[0]);
            setSampling(fixture, quads, false);
            const std::vector<unsigned char> shaded = allBytes(fixture);
            setSampling(fixture, quads, true);
            const unsigned long leftOut = quads.samplings[0]->clearDrawsLeftOut();
            const std::vector<unsigned char> drawn = allBytes(fixture);
            EXPECT_EQ(quads.samplings[0]->clearDrawsLeftOut() - leftOut, row.leftOut ? 1u : 0u);
            EXPECT_EQ(drawn, shaded) << "canvas bytes differ from the item shader's draw";
            // The replacing blend clears the item's box; a slight opacity
            // tints it: either way the item's pixels are not the canvas's.
            EXPECT_EQ(at(32, 24) == at(2, 2), row.leftOut);
        }
    }
}

// The shadow of an outline (clear inside) is drawn around the part of its
// inside the blur does not reach, where its quad lies texel for pixel: on
// both targets every canvas byte is the one the whole quad draws, flipped
// items too; an outline whose middle is painted, a blur that reaches across
// the inside, or a quad off the texel grid draws the whole quad; and a
// picture painted solid before the passes draw takes the clear box away.
TEST_F(OSGMediaItemRenderTest, AnOutlinesShadowIsDrawnAroundItsClearInsideWithTheWholeQuadsPixels)
{
    struct Case
    {
        const char *name;
        bool flip;
        OutlineMark mark;
        float radius;
        // The shadow's offset across: half a point moves its quad off the texel grid.
        double shadowX;
        bool clearInside;
        bool aroundClear;
    };
    const Case cases[] = {
        {"an outline", false, OutlineMark::kNone, 1, 6, true, true},
        {"the same item flipped both ways", true, OutlineMark::kNone, 1, 6, true, true},
        {"an outline with a faint texel inside", false, OutlineMark::kFaint, 1, 6, true, true},
        {"an outline with its middle painted", false, OutlineMark::kMiddle, 1, 6, false, false},
        {"a blur reaching across the inside", false, OutlineMark::kNone, 8, 6, false, false},
        {"a shadow moved by half a point", false, OutlineMark::kNone, 1, 6.5, true, false},
    };
    for (const bool colourAlone : {false, true}) {
        drawIntoColourAlone(colourAlone);
        for (const Case &row : cases) {
            SCOPED_TRACE(std::string(row.name) + (colourAlone ? ", colour-only target" : ", depth and stencil"));
            ShadowTexelsItem::pointsPerShadowTexel = 1;
            TexturedTestItem::picture = paintedOutlinePicture(0, 0, 32, 24, 1, row.mark);
            const std::shared_ptr<BasicSegment> shown = ShadowTexelsItem::shown();
            shown->setFlipHorizontally(row.flip);
            shown->setFlipVertically(row.flip);
            shown->setShadowRadius(row.radius);
            shown->setShadowColour(QColor(255, 255, 255, 255));
            shown->setShadowOffset(QSizeF(row.shadowX, -5));
            ItemTestProject fixture(shown, &ShadowTexelsItem::make);
            ASSERT_TRUE(fixture.anyItem);
            fixture.item = std::dynamic_pointer_cast<TexturedTestItem>(fixture.anyItem);
            ASSERT_TRUE(fixture.item);
            TexturedTestItem &item = *fixture.item;
            auto *sampling = const_cast<TexelAlignedSampling *>(sampledQuads(fixture).samplings[1].get());
            ASSERT_TRUE(sampling);
            // The first frame runs the shadow's passes; the next ones draw the quads alone.
            draw(fixture);
            EXPECT_EQ(item.shadowClearInside().has_value(), row.clearInside);
            const auto expectTheWholeQuadsBytes = [&](const char *when, bool aroundNow) {
                std::optional<osg::Vec4f> clear;
                {
                    std::lock_guard lock(fixture.scene->graphLock());
                    clear = item.shadowClearInside();
                    sampling->setClearArea(std::nullopt);
                }
                const std::vector<unsigned char> whole = allBytes(fixture);
                {
                    std::lock_guard lock(fixture.scene->graphLock());
                    sampling->setClearArea(clear);
                }
                const unsigned long around = sampling->drawsAroundClearArea();
                const std::vector<unsigned char> drawn = allBytes(fixture);
                EXPECT_EQ(sampling->drawsAroundClearArea() - around, aroundNow ? 1u : 0u) << when;
                ASSERT_EQ(drawn.size(), whole.size());
                int worst = 0;
                int shadow = 0;
                for (std::size_t i = 0; i < drawn.size(); ++i) {
                    worst = std::max(worst, std::abs(int(drawn[i]) - int(whole[i])));
                    shadow += whole[i] > 0 ? 1 : 0;
                }
                EXPECT_EQ(worst, 0) << when << ": canvas bytes differ from the whole shadow quad's";
                EXPECT_GT(shadow, 0) << when << ": nothing drawn";
            };
            expectTheWholeQuadsBytes("first drawn", row.aroundClear);
            if (!row.aroundClear)
                continue;
            // Painted solid while the passes are still to draw: no clear box.
            {
                std::lock_guard lock(fixture.scene->graphLock());
                item.resetShadow();
                osg::ref_ptr<osg::Image> solid = paintedBlockPicture(0, 0, 32, 24);
                osg::Image *shown = TexturedTestItem::picture.get();
                std::copy(solid->data(), solid->data() + solid->getTotalSizeInBytes(), shown->data());
                shown->dirty();
                item.pictureRepainted();
            }
            EXPECT_FALSE(item.shadowClearInside().has_value()) << "a clear box inside a solid picture";
            expectTheWholeQuadsBytes("painted solid", false);
        }
    }
}

// A gesture's touch drawn for real: a disc in the gesture's colour at the
// recorded place the frame's time reaches (the last sample before 2 s).
TEST_F(OSGMediaItemRenderTest, AGestureTouchIsDrawnWhereItsSampleSaysAtTheFramesTime)
{
    auto sample = [](double t, const char *point) {
        return QVariantMap {{QStringLiteral("t"), t},
                            {QStringLiteral("loc"), QStringList {QString::fromLatin1(point)}},
                            {QStringLiteral("viewSize"), QStringLiteral("{{0, 0}, {1024, 768}}")}};
    };
    const QVariantList samples {sample(0.0, "{100, 100}"), sample(1.0, "{900, 700}"), sample(4.0, "{900, 700}"),
                                QVariantMap {{QStringLiteral("t"), 4.5},
                                             {QStringLiteral("end"), QVariant::fromValue(nullptr)},
                                             {QStringLiteral("loc"), QStringList {}}}};
    auto segment = GestureSegment::gestureSegmentAtStartTime(
        plat::MediaTime::zero(), Gesture::gestureFromRecordedData(samples, QStringLiteral("Swipe")));
    segment->setSize(ZephroSize::sizeWithPoints(QSizeF(32, 24), 1.0));
    segment->setTouchSize(12);
    segment->setGestureColour(QColor(255, 255, 255));
    ItemTestProject fixture(segment, [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene,
                                        const OSGBasicScenePtr &undo,
                                        const std::shared_ptr<OSGOpenGLContextMaster> &master) {
        return BaseOSGMediaItem::mediaItemForSegment<OSGGestureMediaItem>(owner, master, scene, undo);
    });
    auto item = std::dynamic_pointer_cast<OSGGestureMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->touches().size(), 1u);
    item->setRepaintRequired();
    draw(fixture);
    // The last place: half the travel (32 - 12 by 24 - 12) right of and above
    // the centre, so the disc is centred on pixel (42, 30).
    const RenderTestRgb touch = at(42, 30);
    EXPECT_GT(touch[0], 150);
    EXPECT_EQ(touch[0], touch[2]);
    // Not at the first place (the bottom left).
    EXPECT_LT(at(22, 18)[0], touch[0] / 2);
}

// A painted item repainted: a new picture of the same size is uploaded into
// the texture object the item's texture has, one of another size gets a
// texture object of its size. Each step draws the item's new colour over
// exactly its new extent (the canvas is one pixel a point, the item centred).
TEST_F(OSGMediaItemRenderTest, ARepaintedPictureKeepsItsTextureObjectUnlessItsSizeChanges)
{
    auto shape = ShapeSegment::shapeSegmentOfType(2, plat::MediaTime::zero(),
                                                  plat::MediaTime::makeWithSeconds(10, 600));
    shape->setScale(QLXVector3::vectorWithX(1, 1, 1));
    shape->setStrokeThickness(0);
    shape->setBorderRadius(0);
    shape->setBackgroundMode(1);
    shape->setSize(ZephroSize::sizeWithPixels(QSizeF(32, 24), 1.0));
    shape->setBackgroundTop(QColor(255, 0, 0));
    shape->setLineThickness(0);
    ItemTestProject fixture(shape,
                            [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene,
                               const OSGBasicScenePtr &undo,
                               const std::shared_ptr<OSGOpenGLContextMaster> &master) -> OSGMediaItemPtr {
                                return OSGShapeMediaItem::osgShapeItemWithSegment(owner, master, scene, undo);
                            });
    const auto item = std::dynamic_pointer_cast<OSGShapeMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    const unsigned contextID = renderer.graphicsWindow()->getState()->getContextID();
    const auto textureObject = [&] { return item->getTexture()->getTextureObject(contextID); };
    const auto repaint = [&] {
        std::lock_guard lock(fixture.scene->graphLock());
        item->updateTraversalCallback(nullptr);
    };
    repaint();
    draw(fixture);
    ASSERT_TRUE(textureObject());
    renderTestExpectNear(at(32, 24), kRenderTestRed, 8, "the first picture");

    struct Step
    {
        const char *what;
        QColor colour;
        QSizeF size;
        bool keepsTextureObject;
        RenderTestRgb wanted;
        int inside; // a column inside the item, its left edge's side
        int outside; // a column just outside it
    };
    const Step steps[] = {
        {"a new colour at the same size", QColor(0, 0, 255), QSizeF(32, 24), true, kRenderTestBlue, 18, 14},
        {"another one", QColor(0, 255, 0), QSizeF(32, 24), true, kRenderTestGreen, 18, 14},
        {"a larger size", QColor(255, 255, 255), QSizeF(48, 36), false, kRenderTestWhite, 10, 6},
        {"a smaller size", QColor(255, 0, 0), QSizeF(16, 12), false, kRenderTestRed, 26, 22},
        {"the same size once more", QColor(0, 0, 255), QSizeF(16, 12), true, kRenderTestBlue, 26, 22},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const osg::Texture::TextureObject *before = textureObject();
        shape->setSize(ZephroSize::sizeWithPixels(step.size, 1.0));
        shape->setBackgroundTop(step.colour);
        repaint();
        ASSERT_TRUE(item->imageValid());
        EXPECT_EQ(item->imageWidth(), int(step.size.width()));
        if (step.keepsTextureObject)
            EXPECT_EQ(textureObject(), before) << "a picture of the same size made a new texture object";
        else
            EXPECT_EQ(textureObject(), nullptr) << "a picture of another size kept the old texture object";
        draw(fixture);
        ASSERT_TRUE(textureObject());
        EXPECT_EQ(textureObject()->_profile._width, int(step.size.width()));
        EXPECT_EQ(textureObject()->_profile._height, int(step.size.height()));
        renderTestExpectNear(at(32, 24), step.wanted, 8, "the centre");
        renderTestExpectNear(at(step.inside, 24), step.wanted, 8, "inside the left edge");
        renderTestExpectNear(at(64 - 1 - step.inside, 24), step.wanted, 8, "inside the right edge");
        renderTestExpectNear(at(step.outside, 24), kRenderTestBlack, 8, "left of the item");
        renderTestExpectNear(at(64 - 1 - step.outside, 24), kRenderTestBlack, 8, "right of the item");
    }
}
