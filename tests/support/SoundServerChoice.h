// Which of the test services' PulseAudio servers a test program uses: the
// one ctest gave its run (the "pulse" resource, CTEST_RESOURCE_GROUP_<n>_PULSE
// = "id:<n>,slots:1"), among those scripts/with-test-services lists in
// VK_TEST_PULSE_SERVERS (separated by ';', in the ids' order).
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vktest {

struct SoundServerChoice
{
    bool ok = true;
    std::string server; // empty: keep the PULSE_SERVER the program was given
    std::string error;
};

// `variable` answers an environment variable's value, or null if it is not set.
inline SoundServerChoice chooseSoundServer(const std::function<const char *(const std::string &)> &variable)
{
    SoundServerChoice choice;
    const char *groups = variable("CTEST_RESOURCE_GROUP_COUNT");
    if (!groups)
        return choice;
    const int count = std::atoi(groups);
    for (int group = 0; group < count; ++group) {
        const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group) + "_PULSE";
        const char *allocation = variable(name);
        if (!allocation)
            continue;
        const std::string given(allocation);
        const std::string::size_type comma = given.find(',');
        const std::string id = given.rfind("id:", 0) == 0
                                   ? given.substr(3, comma == std::string::npos ? std::string::npos : comma - 3)
                                   : std::string();
        const bool isNumber = !id.empty() && id.size() < 6 && id.find_first_not_of("0123456789") == std::string::npos;
        if (!isNumber) {
            choice.ok = false;
            choice.error = name + " is \"" + given + "\", not \"id:<n>,slots:<n>\"";
            return choice;
        }
        const int index = std::atoi(id.c_str());
        std::vector<std::string> servers;
        const char *listed = variable("VK_TEST_PULSE_SERVERS");
        for (std::string rest = listed ? listed : ""; !rest.empty();) {
            const std::string::size_type end = rest.find(';');
            if (end != 0)
                servers.push_back(rest.substr(0, end));
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        }
        // Without the list (ctest run outside the test services) there is one
        // server: the one PULSE_SERVER already names.
        if (servers.empty() && index == 0)
            return choice;
        if (index >= int(servers.size())) {
            choice.ok = false;
            choice.error = "ctest gave sound server " + id + ", but the test services list "
                           + std::to_string(servers.size()) + " (VK_TEST_PULSE_SERVERS)";
            return choice;
        }
        choice.server = servers[size_t(index)];
        return choice;
    }
    return choice;
}

} // namespace vktest
