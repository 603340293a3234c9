#include "Platform/Input/EventTapReaderPrivate.h"

#include "Platform/Input/EventTap.h"
#include "Platform/Input/EventTapDeliveryPrivate.h"
#include "Platform/Input/KeyboardStatePrivate.h"
#include "Platform/Input/SecureInputPrivate.h"

#include <algorithm>
#include <cstdlib>

namespace plat {

namespace {

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename Reply> using XcbReply = std::unique_ptr<Reply, FreeDeleter>;

constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kMiddleButton = 2;
constexpr std::uint32_t kRightButton = 3;
constexpr std::uint32_t kScrollUpButton = 4;
constexpr std::uint32_t kScrollRightButton = 7;
constexpr std::uint32_t kFirstExtraButton = 8;
constexpr int kMaxButtonNumber = 31;
// Valuators 0 and 1 are a pointer's x and y axes.
constexpr std::uint32_t kPointerAxesMask = 0x3;
// Server time stamps at most this far behind the moment of reading are
// taken as the host clock's.
constexpr std::int64_t kLargestServerLagMs = 60000;

ErrorPtr tapError(EventTapError code, const QString &description)
{
    return Error::make(kEventTapErrorDomain, code, description);
}

// The button number of InputEvent for an X button (not a scroll button).
int buttonNumberOf(std::uint32_t xButton)
{
    switch (xButton) {
    case kLeftButton: return 0;
    case kRightButton: return 1;
    case kMiddleButton: return 2;
    default: return int(xButton) - int(kFirstExtraButton) + 3;
    }
}

// Writes the key, its characters and the modifier flags after it into a key event.
void fillTapKeyEvent(InputEvent &event, const KeyboardStatePrivate::Key &key, xcb_keycode_t keycode)
{
    event.modifierFlags = key.flags & ModifierFlags::kDeviceIndependentMask;
    event.eventFlags = key.flags;
    event.keyCode = key.keyCode;
    event.xKeycode = keycode;
    event.characters = key.characters;
    event.charactersIgnoringModifiers = key.charactersIgnoringModifiers;
}

} // namespace

EventTapReaderPrivate::EventTapReaderPrivate(const Settings &settings,
                                             std::shared_ptr<EventTapDeliveryPrivate> delivery)
    : m_settings(settings)
    , m_delivery(std::move(delivery))
    , m_clicks(settings.doubleClickIntervalTicks, settings.doubleClickDistancePixels)
{}

std::unique_ptr<EventTapReaderPrivate> EventTapReaderPrivate::open(const Settings &settings,
                                                                   std::shared_ptr<EventTapDeliveryPrivate> delivery,
                                                                   ErrorPtr *error)
{
    std::unique_ptr<EventTapReaderPrivate> reader(new EventTapReaderPrivate(settings, std::move(delivery)));
    if (!reader->connect(error) || !reader->selectInputEvents(error))
        return nullptr;
    reader->readPointer();
    EventTapReaderPrivate *raw = reader.get();
    switch (reader->m_reader.start(
        reader->m_connection, "plat.eventtap", [raw](const xcb_generic_event_t *event) { raw->handle(event); },
        // A repeat asks the server for the pointer, which may queue events.
        [raw](bool *delivered) { return raw->deliverDueRepeats(delivered); })) {
    case XcbReaderThreadPrivate::StartResult::Started: break;
    case XcbReaderThreadPrivate::StartResult::NoWakeChannel:
        if (error)
            *error = tapError(kEventTapThreadError, QStringLiteral("The event tap cannot make its wake-up channel."));
        return nullptr;
    case XcbReaderThreadPrivate::StartResult::NoThread:
        if (error)
            *error = tapError(kEventTapThreadError, QStringLiteral("The event tap cannot start its reader thread."));
        return nullptr;
    }
    return reader;
}

EventTapReaderPrivate::~EventTapReaderPrivate()
{
    m_reader.stop();
    m_secureInput.reset();
    m_keyboard.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool EventTapReaderPrivate::connect(ErrorPtr *error)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        if (error)
            *error = tapError(kEventTapNoDisplayError,
                              QStringLiteral("The event tap cannot connect to the X display."));
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        if (error)
            *error = tapError(kEventTapNoDisplayError, QStringLiteral("The X display has no screen."));
        return false;
    }
    m_root = screens.data->root;

