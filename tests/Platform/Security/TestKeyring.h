#pragma once
// A real gnome-keyring-daemon with its login keyring unlocked, serving the
// Secret Service on the test session bus for as long as the object lives.
// The keyring files live in the test services' private home.
#include <QtCore/QProcess>

#include <memory>

namespace vktest {

class TestKeyring
{
public:
    TestKeyring();
    ~TestKeyring();
    // Whether the daemon owns org.freedesktop.secrets.
    bool isRunning() const { return m_running; }

private:
    std::unique_ptr<QProcess> m_daemon;
    bool m_running = false;
};

} // namespace vktest
