#pragma once
// Helpers shared by the test suites.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>

class QProcess;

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

// Runs xrandr on the test X server with these arguments (say, to split its
// output into monitors); whether it ran and succeeded. Tests that change the
// monitors take the x11_monitors lock (tests/CMakeLists.txt).
bool xrandr(const QStringList &arguments);

// Path of a file under tests/fixtures.
QString fixturePath(const QString &relative);

// Root passes every permission check of the file system (through its
// capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), so a folder
// without write permission stops nothing in a test run as root. A process
// started by `process` after this call runs without those two capabilities,
// in all of its threads, and the permission bits hold for it as for a user.
// Nothing changes for a test not run as root. When root cannot give them up
// (no CAP_SETPCAP), the child ends at once with kPermissionOverrideKept.
constexpr int kPermissionOverrideKept = 121;
void dropPermissionOverrideOnStart(QProcess &process);

// For a test whose body needs the permission bits to hold: outside the
// second process (no `marker` in the environment), runs the current test in
// a second process of this program with `marker` set and without the
// permission override, fails the current test unless it passed there (or
// did not end within timeoutMs), and returns true: the caller returns. In
// that second process it returns false and the caller runs its body.
bool ranInProcessWithoutPermissionOverride(const char *marker, int timeoutMs);

} // namespace vktest

// Fails the current test when a service (or a tool the tests need) is
// missing: scripts/with-test-services provides every one of them, and a
// test that cannot run must never be counted as passed.
#define VK_REQUIRE(present, what)                                                                                      \
    do {                                                                                                               \
        if (!(present))                                                                                                \
            GTEST_FAIL() << what << " is missing (run under scripts/with-test-services)";                              \
    } while (0)
#define VK_REQUIRE_DISPLAY() VK_REQUIRE(vktest::hasDisplay(), "the X server")
#define VK_REQUIRE_SESSION_BUS() VK_REQUIRE(vktest::hasSessionBus(), "the D-Bus session bus")
#define VK_REQUIRE_PULSE() VK_REQUIRE(vktest::hasPulseServer(), "the PulseAudio server")
