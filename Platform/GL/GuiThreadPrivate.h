#pragma once
// Runs work on the GUI thread, where the window system's surfaces must be
// made: in place when already there, else queued to it while the caller
// waits (the GUI thread must therefore not be waiting for the caller).
//
// Stateless; any thread. Internal to PlatformGL.
#include <functional>

namespace plat {

class GuiThreadPrivate
{
public:
    GuiThreadPrivate() = delete;

    static bool isGuiThread();
    static void run(const std::function<void()> &work);
};

} // namespace plat
