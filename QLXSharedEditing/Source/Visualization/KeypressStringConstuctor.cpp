#include "QLXSharedEditing/Source/Visualization/KeypressStringConstuctor.h"

#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/SpecialKeyGlyphs.h"

const QString KeypressStringConstuctor::kUseWordyModifiersDefault = QStringLiteral("showWordyModifiers");
const QString KeypressStringConstuctor::kAlwaysShowAllModifiersDefault = QStringLiteral("alwaysShowAllModifiers");

namespace {
constexpr std::uint64_t kKeypressKeyDown = 10;
constexpr std::uint64_t kKeypressKeyUp = 11;
constexpr std::uint64_t kKeypressFlagsChanged = 12;

// An empty text that is not null: null stands for "no string" below.
QString keypressEmptyText()
{
    QString text;
    text.reserve(1);
    return text;
}
} // namespace

KeypressStringConstuctor::KeypressStringConstuctor(double startTime, bool ignoreDuplicates, bool restrictToSingleChar,
                                                   bool forceToUpperCase)
    : m_ignoreDuplicates(ignoreDuplicates)
    , m_restrictToSingleChar(restrictToSingleChar)
    , m_forceToUpperCase(forceToUpperCase)
    , m_startTimeOfRecording(startTime)
{}

bool KeypressStringConstuctor::useWordyModifiers() const
{
    return plat::UserDefaults::standardUserDefaults().boolForKey(kUseWordyModifiersDefault);
}

bool KeypressStringConstuctor::alwaysShowAllModifiers() const
{
    return plat::UserDefaults::standardUserDefaults().boolForKey(kAlwaysShowAllModifiersDefault);
}

QString KeypressStringConstuctor::localized(const QString &key)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, QString(), QString()) : key;
}

QString KeypressStringConstuctor::modifiersString(std::uint64_t flags) const
{
    if (flags == 0)
        return keypressEmptyText();
    const bool wordy = useWordyModifiers();
    QString text = keypressEmptyText();
    if (flags & plat::ModifierFlags::kControl)
        text += wordy ? QStringLiteral("<Control>") : QStringLiteral("\u2303");
    if (flags & plat::ModifierFlags::kOption)
        text += wordy ? QStringLiteral("<Option>") : QStringLiteral("\u2325");
    if (flags & plat::ModifierFlags::kCommand)
        text += wordy ? QStringLiteral("<Command>") : QStringLiteral("\u2318");
    if (flags & plat::ModifierFlags::kFunction)
        text += QStringLiteral("fn");
    // Shift alone shows nothing: shifted letters show in upper case.
    if ((flags & plat::ModifierFlags::kShift) && !text.isEmpty())
        text += wordy ? QStringLiteral("<Shift>") : QStringLiteral("\u21E7");
    return text;
}

QString KeypressStringConstuctor::specialStringForCode(std::int64_t keyCode)
{
    return plat::SpecialKeyGlyphs::glyphForKeyCode(keyCode);
}

QString KeypressStringConstuctor::keyCombinationString(std::int64_t keyCode, std::uint64_t flags)
{
    return QStringLiteral("%1-%2").arg(keyCode).arg(flags & kIgnoredCombinationFlagsMask);
}

void KeypressStringConstuctor::ignoreKeyCombination(const QString &combination)
{
    m_keyCombinationsToIgnore.append(combination);
}

void KeypressStringConstuctor::resetIgnoredKeyCombinations() { m_keyCombinationsToIgnore.clear(); }

bool KeypressStringConstuctor::shouldIgnoreKeyEvent(const MetadataRecorderEvent &event) const
{
    return m_keyCombinationsToIgnore.contains(keyCombinationString(event.cgEventKeyCode(), event.cgEventFlags()));
}

