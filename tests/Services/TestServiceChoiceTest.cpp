// A test program takes the sound server or the private set ctest gave its run
// among those the test services list; a choice that names none stops the
// program.
#include "tests/support/TestServiceChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ChoiceCase
{
    const char *what;
    std::map<std::string, std::string> environment;
    bool ok;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string error;
};

TEST(TestServiceChoice, TakesWhatCtestGaveOrSaysWhyNot)
{
    const std::string three = "unix:/run/pulse/native;unix:/run/pulse-1/native;unix:/run/pulse-2/native";
    const std::string displays = ":91;:92";
    const std::string privateServers = "unix:/run/pulse-private-0/native;unix:/run/pulse-private-1/native";
    const ChoiceCase cases[] = {
        {"not run by ctest", {{"VK_TEST_PULSE_SERVERS", three}}, true, {}, ""},
        {"a run without sound",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_CPU", "id:0,slots:3"},
          {"VK_TEST_PULSE_SERVERS", three}},
         true,
         {},
         ""},
        {"the third server",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_PULSE", "id:2,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three}},
         true,
         {{"PULSE_SERVER", "unix:/run/pulse-2/native"}},
         ""},
        {"the first server",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_PULSE", "id:0,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three}},
         true,
         {{"PULSE_SERVER", "unix:/run/pulse/native"}},
         ""},
        {"in the second group",
         {{"CTEST_RESOURCE_GROUP_COUNT", "2"},
          {"CTEST_RESOURCE_GROUP_1_PULSE", "id:1,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three}},
         true,
         {{"PULSE_SERVER", "unix:/run/pulse-1/native"}},
         ""},
        {"one server, no list",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"}, {"CTEST_RESOURCE_GROUP_0_PULSE", "id:0,slots:1"}},
         true,
         {},
         ""},
        {"a server the list lacks",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_PULSE", "id:3,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three}},
         false,
         {},
         "ctest gave sound server 3, but the test services list 3 (VK_TEST_PULSE_SERVERS)"},
        {"a second server without a list",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"}, {"CTEST_RESOURCE_GROUP_0_PULSE", "id:1,slots:1"}},
         false,
         {},
         "ctest gave sound server 1, but the test services list 0 (VK_TEST_PULSE_SERVERS)"},
        {"not an id",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_PULSE", "name:a,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three}},
         false,
         {},
         "CTEST_RESOURCE_GROUP_0_PULSE is \"name:a,slots:1\", not \"id:<n>,slots:<n>\""},
        {"the second private set",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_PRIVATE_SERVICES", "id:1,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three},
          {"VK_TEST_PRIVATE_DISPLAYS", displays},
          {"VK_TEST_PRIVATE_PULSE_SERVERS", privateServers}},
         true,
         {{"DISPLAY", ":92"}, {"PULSE_SERVER", "unix:/run/pulse-private-1/native"}},
         ""},
        {"one private set, no list",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"}, {"CTEST_RESOURCE_GROUP_0_PRIVATE_SERVICES", "id:0,slots:1"}},
         true,
         {},
         ""},
        {"a private set without its sound server",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"},
          {"CTEST_RESOURCE_GROUP_0_PRIVATE_SERVICES", "id:1,slots:1"},
          {"VK_TEST_PRIVATE_DISPLAYS", displays},
          {"VK_TEST_PRIVATE_PULSE_SERVERS", "unix:/run/pulse-private-0/native"}},
         false,
         {},
         "ctest gave private set 1, but the test services list 1 (VK_TEST_PRIVATE_PULSE_SERVERS)"},
        {"both a sound server and a private set",
         {{"CTEST_RESOURCE_GROUP_COUNT", "2"},
          {"CTEST_RESOURCE_GROUP_0_PULSE", "id:0,slots:1"},
          {"CTEST_RESOURCE_GROUP_1_PRIVATE_SERVICES", "id:0,slots:1"},
          {"VK_TEST_PULSE_SERVERS", three},
          {"VK_TEST_PRIVATE_DISPLAYS", displays},
          {"VK_TEST_PRIVATE_PULSE_SERVERS", privateServers}},
         false,
         {},
         "ctest gave both a sound server and a private set; a run takes one or the other"},
        {"a private set that is not an id",
         {{"CTEST_RESOURCE_GROUP_COUNT", "1"}, {"CTEST_RESOURCE_GROUP_0_PRIVATE_SERVICES", "id:,slots:1"}},
         false,
         {},
         "CTEST_RESOURCE_GROUP_0_PRIVATE_SERVICES is \"id:,slots:1\", not \"id:<n>,slots:<n>\""},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        const vktest::TestServiceChoice choice = vktest::chooseTestServices(
            [&](const std::string &name) -> const char * {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? nullptr : found->second.c_str();
            });
        EXPECT_EQ(choice.ok, c.ok);
        EXPECT_EQ(choice.settings, c.settings);
        EXPECT_EQ(choice.error, c.error);
    }
}

} // namespace
