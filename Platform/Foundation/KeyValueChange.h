#pragma once
// What a key-value observer is told, and the options of an observation.
#include <QtCore/QFlags>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

namespace plat {

class Observable;

enum class ObservingOption : unsigned {
    New = 0x1, // report the value after the change
    Old = 0x2, // report the value before the change
    Initial = 0x4, // notify once at registration (with New: the current value)
    Prior = 0x8, // notify also before each change (isPrior; with Old: the old value)
};
Q_DECLARE_FLAGS(ObservingOptions, ObservingOption)

struct KeyValueChange
{
    Observable *object = nullptr; // the object the observer registered on
    QString keyPath; // as registered
    QVariant oldValue; // with Old; invalid when the value was nil
    QVariant newValue; // with New (not in a prior notice); invalid when nil
    bool isPrior = false; // the notice before the change
};

using KeyValueObserver = std::function<void(const KeyValueChange &change)>;

} // namespace plat

Q_DECLARE_OPERATORS_FOR_FLAGS(plat::ObservingOptions)
