#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using plat::MediaTime;

std::shared_ptr<ShapeSegment> shapeOfType(int type)
{
    return ShapeSegment::shapeSegmentOfType(type, MediaTime::zero(), MediaTime::make(4, 1));
}

} // namespace

TEST(SegmentColorTest, EachKindTakesItsNamedColour)
{
    struct Case
    {
        const char *what;
        std::function<std::shared_ptr<BasicSegment>()> make;
        SegmentColorPtr expected;
    };
    const Case cases[] = {
        {"plain segment", [] { return BasicSegment::segment(); }, SegmentColor::defaultRed()},
        {"line", [] { return shapeOfType(0); }, SegmentColor::shapeLine()},
        {"arrow", [] { return shapeOfType(1); }, SegmentColor::shapeArrow()},
        {"rectangle", [] { return shapeOfType(2); }, SegmentColor::shapeRect()},
        {"circle", [] { return shapeOfType(3); }, SegmentColor::shapeOval()},
        {"gesture type", [] { return shapeOfType(4); }, SegmentColor::shapeGesture()},
        {"unknown shape type", [] { return shapeOfType(7); }, SegmentColor::shapeLine()},
        {"text", [] { return BasicSegment::segment<TextSegment>(); }, SegmentColor::shapeText()},
        {"gap", [] { return BasicSegment::segment<GapSegment>(); }, SegmentColor::white()},
        {"pan/zoom", [] { return BasicSegment::segment<PanZoomSegment>(); }, SegmentColor::purple()},
    };
    for (const Case &c : cases) {
        const auto segment = c.make();
        EXPECT_EQ(SegmentColor::colourForSegment(*segment), c.expected) << c.what;
        // New segments carry their kind's colour.
        EXPECT_EQ(segment->color(), c.expected) << c.what;
    }
    // A text segment keeps the text colour whatever its shape type says.
    auto text = BasicSegment::segment<TextSegment>();
    text->setShapeType(0);
    EXPECT_EQ(SegmentColor::colourForSegment(*text), SegmentColor::shapeText());

    // Names with equal colours are separate shared sets.
    EXPECT_NE(SegmentColor::shapeLine(), SegmentColor::defaultRed());
    EXPECT_EQ(SegmentColor::shapeLine()->innerColour(), SegmentColor::defaultRed()->innerColour());
    EXPECT_EQ(SegmentColor::shapeLine(), SegmentColor::shapeLine());
}

TEST(SegmentColorTest, ShapeTypeChangesRecolourAndLockedSegmentsDim)
{
    auto shape = shapeOfType(0);
    int announced = 0;
    auto token = shape->observe(kSegmentColorKey, plat::ObservingOption::New, [&](const plat::KeyValueChange &change) {
        ++announced;
        EXPECT_EQ(plat::objectFromVariant<SegmentColor>(change.newValue), SegmentColor::shapeRect());
    });
    shape->setShapeType(2);
    EXPECT_EQ(shape->color(), SegmentColor::shapeRect());
    EXPECT_GE(announced, 1);
    token = {};

    shape->setLocked(true);
    const auto locked = shape->color();
    ASSERT_TRUE(locked);
    EXPECT_NE(locked, SegmentColor::shapeRect());
    EXPECT_EQ(locked, SegmentColor::shapeRect()->lockedVariant()); // made once
    EXPECT_LT(locked->innerColour().valueF(), SegmentColor::shapeRect()->innerColour().valueF());
    shape->setLocked(false);
    EXPECT_EQ(shape->color(), SegmentColor::shapeRect());

    // A copy is another set with the same colours.
    const auto copy = SegmentColor::shapeRect()->copy();
    EXPECT_NE(copy, SegmentColor::shapeRect());
    EXPECT_EQ(copy->innerColour(), SegmentColor::shapeRect()->innerColour());
    EXPECT_EQ(copy->outerDarknessColour(), SegmentColor::shapeRect()->outerDarknessColour());

    // Derivation: the saturation factor is clamped, the top is brighter than the face.
    const QColor base = QColor::fromRgb(45, 129, 181);
    EXPECT_EQ(SegmentColor::colorForBaseColor(base, 2.0f, 1.0f)->innerColour(),
              SegmentColor::colorForBaseColor(base, 1.0f, 1.0f)->innerColour());
    EXPECT_EQ(SegmentColor::colorForBaseColor(base, -1.0f, 1.0f)->innerColour().hsvSaturation(), 0);
    const auto bright = SegmentColor::colorForBaseColor(base, 1.0f, 1.0f);
    EXPECT_GT(bright->innerTop().valueF(), bright->innerColour().valueF());
    EXPECT_GT(bright->outerHighlightColour().valueF(), bright->outerDarknessColour().valueF());
}

