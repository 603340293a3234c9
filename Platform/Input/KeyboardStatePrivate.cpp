#include "Platform/Input/KeyboardStatePrivate.h"

#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/KeySymbolTextPrivate.h"

// The keyboard extension's header names a member "explicit".
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QtCore/QByteArray>

#include <cstdlib>

namespace plat {

namespace {

constexpr const char *kLevelThreeModName = "Mod5";

QByteArray utf8Of(xkb_state *state, xcb_keycode_t keycode)
{
    const int size = xkb_state_key_get_utf8(state, keycode, nullptr, 0);
    if (size <= 0)
        return QByteArray();
    QByteArray text(size + 1, '\0');
    xkb_state_key_get_utf8(state, keycode, text.data(), std::size_t(text.size()));
    text.truncate(size);
    return text;
}

} // namespace

KeyboardStatePrivate::KeyboardStatePrivate(xcb_connection_t *connection)
    : m_connection(connection)
{}

KeyboardStatePrivate::~KeyboardStatePrivate()
{
    freeKeymap();
    if (m_context)
        xkb_context_unref(m_context);
}

bool KeyboardStatePrivate::load(QString *problem)
{
    std::uint8_t firstError = 0;
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_firstEvent,
                                     &firstError)) {
        *problem = QStringLiteral("the X server has no usable keyboard extension");
        return false;
    }
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (m_deviceId < 0 || !m_context || !readKeymap()) {
        *problem = QStringLiteral("the X server's key map cannot be read");
        return false;
    }
    const std::uint16_t changes = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                                   | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
                                   | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
                                   | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(m_connection, xcb_xkb_device_spec_t(m_deviceId), changes, 0, changes, mapParts, mapParts,
                          nullptr);
    return true;
}

bool KeyboardStatePrivate::readKeymap()
{
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state *serverState = xkb_x11_state_new_from_device(keymap, m_connection, m_deviceId);
    xkb_state *state = xkb_state_new(keymap);
    if (!serverState || !state) {
        if (serverState)
            xkb_state_unref(serverState);
        if (state)
            xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        return false;
    }
    // Locked modifiers and the layout come from the server; held keys are
    // learnt from the events that follow, so none can stick.
    xkb_state_update_mask(state, 0, 0, xkb_state_serialize_mods(serverState, XKB_STATE_MODS_LOCKED), 0, 0,
                          xkb_state_serialize_layout(serverState, XKB_STATE_LAYOUT_EFFECTIVE));
    xkb_state_unref(serverState);
    freeKeymap();
    m_keymap = keymap;
    m_state = state;
    replayHeldModifierKeys();
    return true;
}

void KeyboardStatePrivate::replayHeldModifierKeys()
{
    // The server announces a new key map also when another keyboard starts
    // typing; modifier keys held across that keep counting. Caps Lock is
    // already in the locked modifiers and would toggle again.
    for (xcb_keycode_t keycode : m_keysDown) {
        const std::int64_t code = virtualKeyCode(keycode);
        if (code >= 0 && KeyCodeTable::deviceFlagForModifierKey(VirtualKey::Code(code)) != 0)
            xkb_state_update_key(m_state, keycode, XKB_KEY_DOWN);
    }
}

void KeyboardStatePrivate::freeKeymap()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_state = nullptr;
    m_keymap = nullptr;
}

void KeyboardStatePrivate::handleKeyboardExtensionEvent(const xcb_generic_event_t *event)
{
    const auto *notify = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t *>(event);
    const bool keymapChanged = notify->xkbType == XCB_XKB_MAP_NOTIFY
                               || (notify->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY && notify->deviceID == m_deviceId
                                   && (notify->changed & XCB_XKB_NKN_DETAIL_KEYCODES) != 0);
    if (keymapChanged)
        readKeymap();
}

std::int64_t KeyboardStatePrivate::virtualKeyCode(xcb_keycode_t keycode) const
{
    const char *name = m_keymap ? xkb_keymap_key_get_name(m_keymap, keycode) : nullptr;
    std::optional<VirtualKey::Code> code = name ? KeyCodeTable::codeForKeyName(name) : std::nullopt;
    if (!code)
        code = KeyCodeTable::codeForEvdevXKeycode(keycode);
    return code ? std::int64_t(*code) : KeyCodeTable::kNoKeyCode;
}

