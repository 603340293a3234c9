#pragma once
// A keyboard shortcut as settings, presets and the shortcut recorder keep
// it: modifier flags (plat::ModifierFlags) and a virtual key code
// (plat::VirtualKey; -1 for none).
//
// Threads: a plain value; usable on every thread.
#include <QtCore/QtGlobal>

struct KeyCombo
{
    quint64 flags = 0;
    qint64 code = -1;

    friend bool operator==(const KeyCombo &, const KeyCombo &) = default;
};
