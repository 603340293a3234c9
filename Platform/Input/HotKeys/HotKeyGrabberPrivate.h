#pragma once
// The X side of the hot keys: a connection of its own to the X server, the
// key map read through the keyboard extension, passive key grabs on the root
// window with every lock variant, and a reader thread that turns grabbed
// presses into calls of the press handler.
//
// A held key fires once: the connection asks the server for detectable
// auto-repeat, so a held key's repeats are presses without releases between
// them, and the reader passes on only a key's first press until its release
// (a server that refuses detectable auto-repeat sends a release and a press
// with the same time stamp for each repeat; only then is such a pair taken
// for a repeat, since a key typed twice quickly can share a millisecond).
//
// Internal to PlatformInput.
// Threads: open, the destructor, keycodeFor, modifiersFor, grab, ungrab and
// reloadKeymap belong to the owner's thread (the main thread); the handlers
// run on the reader thread ("plat.hotkeys") and must only post onwards.
// The lock masks the reader strips are atomics.
#include "Platform/Foundation/Error.h"
#include "Platform/Input/HotKeys/HotKey.h"
#include "Platform/Input/XcbReaderThreadPrivate.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

struct xkb_context;
struct xkb_keymap;

namespace plat {

class HotKeyGrabberPrivate
{
public:
    // keycode and the modifiers of the press without the lock modifiers.
    using PressHandler = std::function<void(xcb_keycode_t keycode, std::uint16_t modifiers)>;
    using KeymapHandler = std::function<void()>;

    static std::unique_ptr<HotKeyGrabberPrivate> open(PressHandler onPress, KeymapHandler onKeymapChange,
                                                      ErrorPtr *error);
    ~HotKeyGrabberPrivate();
    HotKeyGrabberPrivate(const HotKeyGrabberPrivate &) = delete;
    HotKeyGrabberPrivate &operator=(const HotKeyGrabberPrivate &) = delete;

    struct Grab
    {
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0; // X modifier mask, no lock bits
        friend auto operator<=>(const Grab &, const Grab &) = default;
    };
    // The grab of a combination in the current key map; nullopt when the
    // keyboard has no key for the code.
    std::optional<Grab> grabFor(const KeyCombination &combination) const;

    enum class Result { Grabbed, HeldElsewhere, Failed };
    // Grabs every lock variant; on failure none stays grabbed.
    Result grab(const Grab &grab);
    void ungrab(const Grab &grab);
    // Releases the grab as taken with these lock variants (those of an
    // earlier map).
    void ungrab(const Grab &grab, const std::vector<std::uint16_t> &lockVariants);
    // Every combination of the lock modifiers of the present map (0 first).
    std::vector<std::uint16_t> lockVariants() const;
    // Reads the key map and the modifier map again.
    bool reloadKeymap();

private:
    HotKeyGrabberPrivate(PressHandler onPress, KeymapHandler onKeymapChange);
    bool connect(ErrorPtr *error);
    void readModifierMap();
    void handle(const xcb_generic_event_t *event);

    const PressHandler m_onPress;
    const KeymapHandler m_onKeymapChange;

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr; // owner's thread
    std::int32_t m_deviceId = -1;
    std::uint8_t m_xkbFirstEvent = 0;
    std::uint16_t m_altMask = XCB_MOD_MASK_1; // owner's thread
    std::uint16_t m_superMask = XCB_MOD_MASK_4; // owner's thread
    std::atomic<std::uint16_t> m_numLockMask {XCB_MOD_MASK_2};
    std::atomic<std::uint16_t> m_scrollLockMask {0};
    bool m_detectableAutoRepeat = false; // set before the reader starts
    XcbReaderThreadPrivate m_reader;

    // Reader thread.
    std::set<xcb_keycode_t> m_keysDown;
    xcb_keycode_t m_lastReleasedKey = 0;
    xcb_timestamp_t m_lastReleaseTime = 0;
};

} // namespace plat