    QString problem;
    m_keyboard = std::make_unique<KeyboardStatePrivate>(m_connection);
    if (!m_keyboard->load(&problem)) {
        if (error)
            *error = tapError(kEventTapNoKeyboardExtensionError,
                              QStringLiteral("The event tap cannot read the keyboard: %1.").arg(problem));
        return false;
    }
    if (!wants(InputEventType::KeyDown) && !wants(InputEventType::KeyUp))
        return true; // no key is ever reported: nothing to keep private
    m_secureInput = std::make_unique<SecureInputPrivate>(m_connection, m_root);
    const char *secureProblem = "";
    if (!m_secureInput->setUp(&secureProblem)) {
        if (error)
            *error = tapError(
                kEventTapNoInputExtensionError,
                QStringLiteral("The event tap cannot tell private keys: %1.").arg(QString::fromUtf8(secureProblem)));
        return false;
    }
    return true;
}

bool EventTapReaderPrivate::selectInputEvents(ErrorPtr *error)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    XcbReply<xcb_input_xi_query_version_reply_t> version;
    if (extension && extension->present)
        version.reset(
            xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (!version || version->major_version < 2) {
        if (error)
            *error = tapError(kEventTapNoInputExtensionError,
                              QStringLiteral("The X server offers no input extension of version 2."));
        return false;
    }
    m_inputExtensionOpcode = extension->major_opcode;

    std::uint32_t rawEvents = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                              | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    const InputEventMask motionTypes = inputEventMaskBit(InputEventType::MouseMoved)
                                       | inputEventMaskBit(InputEventType::LeftMouseDragged)
                                       | inputEventMaskBit(InputEventType::RightMouseDragged)
                                       | inputEventMaskBit(InputEventType::OtherMouseDragged);
    if ((m_settings.mask & motionTypes) != 0)
        rawEvents |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    struct
    {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } selection = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, rawEvents};
    XcbReply<xcb_generic_error_t> failure(
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head)));
    if (failure) {
        if (error)
            *error = tapError(kEventTapSelectError,
                              QStringLiteral("The X server refused the event tap's raw input events (error %1).")
                                  .arg(failure->error_code));
        return false;
    }
    return true;
}

void EventTapReaderPrivate::handle(const xcb_generic_event_t *event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        handleInputExtensionEvent(reinterpret_cast<const xcb_ge_generic_event_t *>(event));
    } else if (type == m_keyboard->firstEvent()) {
        m_keyboard->handleKeyboardExtensionEvent(event);
    }
}

void EventTapReaderPrivate::handleInputExtensionEvent(const xcb_ge_generic_event_t *event)
{
    if (event->extension != m_inputExtensionOpcode)
        return;
    switch (event->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE:
        handleKey(reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event),
                  event->event_type == XCB_INPUT_RAW_KEY_PRESS);
        break;
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        handleButton(reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event),
                     event->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
        break;
    case XCB_INPUT_RAW_MOTION: handleMotion(reinterpret_cast<const xcb_input_raw_motion_event_t *>(event)); break;
    default: break;
    }
}

