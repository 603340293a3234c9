#pragma once
// Global hot keys: registered by identifier, found and unregistered by it.
// Each registered key is grabbed on the X server's root window, so the
// server hands its presses to us whatever window has the focus, and its
// action runs on the main thread.
//
//   auto &center = plat::HotKeyCenter::shared();
//   center.registerHotKey(plat::HotKey::create("start", {VirtualKey::k1, kShift | kCommand},
//                                              [](const plat::HotKey &) { … }), &error);
//
// Keys are found by position (KeyCodeTable), so a shortcut stays on the same
// key whatever the layout types. Every variant of Caps Lock and Num Lock is
// grabbed with the key, so the hot key fires in every lock state. A key held
// down fires once: the server's auto-repeat is not a new press. When the
// key map changes (another layout, another keyboard) every key is grabbed
// again from the new map; a key the new map lacks, or another program now
// holds, is reported by isActive() and kept until it is unregistered.
//
// Failures: registering a combination that another program has grabbed
// fails with kHotKeyHeldElsewhereError (X's BadAccess) and registers
// nothing; so does a key code the keyboard has no key for
// (kHotKeyUnknownKeyError) and an identifier already registered
// (kHotKeyDuplicateIdentifierError). Without an X display nothing can be
// registered (kHotKeyNoDisplayError).
//
// Two identifiers may hold the same combination; a press then runs the one
// registered first.
//
// pause() releases every grab (the keys reach the focused window again, as a
// shortcut recorder needs) and resume() takes them again.
//
// Threads: every member belongs to the main thread (a QCoreApplication must
// exist). The center reads the server's events on a thread of its own
// ("plat.hotkeys"), which only posts presses to the main queue; actions run
// there, never while a lock of the center is held. After the center is
// destroyed no action runs.
#include "PlatformInputExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Input/HotKeys/HotKey.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace plat {

PLAT_INPUT_EXPORT extern const QString kHotKeyErrorDomain; // "HotKeyErrorDomain"
enum HotKeyError : qint64 {
    kHotKeyNoDisplayError = 1, // no X display, or no keyboard extension on it
    kHotKeyUnknownKeyError = 2, // the keyboard has no key for the code
    kHotKeyHeldElsewhereError = 3, // another program holds the combination
    kHotKeyDuplicateIdentifierError = 4, // the identifier is registered already
    kHotKeyGrabFailedError = 5, // the server refused the grab for another reason
};

class HotKeyGrabberPrivate;

class PLAT_INPUT_EXPORT HotKeyCenter
{
public:
    // The application's center, made on first use and kept for the run.
    static HotKeyCenter &shared();

    HotKeyCenter();
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter &) = delete;
    HotKeyCenter &operator=(const HotKeyCenter &) = delete;

    bool registerHotKey(const HotKeyPtr &hotKey, ErrorPtr *error = nullptr);
    HotKeyPtr hotKeyWithIdentifier(const QString &identifier) const;
    // Nothing happens for an identifier that is not registered.
    void unregisterHotKey(const QString &identifier);
    void unregisterAll();
    // In registration order.
    std::vector<HotKeyPtr> registeredHotKeys() const;
    // Whether the registered key is grabbed now (false while paused, and for
    // a key that a changed key map lost or another program took).
    bool isActive(const QString &identifier) const;

    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

private:
    struct Registration;
    struct State;

    bool ensureGrabber(ErrorPtr *error);
    bool grabRegistration(Registration &registration, ErrorPtr *error);
    // With `lockVariants`, the grab is released as an earlier map took it.
    void releaseRegistration(Registration &registration, const std::vector<std::uint16_t> *lockVariants = nullptr);
    void grabEverything();
    void releaseEverything();
    void keymapChanged();
    void pressed(unsigned keycode, unsigned modifiers);

    std::shared_ptr<State> m_state;
    std::unique_ptr<HotKeyGrabberPrivate> m_grabber;
    bool m_paused = false;
};

} // namespace plat
