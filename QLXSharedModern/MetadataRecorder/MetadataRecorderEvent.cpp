#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

const QString MetadataRecorderEvent::kClassName = QStringLiteral("MetadataRecorderEvent");
const QString MetadataRecorderEvent::kTypeKey = QStringLiteral("_type");
const QString MetadataRecorderEvent::kModifierFlagsKey = QStringLiteral("_modifierFlags");
const QString MetadataRecorderEvent::kWindowNumberKey = QStringLiteral("_windowNumber");
const QString MetadataRecorderEvent::kClickCountKey = QStringLiteral("_clickCount");
const QString MetadataRecorderEvent::kButtonNumberKey = QStringLiteral("_buttonNumber");
const QString MetadataRecorderEvent::kLocationOnScreenKey = QStringLiteral("_locationOnScreen");
const QString MetadataRecorderEvent::kCgEventKeyCodeKey = QStringLiteral("_cgEventKeyCode");
const QString MetadataRecorderEvent::kCgEventFlagsKey = QStringLiteral("_cgEventFlags");
const QString MetadataRecorderEvent::kCharactersIgnoringModifiersKey = QStringLiteral("_charactersIgnoringModifiers");
const QString MetadataRecorderEvent::kIsARepeatKey = QStringLiteral("_isARepeat");
const QString MetadataRecorderEvent::kIsGestureKey = QStringLiteral("_isGesture");
const QString MetadataRecorderEvent::kGestureDataKey = QStringLiteral("_gestureData");
const QString MetadataRecorderEvent::kOldTimestampKey = QStringLiteral("_timestamp");
const QString MetadataRecorderEvent::kMagnificationKey = QStringLiteral("magnification");
const QString MetadataRecorderEvent::kRotationKey = QStringLiteral("rotation");
const QString MetadataRecorderEvent::kDeltaXKey = QStringLiteral("deltaX");
const QString MetadataRecorderEvent::kDeltaYKey = QStringLiteral("deltaY");

namespace {

[[maybe_unused]] const bool kMetadataRecorderEventRegistered =
    plat::registerArchiveClassWhenLoaded<MetadataRecorderEvent>(MetadataRecorderEvent::kClassName,
                                                                QStringLiteral("MetadataRecorderAbstractEvent"));

// 32-bit archive fields: truncated on the way in, sign-extended on the way out.
qint32 metadataEventInt32(std::uint64_t value) { return static_cast<qint32>(static_cast<std::uint32_t>(value)); }

bool metadataEventIsMouseButtonOrDrag(std::uint64_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 25:
    case 26:
    case 27: return true;
    default: return false;
    }
}

bool metadataEventIsGestureType(std::uint64_t type)
{
    switch (type) {
    case 18:
    case 19:
    case 20:
    case 22:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33: return true;
    default: return false;
    }
}

} // namespace

MetadataRecorderEvent::~MetadataRecorderEvent() = default;

MetadataRecorderEventPtr MetadataRecorderEvent::recorderEventFromInputEvent(const plat::InputEvent &event,
                                                                            double pauseSeconds)
{
    const auto type = static_cast<std::uint64_t>(event.type);
    if (type >= 64)
        return nullptr; // the tap's notices about itself
    auto record = MetadataRecorderEventPtr(new MetadataRecorderEvent);
    record->m_type = type;
    record->m_modifierFlags = event.modifierFlags;
    // Tapped events belong to no window of this application.
    record->m_windowNumber = 0;
    record->setTimestamp(event.timestampSeconds() - pauseSeconds);
    if (metadataEventIsMouseButtonOrDrag(type)) {
        record->m_clickCount = event.clickCount;
        record->m_buttonNumber = event.buttonNumber >= 0 && event.buttonNumber < 63
                                     ? std::int64_t {1} << event.buttonNumber
                                     : 0;
        record->m_locationOnScreen = event.location;
    } else if (type == 10 || type == 11) {
        record->m_charactersIgnoringModifiers = event.charactersIgnoringModifiers;
        record->m_isARepeat = event.isARepeat;
    } else if (metadataEventIsGestureType(type)) {
        // Of the gestures, this display server delivers scroll steps only,
        // which carry no gesture values.
        record->m_isGesture = true;
    }
    record->m_cgEventKeyCode = event.keyCode;
    record->m_cgEventFlags = event.eventFlags;
    return record;
}

MetadataRecorderEventPtr MetadataRecorderEvent::mdrEventFromChar(const QString &characters, bool keyDown,
                                                                 bool isARepeat, std::uint64_t modifiers,
                                                                 double timestamp)
{
    auto record = MetadataRecorderEventPtr(new MetadataRecorderEvent);
    record->m_type = modifiers != 0 ? 12 : (keyDown ? 10 : 11);
    record->m_isARepeat = isARepeat;
    record->m_charactersIgnoringModifiers = characters;
    record->setTimestamp(timestamp);
    return record;
}