void EventTapReaderPrivate::handleKey(const xcb_input_raw_key_press_event_t *raw, bool press)
{
    const auto keycode = xcb_keycode_t(raw->detail);
    const KeyboardStatePrivate::Key key = press ? m_keyboard->press(keycode) : m_keyboard->release(keycode);
    const InputEventType type = key.isModifierKey ? InputEventType::FlagsChanged
                                : press           ? InputEventType::KeyDown
                                                  : InputEventType::KeyUp;
    // Every key is checked, wanted or not: the check follows the keys in order.
    const bool keyPrivate = keyIsPrivate(raw, press);
    if (press && !key.isModifierKey) {
        if (key.isRepeat) {
            // A raw repeat: this device repeats by itself, so none are made.
            if (m_repeatKey == keycode)
                m_repeatKey = 0;
        } else if (keyPrivate || !wants(type)) {
            m_repeatKey = 0;
        } else {
            startRepeat(keycode);
        }
    }
    if (!wants(type) || (keyPrivate && !key.isModifierKey))
        return;
    readPointer();
    auto event = makeEvent(type, raw->time);
    fillTapKeyEvent(*event, key, keycode);
    event->isARepeat = press && key.isRepeat;
    deliver(std::move(event));
}

void EventTapReaderPrivate::startRepeat(xcb_keycode_t keycode)
{
    const KeyboardStatePrivate::Repeat repeat = m_keyboard->repeatOf(keycode);
    if (!repeat.repeats) {
        m_repeatKey = 0;
        return;
    }
    m_repeatKey = keycode;
    m_repeatInterval = HostClock::fromMilliseconds(repeat.intervalMs);
    m_nextRepeat = HostClock::now() + HostClock::fromMilliseconds(repeat.delayMs);
}

int EventTapReaderPrivate::deliverDueRepeats(bool *delivered)
{
    *delivered = false;
    if (m_repeatKey == 0)
        return -1;
    if (!m_keyboard->isDown(m_repeatKey)) {
        m_repeatKey = 0;
        return -1;
    }
    const HostClock::Ticks now = HostClock::now();
    if (now < m_nextRepeat)
        return int(std::min<std::uint64_t>(HostClock::toMilliseconds(m_nextRepeat - now) + 1, 60000));
    const xcb_keycode_t keycode = m_repeatKey;
    const KeyboardStatePrivate::Key key = m_keyboard->press(keycode);
    m_nextRepeat += m_repeatInterval;
    if (m_nextRepeat <= now)
        m_nextRepeat = now + m_repeatInterval; // fell behind: no burst of stale repeats
    *delivered = true;
    readPointer();
    auto event = makeEvent(InputEventType::KeyDown, xcb_timestamp_t(HostClock::toMilliseconds(now)));
    fillTapKeyEvent(*event, key, keycode);
    event->isARepeat = true;
    deliver(std::move(event));
    return 0;
}

bool EventTapReaderPrivate::keyIsPrivate(const xcb_input_raw_key_press_event_t *raw, bool press)
{
    // A key whose key-down was kept private keeps its key-up private too,
    // whatever the state when it comes.
    if (!m_secureInput)
        return false;
    const auto keycode = xcb_keycode_t(raw->detail);
    const bool pressWasPrivate = m_privateKeysDown.count(keycode) != 0;
    const bool privateNow = m_secureInput->keyIsPrivate(raw);
    if (press && privateNow)
        m_privateKeysDown.insert(keycode);
    if (!press)
        m_privateKeysDown.erase(keycode);
    return privateNow || pressWasPrivate;
}

void EventTapReaderPrivate::handleButton(const xcb_input_raw_button_press_event_t *raw, bool press)
{
    if (raw->detail >= kScrollUpButton && raw->detail <= kScrollRightButton) {
        if (press)
            handleScroll(raw);
        return;
    }
    const int buttonNumber = buttonNumberOf(raw->detail);
    if (buttonNumber < 0 || buttonNumber > kMaxButtonNumber)
        return;
    readPointer();
    const std::uint32_t bit = std::uint32_t {1} << buttonNumber;
    m_buttonsDown = press ? (m_buttonsDown | bit) : (m_buttonsDown & ~bit);
    InputEventType type;
    switch (buttonNumber) {
    case 0: type = press ? InputEventType::LeftMouseDown : InputEventType::LeftMouseUp; break;
    case 1: type = press ? InputEventType::RightMouseDown : InputEventType::RightMouseUp; break;
    default: type = press ? InputEventType::OtherMouseDown : InputEventType::OtherMouseUp; break;
    }
    auto event = makeEvent(type, raw->time);
    event->buttonNumber = buttonNumber;
    event->clickCount = press ? m_clicks.press(buttonNumber, event->timestamp, m_pointer)
                              : m_clicks.release(buttonNumber);
    if (wants(type))
        deliver(std::move(event));
}

