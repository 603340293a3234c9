// Which of the test services a test program uses, from what ctest gave its
// run (CTEST_RESOURCE_GROUP_<n>_<RESOURCE> = "id:<n>,slots:<n>") among those
// scripts/with-test-services lists (separated by ';', in the ids' order):
//   - "pulse": a PulseAudio server of its own (VK_TEST_PULSE_SERVERS), in
//     PULSE_SERVER;
//   - "private_services": a private set, an X server (VK_TEST_PRIVATE_DISPLAYS)
//     in DISPLAY and its sound server (VK_TEST_PRIVATE_PULSE_SERVERS) in
//     PULSE_SERVER.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vktest {

struct TestServiceChoice
{
    bool ok = true;
    // The variables to set, in order; none: keep what the program was given.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string error;
};

using EnvironmentLookup = std::function<const char *(const std::string &)>;

namespace detail {

// The id ctest gave the run of `resource` (upper case, as ctest names it):
// -1 if it gave none, -2 (with `error`) if the allocation is not an id.
inline int givenId(const EnvironmentLookup &variable, const std::string &resource, std::string &error)
{
    const char *groups = variable("CTEST_RESOURCE_GROUP_COUNT");
    if (!groups)
        return -1;
    const int count = std::atoi(groups);
    for (int group = 0; group < count; ++group) {
        const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group) + "_" + resource;
        const char *allocation = variable(name);
        if (!allocation)
            continue;
        const std::string given(allocation);
        const std::string::size_type comma = given.find(',');
        const std::string id = given.rfind("id:", 0) == 0
                                   ? given.substr(3, comma == std::string::npos ? std::string::npos : comma - 3)
                                   : std::string();
        if (id.empty() || id.size() >= 6 || id.find_first_not_of("0123456789") != std::string::npos) {
            error = name + " is \"" + given + "\", not \"id:<n>,slots:<n>\"";
            return -2;
        }
        return std::atoi(id.c_str());
    }
    return -1;
}

// The entry `id` of the list in `listVariable`. Without the list (ctest run
// outside the test services) there is one of each: what the program was
// given, so `value` stays empty for id 0.
inline bool listedEntry(const EnvironmentLookup &variable, int id, const std::string &listVariable,
                        const std::string &what, std::string &value, std::string &error)
{
    std::vector<std::string> entries;
    const char *listed = variable(listVariable);
    for (std::string rest = listed ? listed : ""; !rest.empty();) {
        const std::string::size_type end = rest.find(';');
        if (end != 0)
            entries.push_back(rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    if (entries.empty() && id == 0)
        return true;
    if (id >= int(entries.size())) {
        error = "ctest gave " + what + " " + std::to_string(id) + ", but the test services list "
                + std::to_string(entries.size()) + " (" + listVariable + ")";
        return false;
    }
    value = entries[size_t(id)];
    return true;
}

} // namespace detail

// `variable` answers an environment variable's value, or null if it is not set.
inline TestServiceChoice chooseTestServices(const EnvironmentLookup &variable)
{
    TestServiceChoice choice;
    const auto fail = [&choice](const std::string &error) {
        choice.ok = false;
        choice.settings.clear();
        choice.error = error;
        return choice;
    };
    std::string error;
    const int sound = detail::givenId(variable, "PULSE", error);
    if (sound == -2)
        return fail(error);
    const int set = detail::givenId(variable, "PRIVATE_SERVICES", error);
    if (set == -2)
        return fail(error);
    if (sound >= 0 && set >= 0)
        return fail("ctest gave both a sound server and a private set; a run takes one or the other");
    const struct
    {
        int id;
        const char *list;
        const char *what;
        const char *setting;
    } wanted[] = {{sound, "VK_TEST_PULSE_SERVERS", "sound server", "PULSE_SERVER"},
                  {set, "VK_TEST_PRIVATE_DISPLAYS", "private set", "DISPLAY"},
                  {set, "VK_TEST_PRIVATE_PULSE_SERVERS", "private set", "PULSE_SERVER"}};
    for (const auto &w : wanted) {
        if (w.id < 0)
            continue;
        std::string value;
        if (!detail::listedEntry(variable, w.id, w.list, w.what, value, error))
            return fail(error);
        if (!value.empty())
            choice.settings.emplace_back(w.setting, value);
    }
    return choice;
}

} // namespace vktest
