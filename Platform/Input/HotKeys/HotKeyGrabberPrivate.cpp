#include "Platform/Input/HotKeys/HotKeyGrabberPrivate.h"

#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Platform/Input/KeyCodeTable.h"

// The keyboard extension's header names a member "explicit".
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace plat {

namespace {

constexpr std::uint8_t kHotKeyBadAccess = 10;
constexpr std::uint16_t kHotKeyRelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                                   | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct HotKeyFreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename Reply> using HotKeyReply = std::unique_ptr<Reply, HotKeyFreeDeleter>;

ErrorPtr hotKeyError(HotKeyError code, const QString &description)
{
    return Error::make(kHotKeyErrorDomain, code, description);
}

} // namespace

HotKeyGrabberPrivate::HotKeyGrabberPrivate(PressHandler onPress, KeymapHandler onKeymapChange)
    : m_onPress(std::move(onPress))
    , m_onKeymapChange(std::move(onKeymapChange))
{}

std::unique_ptr<HotKeyGrabberPrivate> HotKeyGrabberPrivate::open(PressHandler onPress, KeymapHandler onKeymapChange,
                                                                 ErrorPtr *error)
{
    std::unique_ptr<HotKeyGrabberPrivate> grabber(
        new HotKeyGrabberPrivate(std::move(onPress), std::move(onKeymapChange)));
    if (!grabber->connect(error))
        return nullptr;
    HotKeyGrabberPrivate *raw = grabber.get();
    switch (grabber->m_reader.start(grabber->m_connection, "plat.hotkeys",
                                    [raw](const xcb_generic_event_t *event) { raw->handle(event); })) {
    case XcbReaderThreadPrivate::StartResult::Started: break;
    case XcbReaderThreadPrivate::StartResult::NoWakeChannel:
        fail(error,
             hotKeyError(kHotKeyNoDisplayError, QStringLiteral("The hot keys cannot make their wake-up channel.")));
        return nullptr;
    case XcbReaderThreadPrivate::StartResult::NoThread:
        fail(error,
             hotKeyError(kHotKeyNoDisplayError, QStringLiteral("The hot keys cannot start their reader thread.")));
        return nullptr;
    }
    return grabber;
}

HotKeyGrabberPrivate::~HotKeyGrabberPrivate()
{
    m_reader.stop();
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
    // Closing the connection releases every grab it holds.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool HotKeyGrabberPrivate::connect(ErrorPtr *error)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return fail(
            error, hotKeyError(kHotKeyNoDisplayError, QStringLiteral("The hot keys cannot connect to the X display.")));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return fail(error, hotKeyError(kHotKeyNoDisplayError, QStringLiteral("The X display has no screen.")));
    m_root = screens.data->root;

    std::uint8_t firstError = 0;
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_xkbFirstEvent,
                                     &firstError))
        return fail(error, hotKeyError(kHotKeyNoDisplayError,
                                       QStringLiteral("The X display has no usable keyboard extension.")));
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (m_deviceId < 0 || !m_context || !reloadKeymap())
        return fail(error,
                    hotKeyError(kHotKeyNoDisplayError, QStringLiteral("The X display's key map cannot be read.")));

    // A held key's repeats come as presses only, so they can be told apart.
    const std::uint32_t flags = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    HotKeyReply<xcb_xkb_per_client_flags_reply_t> granted(xcb_xkb_per_client_flags_reply(
        m_connection, xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flags, flags, 0, 0, 0), nullptr));
    m_detectableAutoRepeat = granted && (granted->value & flags) != 0;
    const std::uint16_t changes = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                                   | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_VIRTUAL_MODS
                                   | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(m_connection, xcb_xkb_device_spec_t(m_deviceId), changes, 0, changes, mapParts, mapParts,
                          nullptr);
    xcb_flush(m_connection);
    return true;
}

bool HotKeyGrabberPrivate::reloadKeymap()
{
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    readModifierMap();
    return true;
}

void HotKeyGrabberPrivate::readModifierMap()
{
    // Which of the eight modifiers Alt, Super, Num Lock and Scroll Lock are
    // on this server: the modifier map lists the keys of each, and the key
    // map names what those keys type.
    HotKeyReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply)
        return;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    std::uint16_t alt = 0, super = 0, numLock = 0, scrollLock = 0;
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 … Mod5
        const auto mask = std::uint16_t(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            const xkb_keysym_t *symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, 0, 0, &symbols);
            for (int s = 0; s < count; ++s) {
                switch (symbols[s]) {
                case XKB_KEY_Alt_L:
                case XKB_KEY_Alt_R: alt |= mask; break;
                case XKB_KEY_Super_L:
                case XKB_KEY_Super_R: super |= mask; break;
                case XKB_KEY_Num_Lock: numLock |= mask; break;
                case XKB_KEY_Scroll_Lock: scrollLock |= mask; break;
                default: break;
                }
            }
        }
    }
    m_altMask = alt ? alt : std::uint16_t(XCB_MOD_MASK_1);
    m_superMask = super ? super : std::uint16_t(XCB_MOD_MASK_4);
    m_numLockMask.store(numLock);
    m_scrollLockMask.store(scrollLock);
}

