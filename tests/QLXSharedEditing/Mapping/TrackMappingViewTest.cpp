#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Segment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int kNotFound = TrackMapping::trackNotFoundID();

// Heights per track ID; IDs without an entry answer 32.
class FixedRowHeights final : public TrackMappingDelegate
{
public:
    explicit FixedRowHeights(std::map<qint64, int> heights)
        : m_heights(std::move(heights))
    {}
    int trackMappingHeightOfMappedTrack(const MappedTrack &track) override
    {
        const auto found = m_heights.find(track.trackID());
        return found == m_heights.end() ? 32 : found->second;
    }

private:
    std::map<qint64, int> m_heights;
};

// A mapping with one empty track per ID, heights from the table.
std::shared_ptr<TrackMapping> mappingWithRows(std::map<qint64, int> heights)
{
    auto mapping = std::make_shared<TrackMapping>();
    mapping->setDelegate(std::make_shared<FixedRowHeights>(heights));
    for (const auto &[id, height] : heights)
        mapping->getOrCreateTrack(id);
    return mapping;
}

std::shared_ptr<TrackMappingView> editableWindow(const std::shared_ptr<TrackMapping> &mapping)
{
    return TrackMappingView::mappingViewForTypes(std::nullopt, -200, kSpecialSegmentIDStart - 1, mapping);
}

} // namespace

TEST(TrackMappingView, PixelsAndRowsOfTheEditableWindow)
{
    const auto mapping = mappingWithRows({{0, 32}, {2, 64}});
    const auto view = editableWindow(mapping);
    EXPECT_EQ(view->minTrackIDThroughView(), 0);
    EXPECT_EQ(view->maxTrackIDThroughView(), 2);
    EXPECT_EQ(view->numberOfDiscreteTracks(), 3);
    EXPECT_EQ(view->mappedTracksInView().size(), 2u);

    struct Case
    {
        int y;
        int track;
    };
    const Case rows[] = {{0, 0},    {31, 0},   {32, 1},       {40, 1},           {63, 1},  {64, 2},
                         {127, 2},  {128, 3},  {159, 3},      {160, 4},          {-1, -1}, {-10, -1},
                         {-32, -1}, {-33, -2}, {-6400, -200}, {-6401, kNotFound}};
    for (const Case &c : rows)
        EXPECT_EQ(view->zOrderOfYPixel(c.y), c.track) << c.y;
    const Case starts[] = {{0, 0}, {32, 1}, {64, 2}, {128, 3}, {-64, -2}, {-6400, -200}};
    for (const Case &c : starts)
        EXPECT_EQ(view->yPixelOfZOrder(c.track), c.y) << c.track;
    EXPECT_EQ(view->yPixelOfZOrder(kSpecialSegmentIDStart), kNotFound);
    EXPECT_EQ(view->yPixelOfZOrder(-201), kNotFound);

    // Far above the last row: the top of the window, then nothing.
    const int top = kSpecialSegmentIDStart - 1;
    EXPECT_EQ(view->zOrderOfYPixel(view->yPixelOfZOrder(top)), top);
    EXPECT_EQ(view->zOrderOfYPixel(view->yPixelOfZOrder(top) + 31), top);
    EXPECT_EQ(view->zOrderOfYPixel(view->yPixelOfZOrder(top) + 32), kNotFound);
    EXPECT_EQ(view->zOrderOfYPixel(INT_MAX), kNotFound);

    // Both conversions agree on every row of the window.
    for (int k = -200; k <= 40; ++k)
        EXPECT_EQ(view->zOrderOfYPixel(view->yPixelOfZOrder(k)), k) << k;

    // A taller lowest row leaves the rows below it at the default height.
    const auto tallRows = mappingWithRows({{0, 64}});
    const auto tall = editableWindow(tallRows);
    EXPECT_EQ(tall->zOrderOfYPixel(-1), -1);
    EXPECT_EQ(tall->zOrderOfYPixel(-32), -1);
    EXPECT_EQ(tall->zOrderOfYPixel(-40), -2);
    EXPECT_EQ(tall->zOrderOfYPixel(63), 0);
    EXPECT_EQ(tall->zOrderOfYPixel(64), 1);
}

TEST(TrackMappingView, TheSpecialsWindowWithoutAPanZoomRow)
{
    const auto mapping = mappingWithRows({{0, 32}, {3, 32}});
    const auto specials = TrackMappingView::mappingViewForTypes(
        QSet<QString> {QStringLiteral("PanZoomSegment")}, kSpecialSegmentIDStart, kSpecialSegmentIDStart, mapping);
    EXPECT_EQ(specials->minTrackIDThroughView(), kNotFound);
    EXPECT_EQ(specials->maxTrackIDThroughView(), 3); // the highest editable row
    EXPECT_TRUE(specials->mappedTracksInView().empty());
    EXPECT_EQ(specials->numberOfDiscreteTracks(), 0);
    EXPECT_EQ(specials->zOrderOfYPixel(0), kNotFound);
    EXPECT_EQ(specials->yPixelOfZOrder(kSpecialSegmentIDStart), kNotFound);

    mapping->getOrCreateTrack(kSpecialSegmentIDStart);
    EXPECT_EQ(specials->numberOfDiscreteTracks(), 1);
    EXPECT_EQ(specials->zOrderOfYPixel(10), kSpecialSegmentIDStart);
    EXPECT_EQ(specials->yPixelOfZOrder(kSpecialSegmentIDStart), 0);
    EXPECT_EQ(editableWindow(mapping)->mappedTracksInView().size(), 2u);
}

TEST(TrackMappingView, KindsMappingsAndAMappingThatIsGone)
{
    auto mapping = mappingWithRows({{1, 32}});
    const auto plain = makeFixtureSegment({"PLAIN", 0, 0, 5});
    const auto listed = TrackMappingView::mappingViewForTypes(QSet<QString> {plain->segmentClassName()}, 0, 10,
                                                              mapping);
    EXPECT_TRUE(listed->isAllowedType(plain));
    const auto panZoom = std::make_shared<PanZoomSegment>();
    EXPECT_FALSE(listed->isAllowedType(panZoom));
    EXPECT_TRUE(editableWindow(mapping)->isAllowedType(panZoom));
    const auto copy = listed->getMappedTrackAtIndex(1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, mapping->getTrack(1));
    EXPECT_EQ(listed->description(), QStringLiteral("<TrackMappingView: >, min: 0, max: 10"));

    try {
        TrackMappingView::mappingViewForTypes(std::nullopt, 0, 1, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), TrackMappingView::kBadArgException);
    }

    mapping.reset();
    EXPECT_EQ(listed->numberOfDiscreteTracks(), 0);
    EXPECT_TRUE(listed->mappedTracksInView().empty());
    EXPECT_FALSE(listed->getMappedTrackAtIndex(1));
    EXPECT_EQ(listed->zOrderOfYPixel(0), kNotFound);
    EXPECT_EQ(listed->yPixelOfZOrder(1), kNotFound);
    EXPECT_EQ(listed->minTrackIDThroughView(), kNotFound);
}
