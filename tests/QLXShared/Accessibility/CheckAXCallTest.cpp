// The messages of failed accessibility calls.
#include "QLXShared/Source/Accessibility/CheckAXCall.h"

#include <gtest/gtest.h>

namespace {

struct MessageCase
{
    std::int32_t result;
    const char *message;
};

TEST(CheckAXCall, SuccessHasNoMessageAndFailuresNameCallResultFileAndLine)
{
    EXPECT_TRUE(check_axcall(0, "copyAttribute", "Tap.cpp", 12).isNull());
    const MessageCase cases[] = {
        {-25201,
         "the call 'copyAttribute' failed with -25201 because of an illegal argument to the method: Tap.cpp:12"},
        {-25202, "the call 'copyAttribute' failed with -25202 because of an invalid UI element: Tap.cpp:12"},
        {-25204, "the call 'copyAttribute' failed with -25204 because it could not complete: Tap.cpp:12"},
        {-25205, "the call 'copyAttribute' failed with -25205 the requested attribute isn't supported: Tap.cpp:12"},
        {-25208, "the call 'copyAttribute' failed with -25208 because a feature isn't implemented: Tap.cpp:12"},
        {-1, "failed for an unknown result code '-1', file Tap.cpp:12"},
        {-25203, "failed for an unknown result code '-25203', file Tap.cpp:12"},
    };
    for (const MessageCase &c : cases)
        EXPECT_EQ(check_axcall(c.result, "copyAttribute", "Tap.cpp", 12).toStdString(), c.message) << c.result;
}

TEST(CheckAXCall, MissingNamesAreShownNotFollowed)
{
    EXPECT_EQ(check_axcall(-25204, nullptr, nullptr, 0).toStdString(),
              "the call '(null)' failed with -25204 because it could not complete: (null):0");
}

} // namespace