std::shared_ptr<MetadataRecorderAbstractEvent> MetadataRecorderEvent::copyEvent() const
{
    return std::shared_ptr<MetadataRecorderEvent>(new MetadataRecorderEvent(*this));
}

QString MetadataRecorderEvent::description() const
{
    return plat::format("<%@: ", kClassName) + plat::format("self.type=%lu", m_type)
           + plat::format(", self.modifierFlags=%lu", m_modifierFlags)
           + plat::format(", self.timestamp=%f", timestamp()) + plat::format(", self.windowNumber=%li", m_windowNumber)
           + plat::format(", self.clickCount=%li", m_clickCount)
           + plat::format(", self.buttonNumber=%li", m_buttonNumber)
           + plat::format(", self.locationOnScreen.x=%f", m_locationOnScreen.x())
           + plat::format(", self.locationOnScreen.y=%f", m_locationOnScreen.y())
           + plat::format(", self.cgEventKeyCode=%li", m_cgEventKeyCode)
           + plat::format(", self.cgEventFlags=%qu", m_cgEventFlags)
           + plat::format(", self.charactersIgnoringModifiers=%@", m_charactersIgnoringModifiers.isNull()
                                                                       ? QStringLiteral("(null)")
                                                                       : m_charactersIgnoringModifiers)
           + QStringLiteral(">");
}

void MetadataRecorderEvent::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    MetadataRecorderAbstractEvent::encodeWithCoder(coder);
    coder.encodeInt32(metadataEventInt32(m_type), kTypeKey);
    coder.encodeInt32(metadataEventInt32(m_modifierFlags), kModifierFlagsKey);
    coder.encodeInt32(metadataEventInt32(std::uint64_t(m_windowNumber)), kWindowNumberKey);
    coder.encodeInt32(metadataEventInt32(std::uint64_t(m_clickCount)), kClickCountKey);
    coder.encodeInt32(metadataEventInt32(std::uint64_t(m_buttonNumber)), kButtonNumberKey);
    coder.encodePoint(m_locationOnScreen, kLocationOnScreenKey);
    coder.encodeInt32(metadataEventInt32(std::uint64_t(m_cgEventKeyCode)), kCgEventKeyCodeKey);
    coder.encodeInt64(static_cast<qint64>(m_cgEventFlags), kCgEventFlagsKey);
    coder.encodeString(m_charactersIgnoringModifiers, kCharactersIgnoringModifiersKey);
    coder.encodeBool(m_isARepeat, kIsARepeatKey);
    coder.encodeBool(m_isGesture, kIsGestureKey);
    if (m_gestureData.isEmpty())
        coder.encodeVariant(QVariant(), kGestureDataKey);
    else
        coder.encodeVariantMap(m_gestureData, kGestureDataKey);
}

bool MetadataRecorderEvent::initWithCoder(plat::KeyedUnarchiver &coder)
{
    MetadataRecorderAbstractEvent::initWithCoder(coder);
    if (coder.containsValueForKey(kOldTimestampKey))
        setTimestamp(coder.decodeDouble(kOldTimestampKey));
    // Sign-extended into the 64-bit fields.
    m_type = static_cast<std::uint64_t>(std::int64_t {coder.decodeInt32(kTypeKey)});
    m_modifierFlags = static_cast<std::uint64_t>(std::int64_t {coder.decodeInt32(kModifierFlagsKey)});
    m_windowNumber = coder.decodeInt32(kWindowNumberKey);
    m_clickCount = coder.decodeInt32(kClickCountKey);
    m_buttonNumber = coder.decodeInt32(kButtonNumberKey);
    m_locationOnScreen = coder.decodePoint(kLocationOnScreenKey);
    m_cgEventKeyCode = coder.decodeInt32(kCgEventKeyCodeKey);
    m_cgEventFlags = static_cast<std::uint64_t>(coder.decodeInt64(kCgEventFlagsKey));
    m_charactersIgnoringModifiers = coder.decodeString(kCharactersIgnoringModifiersKey);
    m_isARepeat = coder.decodeBool(kIsARepeatKey);
    m_isGesture = coder.decodeBool(kIsGestureKey);
    m_gestureData.clear();
    const QVariant gestureData = coder.decodeVariant(kGestureDataKey);
    if (gestureData.metaType() == QMetaType::fromType<QVariantMap>()) {
        // Only numbers are kept: gesture values are nothing else.
        const QVariantMap data = gestureData.toMap();
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            bool isNumber = false;
            const double number = it.value().toDouble(&isNumber);
            if (isNumber && it.value().metaType() != QMetaType::fromType<QString>())
                m_gestureData.insert(it.key(), number);
        }
    }
    return true;
}
