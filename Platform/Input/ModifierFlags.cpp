#include "Platform/Input/ModifierFlags.h"

#include <QtGui/QGuiApplication>

#include <atomic>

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

// The override of current(): its flags with kOverrideSet, or 0 for none.
constexpr std::uint64_t kOverrideSet = std::uint64_t(1) << 63;
std::atomic<std::uint64_t> g_override {0};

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

ModifierFlags::Flags ModifierFlags::current()
{
    const std::uint64_t overridden = g_override.load();
    if ((overridden & kOverrideSet) != 0)
        return overridden & ~kOverrideSet;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    return fromQt(QGuiApplication::queryKeyboardModifiers());
}

void ModifierFlags::overrideCurrent(std::optional<Flags> flags)
{
    g_override.store(flags ? ((*flags & ~kOverrideSet) | kOverrideSet) : 0);
}

} // namespace plat