void EventTapReaderPrivate::handleScroll(const xcb_input_raw_button_press_event_t *raw)
{
    if (!wants(InputEventType::ScrollWheel))
        return;
    readPointer();
    auto event = makeEvent(InputEventType::ScrollWheel, raw->time);
    switch (raw->detail) {
    case 4: event->scrollDeltaY = 1.0; break;
    case 5: event->scrollDeltaY = -1.0; break;
    case 6: event->scrollDeltaX = 1.0; break;
    default: event->scrollDeltaX = -1.0; break;
    }
    deliver(std::move(event));
}

void EventTapReaderPrivate::handleMotion(const xcb_input_raw_motion_event_t *raw)
{
    // Raw motion also comes for the scroll axes of smooth-scrolling devices;
    // only motion on the x or y axis moves the pointer.
    const bool onPointerAxes = xcb_input_raw_button_press_valuator_mask_length(raw) > 0
                               && (xcb_input_raw_button_press_valuator_mask(raw)[0] & kPointerAxesMask) != 0;
    int buttonNumber = 0;
    const InputEventType type = motionType(&buttonNumber);
    if (!onPointerAxes || !wants(type) || !readPointer())
        return;
    auto event = makeEvent(type, raw->time);
    event->buttonNumber = buttonNumber;
    deliver(std::move(event));
}

InputEventType EventTapReaderPrivate::motionType(int *buttonNumber) const
{
    if ((m_buttonsDown & 1u) != 0) {
        *buttonNumber = 0;
        return InputEventType::LeftMouseDragged;
    }
    if ((m_buttonsDown & 2u) != 0) {
        *buttonNumber = 1;
        return InputEventType::RightMouseDragged;
    }
    if (m_buttonsDown != 0) {
        int lowest = 2;
        while ((m_buttonsDown & (std::uint32_t {1} << lowest)) == 0)
            ++lowest;
        *buttonNumber = lowest;
        return InputEventType::OtherMouseDragged;
    }
    *buttonNumber = 0;
    return InputEventType::MouseMoved;
}

bool EventTapReaderPrivate::readPointer()
{
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply)
        return false;
    m_pointer = QPoint(reply->root_x, reply->root_y);
    return true;
}

std::shared_ptr<InputEvent> EventTapReaderPrivate::makeEvent(InputEventType type, xcb_timestamp_t serverTime)
{
    auto event = std::make_shared<InputEvent>();
    event->type = type;
    event->timestamp = hostTimeOf(serverTime);
    event->rootPixel = m_pointer;
    const ModifierFlags::Flags flags = m_keyboard->currentFlags();
    event->modifierFlags = flags & ModifierFlags::kDeviceIndependentMask;
    event->eventFlags = flags;
    return event;
}

HostClock::Ticks EventTapReaderPrivate::hostTimeOf(xcb_timestamp_t serverTime)
{
    const HostClock::Ticks now = HostClock::now();
    const auto nowMs = std::uint32_t(HostClock::toMilliseconds(now));
    const std::int64_t lagMs = std::int32_t(nowMs - serverTime);
    HostClock::Ticks time = now;
    if (lagMs > 0 && lagMs <= kLargestServerLagMs && HostClock::fromMilliseconds(std::uint64_t(lagMs)) < now)
        time = now - HostClock::fromMilliseconds(std::uint64_t(lagMs));
    if (time < m_lastTimestamp)
        time = m_lastTimestamp;
    m_lastTimestamp = time;
    return time;
}

bool EventTapReaderPrivate::wants(InputEventType type) const { return inputEventMaskContains(m_settings.mask, type); }

void EventTapReaderPrivate::deliver(std::shared_ptr<InputEvent> event) { m_delivery->post(std::move(event)); }

} // namespace plat
