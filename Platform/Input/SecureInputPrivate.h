#pragma once
// Whether the keys the event tap reads must stay private: while another
// client holds the keyboard grab (a screen locker, a password prompt, a
// pop-up menu of another program, a global shortcut while it is held), keys
// typed go to that client alone and the tap must not report them.
//
// The tap's raw key events arrive whatever grab is held, so they cannot
// tell. A second connection to the X server announces version 2.0 of the
// input extension, whose raw events the server holds back from a client
// while the keyboard is grabbed, and listens to raw keys only: the server
// decides, as it handles each key, whether that key was typed under a grab,
// with no race against the reader. A key event of the tap is public only
// when the same event (type, key, source device, time) also reached the
// second connection. Before deciding, the reader makes a round trip on the
// second connection, so every event the server sent it before the key was
// read is already in its queue. The second connection's events are a
// subsequence of the tap's key events in the same order, so a short queue of
// them is enough.
//
// The screen saver's state is not asked: the key that wakes the screen ends
// it before the tap can look, and every screen locker grabs the keyboard.
//
// Internal to PlatformInput.
// Threads: owned by the event tap's reader thread (made and torn down with
// the reader).
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <deque>

namespace plat {

class SecureInputPrivate
{
public:
    SecureInputPrivate(xcb_connection_t *tapConnection, xcb_window_t root);
    ~SecureInputPrivate();
    SecureInputPrivate(const SecureInputPrivate &) = delete;
    SecureInputPrivate &operator=(const SecureInputPrivate &) = delete;

    // Connects the second connection and selects its raw keys. False with a
    // reason when that is not possible.
    bool setUp(const char **problem);
    // Whether the tap's raw key event (press or release) must not be
    // reported. Makes one round trip to the server. Must be called for every
    // raw key event the tap reads, in order.
    bool keyIsPrivate(const xcb_input_raw_key_press_event_t *raw);

private:
    struct HeardKey
    {
        std::uint16_t eventType = 0;
        std::uint32_t detail = 0;
        xcb_input_device_id_t sourceId = 0;
        xcb_timestamp_t time = 0;
    };

    void collectHeardKeys();

    const xcb_window_t m_root;
    xcb_connection_t *m_connection = nullptr; // the second connection
    std::uint8_t m_inputExtensionOpcode = 0;
    std::deque<HeardKey> m_heard;
};

} // namespace plat