bool KeyboardStatePrivate::modifierActive(const char *name) const
{
    return m_state && xkb_state_mod_name_is_active(m_state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

ModifierFlags::Flags KeyboardStatePrivate::deviceFlags() const
{
    ModifierFlags::Flags flags = 0;
    for (xcb_keycode_t keycode : m_keysDown) {
        const std::int64_t code = virtualKeyCode(keycode);
        if (code >= 0)
            flags |= KeyCodeTable::deviceFlagForModifierKey(VirtualKey::Code(code));
    }
    return flags;
}

ModifierFlags::Flags KeyboardStatePrivate::currentFlags() const
{
    ModifierFlags::Flags flags = deviceFlags();
    if (modifierActive(XKB_MOD_NAME_CAPS))
        flags |= ModifierFlags::kCapsLock;
    if (modifierActive(XKB_MOD_NAME_SHIFT))
        flags |= ModifierFlags::kShift;
    if (modifierActive(XKB_MOD_NAME_CTRL))
        flags |= ModifierFlags::kControl;
    if (modifierActive(XKB_MOD_NAME_ALT) || modifierActive(kLevelThreeModName))
        flags |= ModifierFlags::kOption;
    if (modifierActive(XKB_MOD_NAME_LOGO))
        flags |= ModifierFlags::kCommand;
    return flags;
}

QString KeyboardStatePrivate::textFor(xkb_state *state, xcb_keycode_t keycode) const
{
    return KeySymbolTextPrivate::textForKeysym(xkb_state_key_get_one_sym(state, keycode), utf8Of(state, keycode));
}

QString KeyboardStatePrivate::textIgnoringModifiers(xcb_keycode_t keycode) const
{
    // Only Shift counts here; Caps Lock, Control, Alt and the rest do not.
    xkb_state *plain = xkb_state_new(m_keymap);
    if (!plain)
        return QString();
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(m_keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shiftMask = shiftIndex != XKB_MOD_INVALID && modifierActive(XKB_MOD_NAME_SHIFT)
                                         ? xkb_mod_mask_t(1u << shiftIndex)
                                         : 0;
    xkb_state_update_mask(plain, shiftMask, 0, 0, 0, 0,
                          xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    QString text = textFor(plain, keycode);
    xkb_state_unref(plain);
    return text;
}

void KeyboardStatePrivate::describeKey(Key &key, xcb_keycode_t keycode) const
{
    key.keyCode = virtualKeyCode(keycode);
    key.isModifierKey = key.keyCode >= 0 && KeyCodeTable::isModifierKey(VirtualKey::Code(key.keyCode));
}

KeyboardStatePrivate::Repeat KeyboardStatePrivate::repeatOf(xcb_keycode_t keycode) const
{
    Repeat repeat;
    xcb_xkb_get_controls_reply_t *controls = xcb_xkb_get_controls_reply(
        m_connection, xcb_xkb_get_controls(m_connection, xcb_xkb_device_spec_t(m_deviceId)), nullptr);
    if (!controls)
        return repeat;
    repeat.delayMs = controls->repeatDelay;
    repeat.intervalMs = controls->repeatInterval;
    repeat.repeats = (controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) != 0 && repeat.intervalMs > 0
                     && (controls->perKeyRepeat[keycode / 8] & (1u << (keycode % 8))) != 0;
    std::free(controls);
    return repeat;
}

KeyboardStatePrivate::Key KeyboardStatePrivate::press(xcb_keycode_t keycode)
{
    Key key;
    describeKey(key, keycode);
    key.isRepeat = m_keysDown.count(keycode) != 0;
    if (m_state && !key.isModifierKey) {
        key.characters = textFor(m_state, keycode);
        key.charactersIgnoringModifiers = textIgnoringModifiers(keycode);
    }
    if (m_state && !key.isRepeat)
        xkb_state_update_key(m_state, keycode, XKB_KEY_DOWN);
    m_keysDown.insert(keycode);
    key.flags = currentFlags();
    if (!key.isModifierKey && key.keyCode >= 0)
        key.flags |= KeyCodeTable::keyClassFlags(VirtualKey::Code(key.keyCode));
    return key;
}

KeyboardStatePrivate::Key KeyboardStatePrivate::release(xcb_keycode_t keycode)
{
    Key key;
    describeKey(key, keycode);
    if (m_state && !key.isModifierKey) {
        key.characters = textFor(m_state, keycode);
        key.charactersIgnoringModifiers = textIgnoringModifiers(keycode);
    }
    if (m_state && m_keysDown.count(keycode) != 0)
        xkb_state_update_key(m_state, keycode, XKB_KEY_UP);
    m_keysDown.erase(keycode);
    key.flags = currentFlags();
    if (!key.isModifierKey && key.keyCode >= 0)
        key.flags |= KeyCodeTable::keyClassFlags(VirtualKey::Code(key.keyCode));
    return key;
}

} // namespace plat