std::optional<HotKeyGrabberPrivate::Grab> HotKeyGrabberPrivate::grabFor(const KeyCombination &combination) const
{
    std::optional<std::uint32_t> keycode;
    const QByteArray name = KeyCodeTable::keyNameForCode(combination.keyCode);
    if (m_keymap && !name.isEmpty()) {
        const xkb_keycode_t found = xkb_keymap_key_by_name(m_keymap, name.constData());
        if (found != XKB_KEYCODE_INVALID)
            keycode = found;
    }
    if (!keycode)
        keycode = KeyCodeTable::evdevXKeycodeForCode(combination.keyCode);
    if (!keycode || *keycode < 8 || *keycode > 255)
        return std::nullopt;
    std::uint16_t modifiers = 0;
    const ModifierFlags::Flags flags = combination.modifierFlags;
    if (flags & ModifierFlags::kShift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (flags & ModifierFlags::kControl)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (flags & ModifierFlags::kOption)
        modifiers |= m_altMask;
    if (flags & ModifierFlags::kCommand)
        modifiers |= m_superMask;
    return Grab {xcb_keycode_t(*keycode), modifiers};
}

std::vector<std::uint16_t> HotKeyGrabberPrivate::lockVariants() const
{
    // Every combination of the lock modifiers: the key fires in each state.
    std::vector<std::uint16_t> locks {0};
    for (const std::uint16_t lock : {std::uint16_t(XCB_MOD_MASK_LOCK), m_numLockMask.load(), m_scrollLockMask.load()}) {
        if (lock == 0)
            continue;
        const std::size_t count = locks.size();
        for (std::size_t i = 0; i < count; ++i)
            locks.push_back(std::uint16_t(locks[i] | lock));
    }
    return locks;
}

HotKeyGrabberPrivate::Result HotKeyGrabberPrivate::grab(const Grab &grab)
{
    const std::vector<std::uint16_t> variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(variants.size());
    for (const std::uint16_t locks : variants)
        cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, std::uint16_t(grab.modifiers | locks),
                                               grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    Result result = Result::Grabbed;
    for (const xcb_void_cookie_t &cookie : cookies) {
        HotKeyReply<xcb_generic_error_t> failure(xcb_request_check(m_connection, cookie));
        if (failure && result == Result::Grabbed)
            result = failure->error_code == kHotKeyBadAccess ? Result::HeldElsewhere : Result::Failed;
    }
    if (result != Result::Grabbed)
        ungrab(grab);
    return result;
}

void HotKeyGrabberPrivate::ungrab(const Grab &grab) { ungrab(grab, lockVariants()); }

void HotKeyGrabberPrivate::ungrab(const Grab &grab, const std::vector<std::uint16_t> &variants)
{
    // Ungrabbing what another client holds does nothing, so releasing every
    // variant is safe also after a partly failed grab.
    for (const std::uint16_t locks : variants)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, std::uint16_t(grab.modifiers | locks));
    HotKeyReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void HotKeyGrabberPrivate::handle(const xcb_generic_event_t *event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // Without detectable auto-repeat a repeat is a release and a press
        // with one time stamp; with it, a press in the same millisecond as
        // the release is a new press (typed quickly).
        const bool repeatAfterRelease = !m_detectableAutoRepeat && press->detail == m_lastReleasedKey
                                        && press->time == m_lastReleaseTime;
        m_lastReleasedKey = 0;
        if (!m_keysDown.insert(press->detail).second)
            return; // the server's auto-repeat of a held key
        if (repeatAfterRelease)
            return;
        const std::uint16_t locks = std::uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask.load() | m_scrollLockMask.load());
        m_onPress(press->detail, std::uint16_t(press->state & kHotKeyRelevantModifiers & ~locks));
    } else if (type == XCB_KEY_RELEASE) {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        m_keysDown.erase(release->detail);
        m_lastReleasedKey = release->detail;
        m_lastReleaseTime = release->time;
    } else if (type == XCB_MAPPING_NOTIFY || (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent)) {
        if (type == m_xkbFirstEvent) {
            const auto *notify = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t *>(event);
            if (notify->xkbType != XCB_XKB_MAP_NOTIFY && notify->xkbType != XCB_XKB_NEW_KEYBOARD_NOTIFY)
                return;
        }
        m_onKeymapChange();
    }
}

} // namespace plat