void KeypressStringConstuctor::processNextKeypressEvent(const MetadataRecorderEvent &event)
{
    const double t = event.timestamp() - m_startTimeOfRecording;
    if (event.type() == kKeypressFlagsChanged) {
        m_lastModifiersString = modifiersString(event.cgEventFlags());
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync, "Modifiers now: %@",
                     m_lastModifiersString);
        addToStoredString(keypressEmptyText(), t);
        return;
    }
    QString characters;
    if (event.type() == kKeypressKeyDown || event.type() == kKeypressKeyUp)
        characters = event.charactersIgnoringModifiers();
    if ((event.cgEventFlags() & plat::ModifierFlags::kShift) || m_forceToUpperCase)
        characters = characters.toUpper();
    if (event.type() == kKeypressKeyUp)
        return;

    if (m_restrictToSingleChar) {
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Repeated: %d. Keys: %d characters, Last: %d characters", event.isARepeat() ? 1 : 0,
                     static_cast<int>(characters.size()), static_cast<int>(m_lastStoredString.size()));
        if (event.isARepeat() || characters == m_lastPressedKeysWithoutModifiers)
            characters = m_lastStoredString;
    }

    const bool modifiersHeld = !m_lastModifiersString.isEmpty();
    const bool wordy = useWordyModifiers();
    for (const QChar ch : characters) {
        switch (ch.unicode()) {
        case 3:
        case 13:
            addToStoredString(
                localized(alwaysShowAllModifiers() && wordy ? QStringLiteral("<Return>") : QStringLiteral("\u21A9 ")),
                t);
            break;
        case 9:
            addToStoredString(
                localized(alwaysShowAllModifiers() && wordy ? QStringLiteral("<Tab>") : QStringLiteral("\u21E5")), t);
            break;
        case 27: addToStoredString(localized(QStringLiteral("\u241B")), t); break;
        case 32:
            if (!modifiersHeld)
                addToStoredString(localized(QStringLiteral(" ")), t);
            else
                addToStoredString(localized(wordy ? QStringLiteral("<Space>") : QStringLiteral("\u2423")), t);
            break;
        case 127:
            if (modifiersHeld)
                addToStoredString(localized(wordy ? QStringLiteral("<Del>") : QStringLiteral("\u232B")), t);
            else
                removeLastCharacterFromLastStored(t);
            break;
        default: {
            if (shouldIgnoreKeyEvent(event))
                return;
            const QString special = specialStringForCode(event.cgEventKeyCode());
            addToStoredString(special.isNull() ? QString(ch) : special, t);
            break;
        }
        }
    }
}

void KeypressStringConstuctor::addToStoredString(const QString &string, double time)
{
    if (string.isNull()) {
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagWarning, kQLXLogAsync,
                     "Can't store a nil string for 'stringToAppendToCurrent' during keypress string construction, "
                     "ignored");
        return;
    }
    const double sinceLast = time - m_lastStoredStringTime;
    if (sinceLast >= m_clearStringAfterInactivityPeriod) {
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync,
                     "Clear string. Time between stores %lf > %lf", sinceLast, m_clearStringAfterInactivityPeriod);
        m_lastStoredString.clear();
    }
    QString appended = string;
    QString next;
    const bool modifiersHeld = !m_lastModifiersString.isEmpty();
    if (m_restrictToSingleChar) {
        next = modifiersHeld ? m_lastModifiersString + string : string;
    } else {
        if (m_ignoreDuplicates && !string.isEmpty() && string == m_lastPressedKeysWithoutModifiers)
            appended = keypressEmptyText();
        m_lastPressedKeysWithoutModifiers = string;
        if (modifiersHeld)
            next = m_lastStoredString + m_lastModifiersString + appended;
        else
            next = m_lastStoredString + appended;
    }
    if (static_cast<std::uint64_t>(next.size()) > m_maximumStringLength)
        next = next.right(static_cast<qsizetype>(m_maximumStringLength));
    storeNewString(time, next, !appended.isEmpty());
}

void KeypressStringConstuctor::storeNewString(double time, const QString &string, bool updateLastStoredString)
{
    if (updateLastStoredString) {
        m_lastStoredString = string;
        m_lastStoredStringTime = time;
    }
    if (m_constructionHandler)
        m_constructionHandler(string, updateLastStoredString, time);
}

void KeypressStringConstuctor::removeLastCharacterFromLastStored(double time)
{
    if (m_lastStoredString.isEmpty())
        return;
    storeNewString(time, m_lastStoredString.left(m_lastStoredString.size() - 1), true);
}
