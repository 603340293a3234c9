#pragma once
// Between the shortcuts the settings keep (KeyCombo: virtual key codes and
// modifier flags, the numbering of plat::VirtualKey and plat::ModifierFlags)
// and Qt's key sequences, which the shortcut recorder (QKeySequenceEdit) and
// QShortcut use; and the texts the recorder shows for a key.
//
// Keys are named by their place on a US keyboard, so the texts are those of
// a US layout: the key right of Caps Lock is "a" ("A" with Shift). Keys
// that type nothing are named by Qt's portable key names ("F1", "Esc",
// "Left"). Modifiers map as plat::ModifierFlags::toQt/fromQt do (Command is
// Meta, Control is Control, Option is Alt).
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/Defaults/KeyCombo.h"

#include <QtCore/QString>
#include <QtGui/QKeySequence>

#include <optional>

class QLXSHARED_EXPORT KeyComboTransformer
{
public:
    KeyComboTransformer() = delete;

    // The Qt key (Qt::Key) of a virtual key code; nullopt for codes without one.
    static std::optional<int> qtKeyForCode(qint64 code);
    // The virtual key code of a Qt key (a shifted symbol names its key:
    // Qt::Key_Exclam is the 1 key); keypad chooses the keypad's keys.
    static std::optional<qint64> codeForQtKey(int qtKey, bool keypad);
    // Whether the code is a key of the numeric keypad.
    static bool isKeypadCode(qint64 code);

    // The key's text without modifiers; empty for unknown codes.
    static QString plainTextForCode(qint64 code);
    // The key's text under the flags, of which only Shift counts.
    static QString textForCode(qint64 code, quint64 flags);

    // The sequence of one combination (empty for an unknown code). Only
    // Shift, Control, Option and Command are carried over.
    static QKeySequence keySequenceForKeyCombo(const KeyCombo &combo);
    // The combination of a one-key sequence; nullopt for empty sequences,
    // sequences of several keys and keys without a virtual code.
    static std::optional<KeyCombo> keyComboForKeySequence(const QKeySequence &sequence);
};
