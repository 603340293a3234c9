#pragma once
// One recorded input event: a mouse button, a drag, a key, a change of the
// modifier keys or a gesture, with the event's type number, flags, click
// count, position and key fields as the event tap delivered them.
//
// Archived under "MetadataRecorderEvent" (superclass
// "MetadataRecorderAbstractEvent") with the keys "_type", "_modifierFlags",
// "_windowNumber", "_clickCount", "_buttonNumber", "_cgEventKeyCode" (32-bit
// integers: written truncated, read back sign-extended), "_cgEventFlags"
// (64-bit), "_locationOnScreen" (point), "_charactersIgnoringModifiers"
// (string), "_isARepeat", "_isGesture" (booleans) and "_gestureData" (a
// dictionary of names to numbers). Older archives stored the time under
// "_timestamp"; when present it wins over "self.timestamp". It is never
// written.
//
// Key records carry the typed characters only because the key-press
// overlays show them; they are never logged.
//
// Threads: immutable once stored by a recorder; any thread may read it.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderAbstractEvent.h"

#include "Platform/Input/InputEvent.h"

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>

class MetadataRecorderEvent;
using MetadataRecorderEventPtr = std::shared_ptr<MetadataRecorderEvent>;

class QLXSHAREDMODERN_EXPORT MetadataRecorderEvent : public MetadataRecorderAbstractEvent
{
public:
    static const QString kClassName; // "MetadataRecorderEvent"
    static const QString kTypeKey; // "_type"
    static const QString kModifierFlagsKey; // "_modifierFlags"
    static const QString kWindowNumberKey; // "_windowNumber"
    static const QString kClickCountKey; // "_clickCount"
    static const QString kButtonNumberKey; // "_buttonNumber"
    static const QString kLocationOnScreenKey; // "_locationOnScreen"
    static const QString kCgEventKeyCodeKey; // "_cgEventKeyCode"
    static const QString kCgEventFlagsKey; // "_cgEventFlags"
    static const QString kCharactersIgnoringModifiersKey; // "_charactersIgnoringModifiers"
    static const QString kIsARepeatKey; // "_isARepeat"
    static const QString kIsGestureKey; // "_isGesture"
    static const QString kGestureDataKey; // "_gestureData"
    static const QString kOldTimestampKey; // "_timestamp" (read only)

    // Names in gestureData.
    static const QString kMagnificationKey; // "magnification"
    static const QString kRotationKey; // "rotation"
    static const QString kDeltaXKey; // "deltaX"
    static const QString kDeltaYKey; // "deltaY"

    MetadataRecorderEvent() = default;
    ~MetadataRecorderEvent() override;

    // A record of a tapped event whose time stamp is the event's (host
    // seconds) minus pauseSeconds. Mouse buttons and drags keep the click
    // count, the mask of the button (bit n for button n) and the position in
    // desktop points; keys their characters ignoring modifiers and repeat
    // flag; scroll steps count as gestures. Null for a tap notice, which is
    // not input.
    static MetadataRecorderEventPtr recorderEventFromInputEvent(const plat::InputEvent &event,
                                                                double pauseSeconds = 0.0);
    // A key record: type 10 (key down) or 11 (key up), 12 whenever modifiers
    // is not 0; every other field 0.
    static MetadataRecorderEventPtr mdrEventFromChar(const QString &characters, bool keyDown, bool isARepeat,
                                                     std::uint64_t modifiers, double timestamp);

    std::uint64_t type() const { return m_type; }
    std::uint64_t modifierFlags() const { return m_modifierFlags; }
    std::int64_t windowNumber() const { return m_windowNumber; }
    std::int64_t clickCount() const { return m_clickCount; }
    std::int64_t buttonNumber() const { return m_buttonNumber; }
    QPointF locationOnScreen() const { return m_locationOnScreen; }
    std::int64_t cgEventKeyCode() const { return m_cgEventKeyCode; }
    std::uint64_t cgEventFlags() const { return m_cgEventFlags; }
    // Null for events other than keys.
    QString charactersIgnoringModifiers() const { return m_charactersIgnoringModifiers; }
    bool isARepeat() const { return m_isARepeat; }
    bool isGesture() const { return m_isGesture; }
    // Empty for records without gesture values.
    QVariantMap gestureData() const { return m_gestureData; }

    std::shared_ptr<MetadataRecorderAbstractEvent> copyEvent() const override;
    // "<MetadataRecorderEvent: self.type=…, …>" for diagnosis; it holds typed
    // characters, so it must not go into logs.
    QString description() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    MetadataRecorderEvent(const MetadataRecorderEvent &) = default;

    std::uint64_t m_type = 0;
    std::uint64_t m_modifierFlags = 0;
    std::int64_t m_windowNumber = 0;
    std::int64_t m_clickCount = 0;
    std::int64_t m_buttonNumber = 0;
    QPointF m_locationOnScreen;
    std::int64_t m_cgEventKeyCode = 0;
    std::uint64_t m_cgEventFlags = 0;
    QString m_charactersIgnoringModifiers;
    bool m_isARepeat = false;
    bool m_isGesture = false;
    QVariantMap m_gestureData;
};
