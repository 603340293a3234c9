// Every transition kind's frames against committed pictures of them
// (tests/fixtures/references/transitions/<kind>.png), so a change in how a
// kind is drawn (fewer passes, other sampling, other intermediates) cannot
// change what it draws. Each picture is a grid of 192 x 108 frames drawn by
// TransitionFrameRenderer (as the scene item draws them, on Xvfb + Mesa):
// columns at renderer times 0.2, 0.5 and 0.8, rows with both sides, the
// from side only and the to side only, from a gradient to a checkerboard of
// 8-pixel squares (sharp edges, so a half-pixel shift or a blur shows).
// Frames are compared as stored, premultiplied: a pixel differs when a
// channel is off by more than 2 levels.
#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/TransitionFrameRenderer.h"

#include "tests/support/ReferenceImage.h"
#include "tests/support/VkTest.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

constexpr int kFrameWidth = 192;
constexpr int kFrameHeight = 108;
constexpr double kTimes[] = {0.2, 0.5, 0.8};

// Rows bottom first, as the renderer's textures count them; the renderer
// flips the picture it is given.
QImage framesPicture(bool checker)
{
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < kFrameHeight; ++y) {
        unsigned char *p = image.scanLine(y);
        for (int x = 0; x < kFrameWidth; ++x, p += 4) {
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = checker ? (dark ? 20 : 230) : (unsigned char)(x * 255 / (kFrameWidth - 1));
            p[1] = checker ? 128 : (unsigned char)(y * 255 / (kFrameHeight - 1));
            p[2] = checker ? (dark ? 200 : 40) : 64;
            p[3] = 255;
        }
    }
    return image;
}

class TransitionFramesTest : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { VK_REQUIRE_DISPLAY(); }
};

TEST_P(TransitionFramesTest, EveryKindDrawsItsRecordedFrames)
{
    const QString kind = QString::fromLatin1(GetParam());
    const QImage from = framesPicture(false);
    const QImage to = framesPicture(true);
    const QImage clear(from.size(), QImage::Format_RGBA8888_Premultiplied);
    struct Sides
    {
        bool from;
        bool to;
    };
    const Sides rows[] = {{true, true}, {true, false}, {false, true}};
    // The frames as stored (premultiplied bytes read as plain RGBA), so the
    // comparison never divides by a small alpha.
    QImage grid(kFrameWidth * 3, kFrameHeight * 3, QImage::Format_RGBA8888);
    grid.fill(Qt::transparent);
    QPainter painter(&grid);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int row = 0; row < 3; ++row) {
        // A missing side: no texture at all, as the scene item gives it.
        TransitionFrameRenderer renderer(kind, {}, rows[row].from ? from : QImage(), rows[row].to ? to : QImage(),
                                         QSize(kFrameWidth, kFrameHeight));
        plat::ErrorPtr error;
        ASSERT_TRUE(renderer.isReady(&error)) << (error ? error->description().toStdString() : "");
        for (int column = 0; column < 3; ++column) {
            QImage frame;
            ASSERT_TRUE(renderer.renderAt(kTimes[column], &frame, &error))
                << kind.toStdString() << " at " << kTimes[column] << ": "
                << (error ? error->description().toStdString() : "");
            const QImage stored(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                                QImage::Format_RGBA8888);
            painter.drawImage(column * kFrameWidth, row * kFrameHeight, stored);
        }
    }
    painter.end();
    EXPECT_TRUE(vktest::matchesReferenceImage(grid, QStringLiteral("references/transitions/%1.png").arg(kind), 2, 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransitionFramesTest,
                         ::testing::Values("crossfade", "crossfade_blur", "flash", "fade_to_black", "fade_to_white",
                                           "fade_to_color", "push", "bars_swipe", "copy_machine", "mod", "page_curl",
                                           "ripple"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
