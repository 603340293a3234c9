#include "Platform/Input/ModifierFlags.h"

namespace plat {

namespace {

struct QtPair
{
    Qt::KeyboardModifier qt;
    ModifierFlags::Flags flag;
};

constexpr QtPair kQtPairs[] = {
    {Qt::ShiftModifier, ModifierFlags::kShift},       {Qt::ControlModifier, ModifierFlags::kControl},
    {Qt::AltModifier, ModifierFlags::kOption},        {Qt::MetaModifier, ModifierFlags::kCommand},
    {Qt::KeypadModifier, ModifierFlags::kNumericPad},
};

} // namespace

ModifierFlags::Flags ModifierFlags::fromQt(Qt::KeyboardModifiers modifiers)
{
    Flags flags = 0;
    for (const QtPair &pair : kQtPairs) {
        if (modifiers.testFlag(pair.qt))
            flags |= pair.flag;
    }
    return flags;
}

Qt::KeyboardModifiers ModifierFlags::toQt(Flags flags)
{
    Qt::KeyboardModifiers modifiers;
    for (const QtPair &pair : kQtPairs) {
        if ((flags & pair.flag) != 0)
            modifiers |= pair.qt;
    }
    return modifiers;
}

} // namespace plat
