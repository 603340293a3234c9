#pragma once
// Helpers shared by the test suites.
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <functional>

namespace vktest {

// Runs the main event loop until pred() holds or timeoutMs passes; returns
// whether pred() held. Must be called on the main thread.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// Runs the main event loop for the given time.
void spinEventLoop(int milliseconds);

// Whether the test services of scripts/with-test-services are present.
bool hasDisplay();
bool hasSessionBus();
bool hasPulseServer();

// Path of a file under tests/fixtures.
QString fixturePath(const QString &relative);

} // namespace vktest

// Skips the current test with a message when a service is missing. Under
// scripts/test every service is present, so nothing is skipped there.
#define VK_REQUIRE_DISPLAY()                                                                                           \
    do {                                                                                                               \
        if (!vktest::hasDisplay())                                                                                     \
            GTEST_SKIP() << "no X server (run under scripts/with-test-services)";                                      \
    } while (0)
#define VK_REQUIRE_SESSION_BUS()                                                                                       \
    do {                                                                                                               \
        if (!vktest::hasSessionBus())                                                                                  \
            GTEST_SKIP() << "no D-Bus session bus (run under scripts/with-test-services)";                             \
    } while (0)
#define VK_REQUIRE_PULSE()                                                                                             \
    do {                                                                                                               \
        if (!vktest::hasPulseServer())                                                                                 \
            GTEST_SKIP() << "no PulseAudio server (run under scripts/with-test-services)";                             \
    } while (0)
