#pragma once
// Turns recorded key events (MetadataRecorderEvent: key down 10, key up 11,
// modifier change 12) into the running strings a key-press caption shows,
// each with its time in seconds from the start of the recording: letters as
// typed, held modifiers as symbols (or words), special keys as symbols, a
// fresh string after a pause, at most maximumStringLength characters.
//
// Every string made goes to the construction handler with a flag: true when
// it became the stored string (the base of what follows, restarting the
// pause), false when it is only shown (held modifiers, an ignored duplicate).
//
// Settings read from the standard user defaults at every use:
// "showWordyModifiers" (modifiers as "<Command>" words) and
// "alwaysShowAllModifiers" (with words: Return and Tab as words too).
//
// Key combinations to ignore (the application's own global shortcuts) are
// texts "<key code>-<flags & 0xFFFE0000>" in decimal. They never suppress
// Return, Tab, Escape, Space or Delete.
//
// Typed keys are never written to the logs (they may be passwords): the log
// lines say how long strings are, not what they hold.
//
// Threads: used by one thread at a time, its owner's; the handler runs
// synchronously on that thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>

class QLXSHAREDEDITING_EXPORT KeypressStringConstuctor
{
public:
    static const QString kUseWordyModifiersDefault; // "showWordyModifiers"
    static const QString kAlwaysShowAllModifiersDefault; // "alwaysShowAllModifiers"
    static constexpr std::uint64_t kIgnoredCombinationFlagsMask = 0xFFFE0000;

    // (string, updatedLastStoredString, time in seconds)
    using ConstructionHandler = std::function<void(const QString &string, bool updated, double time)>;

    explicit KeypressStringConstuctor(double startTime, bool ignoreDuplicates = false,
                                      bool restrictToSingleChar = false, bool forceToUpperCase = false);

    // Feeds one event; events come in time order.
    void processNextKeypressEvent(const MetadataRecorderEvent &event);
    // The held modifiers of the flags as text (Control, Option, Command, fn,
    // then Shift only after another one).
    QString modifiersString(std::uint64_t flags) const;
    // The display string of a key without a printable character; null when none.
    static QString specialStringForCode(std::int64_t keyCode);

    void ignoreKeyCombination(const QString &combination);
    void resetIgnoredKeyCombinations();
    bool shouldIgnoreKeyEvent(const MetadataRecorderEvent &event) const;
    static QString keyCombinationString(std::int64_t keyCode, std::uint64_t flags);

    bool useWordyModifiers() const;
    bool alwaysShowAllModifiers() const;

    bool ignoreDuplicates() const { return m_ignoreDuplicates; }
    void setIgnoreDuplicates(bool value) { m_ignoreDuplicates = value; }
    bool restrictToSingleChar() const { return m_restrictToSingleChar; }
    void setRestrictToSingleChar(bool value) { m_restrictToSingleChar = value; }
    bool forceToUpperCase() const { return m_forceToUpperCase; }
    void setForceToUpperCase(bool value) { m_forceToUpperCase = value; }
    double clearStringAfterInactivityPeriod() const { return m_clearStringAfterInactivityPeriod; }
    void setClearStringAfterInactivityPeriod(double seconds) { m_clearStringAfterInactivityPeriod = seconds; }
    const ConstructionHandler &constructionHandler() const { return m_constructionHandler; }
    void setConstructionHandler(ConstructionHandler handler) { m_constructionHandler = std::move(handler); }
    double startTimeOfRecording() const { return m_startTimeOfRecording; }
    void setStartTimeOfRecording(double seconds) { m_startTimeOfRecording = seconds; }
    double lastStoredStringTime() const { return m_lastStoredStringTime; }
    QString lastModifiersString() const { return m_lastModifiersString; }
    QString lastPressedKeysWithoutModifiers() const { return m_lastPressedKeysWithoutModifiers; }
    QString lastStoredString() const { return m_lastStoredString; }
    std::uint64_t maximumStringLength() const { return m_maximumStringLength; }
    void setMaximumStringLength(std::uint64_t length) { m_maximumStringLength = length; }
    QStringList keyCombinationsToIgnore() const { return m_keyCombinationsToIgnore; }

private:
    void addToStoredString(const QString &string, double time);
    void storeNewString(double time, const QString &string, bool updateLastStoredString);
    void removeLastCharacterFromLastStored(double time);
    static QString localized(const QString &key);

    bool m_ignoreDuplicates = false;
    bool m_restrictToSingleChar = false;
    bool m_forceToUpperCase = false;
    double m_clearStringAfterInactivityPeriod = 2.0;
    ConstructionHandler m_constructionHandler;
    double m_startTimeOfRecording = 0.0;
    double m_lastStoredStringTime = 0.0;
    QString m_lastModifiersString;
    QString m_lastPressedKeysWithoutModifiers;
    QString m_lastStoredString;
    std::uint64_t m_maximumStringLength = 100;
    QStringList m_keyCombinationsToIgnore;
};
