#include "QLXShared/Source/Foundation/Debugging/QLXMethodTable.h"

#include "Platform/Foundation/Demangle.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace {

struct Table
{
    std::mutex mutex;
    std::map<QLXMethodTable::Key, QLXMethodTable::Implementation> methods; // guarded by mutex
};

Table &table()
{
    // Never destroyed: registrations may be used while the process exits.
    static auto *const instance = new Table();
    return *instance;
}

} // namespace

bool QLXMethodTable::Key::operator<(const Key &other) const
{
    return std::tie(className, methodName, kind) < std::tie(other.className, other.methodName, other.kind);
}

QString QLXMethodTable::encodingOf(const std::type_info &signature) { return plat::demangledName(signature); }

QString QLXMethodTable::kindWord(Kind kind) { return kind == Kind::Class ? QStringLiteral("static") : QString(); }

void QLXMethodTable::raiseUnknownMethod(const Key &key)
{
    plat::Exception::raise(QStringLiteral("UnknownMethod"), "Cannot find %@ method %@ on class %@", kindWord(key.kind),
                           key.methodName, key.className);
}

void QLXMethodTable::store(const Key &key, Implementation implementation)
{
    Table &methods = table();
    std::lock_guard lock(methods.mutex);
    methods.methods.insert_or_assign(key, std::move(implementation));
}

std::optional<QLXMethodTable::Implementation> QLXMethodTable::lookup(const Key &key)
{
    Table &methods = table();
    std::lock_guard lock(methods.mutex);
    const auto it = methods.methods.find(key);
    if (it == methods.methods.end())
        return std::nullopt;
    return it->second;
}

QLXMethodTable::Implementation QLXMethodTable::require(const Key &key, const std::type_info &signature)
{
    const std::optional<Implementation> found = lookup(key);
    if (!found)
        raiseUnknownMethod(key);
    if (*found->signature != signature) {
        plat::Exception::raise(QStringLiteral("SignatureMismatch"), "Method %@ of class %@ is %@, not %@",
                               key.methodName, key.className, found->encoding, encodingOf(signature));
    }
    return *found;
}

void QLXMethodTable::exchange(const Key &first, const Key &second)
{
    Table &methods = table();
    std::lock_guard lock(methods.mutex);
    const auto a = methods.methods.find(first);
    const auto b = methods.methods.find(second);
    if (a == methods.methods.end())
        raiseUnknownMethod(first);
    if (b == methods.methods.end())
        raiseUnknownMethod(second);
    std::swap(a->second, b->second);
}

void QLXMethodTable::unregisterMethod(const Key &key)
{
    Table &methods = table();
    std::lock_guard lock(methods.mutex);
    methods.methods.erase(key);
}