TEST(SegmentColorTest, SegmentsKeepTheirColourInArchivesAndCopies)
{
    auto shape = shapeOfType(3);
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(shape, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<ShapeSegment>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(decoded->color());
    EXPECT_EQ(decoded->color()->innerColour(), SegmentColor::shapeOval()->innerColour());
    EXPECT_EQ(decoded->color()->innerTop(), SegmentColor::shapeOval()->innerTop());

    const auto copy = shape->copySegment();
    ASSERT_TRUE(copy && copy->color());
    EXPECT_NE(copy->color(), shape->color());
    EXPECT_EQ(copy->color()->innerColour(), shape->color()->innerColour());
    EXPECT_TRUE(copy->deepCompareSegmentPropertiesWith(*shape));
}

TEST(SegmentColorTest, GradientsAndBackgroundVariant)
{
    // Named sets of the timeline beside the segment kinds; equal values, separate sets.
    EXPECT_NE(SegmentColor::yellow(), SegmentColor::shapeText());
    EXPECT_EQ(SegmentColor::yellow()->innerColour(), SegmentColor::shapeText()->innerColour());
    EXPECT_EQ(SegmentColor::rippleDeleteRed(), SegmentColor::rippleDeleteRed());
    EXPECT_NE(SegmentColor::rippleDeleteRed()->innerColour(), SegmentColor::exportRangeYellow()->innerColour());

    const auto colour = SegmentColor::colorForBaseColor(QColor::fromRgb(45, 129, 181));
    const QGradientStops outer = colour->outerGradient();
    ASSERT_EQ(outer.size(), 2);
    EXPECT_EQ(outer[0], QGradientStop(0.0, colour->outerHighlightColour()));
    EXPECT_EQ(outer[1], QGradientStop(0.45, colour->outerDarknessColour()));
    const QGradientStops inner = colour->innerGradient();
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner[0], QGradientStop(0.0, colour->innerTop()));
    EXPECT_EQ(inner[1], QGradientStop(1.0, colour->innerColour()));

    // The faint copy: a new set every call, every colour at alpha 0.2, own gradients.
    const auto faint = SegmentColor::colorAsBackground(*colour);
    EXPECT_NE(faint, SegmentColor::colorAsBackground(*colour));
    for (const QColor &c :
         {faint->innerColour(), faint->innerTop(), faint->outerDarknessColour(), faint->outerHighlightColour()})
        EXPECT_NEAR(c.alphaF(), 0.2, 1e-3);
    EXPECT_EQ(faint->innerColour().rgb(), colour->innerColour().rgb());
    EXPECT_NEAR(faint->innerGradient()[1].second.alphaF(), 0.2, 1e-3);

    // Built gradients travel in the archive; a set archived before its
    // gradients were asked for builds them after decoding.
    plat::ErrorPtr error;
    for (const bool built : {true, false}) {
        const auto set = SegmentColor::colorForBaseColor(QColor::fromRgb(200, 0, 20));
        if (built)
            set->outerGradient();
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(set, &error);
        ASSERT_FALSE(data.isEmpty());
        const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<SegmentColor>(data, &error);
        ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(decoded->outerGradient(), set->outerGradient()) << built;
        EXPECT_EQ(decoded->innerGradient(), set->innerGradient()) << built;
    }
}
