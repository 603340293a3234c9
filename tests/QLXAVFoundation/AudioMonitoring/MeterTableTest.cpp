// The meter table of the level meters: reference values, the edges of the
// table, and a table that refuses a minimum that is not negative.
#include "QLXAVFoundation/Source/Audio Monitoring/MeterTable.h"

#include <gtest/gtest.h>

#include <limits>

TEST(QLXAVMeterTable, ReferenceLevels)
{
    const MeterTable table;
    ASSERT_TRUE(table.hasTable());
    ASSERT_EQ(table.table().size(), 800u);
    EXPECT_EQ(table.table().front(), 1.0f);
    EXPECT_EQ(table.table().back(), 0.0f);
    EXPECT_NEAR(table.decibelResolution(), -0.1001252, 1e-6);
    struct Case
    {
        float decibels;
        float value;
    };
    const Case cases[] = {{-1, 0.93317f},    {-6, 0.63542f}, {-20, 0.21656f}, {-40, 0.046288f},
                          {-60, 0.0093422f}, {-80, 0.0f},    {-80.01f, 0.0f}, {0, 1.0f},
                          {3, 1.0f},         {-0.05f, 1.0f}, {-120, 0.0f}};
    for (const Case &c : cases)
        EXPECT_NEAR(table.valueAt(c.decibels), c.value, 2e-5) << c.decibels;
    EXPECT_GT(table.valueAt(-79.99f), 0.0f);
    EXPECT_EQ(table.valueAt(-79.99f), table.table()[798]);
    EXPECT_EQ(table.valueAt(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(table.valueAt(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(QLXAVMeterTable, DecibelConversions)
{
    EXPECT_NEAR(dbamp(-20), 0.1, 1e-12);
    EXPECT_EQ(dbamp(0), 1.0);
    EXPECT_NEAR(ampdb(0.5), -6.0206, 1e-4);
}

TEST(QLXAVMeterTable, NonNegativeMinimumBuildsNoTable)
{
    testing::internal::CaptureStdout();
    const MeterTable table(0.0f, 800, 1.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MeterTable inMinDecibels must be negative\n");
    EXPECT_FALSE(table.hasTable());
    // Looking up such a table is safe all the same.
    EXPECT_EQ(table.valueAt(-10), 0.0f);
    EXPECT_EQ(table.valueAt(0), 1.0f);
}
