#pragma once
// Methods whose implementation may be exchanged while the program runs: a
// class offers a method for exchange by registering its implementation
// under (class name, method name, instance or class method), and its
// callers reach the method through the table. QLXMethodDetail and the
// ObjectSwizzling functions exchange two registered implementations, as a
// diagnostic aid (wrapping a method to trace it, for instance).
//
//   QLXMethodTable::registerMethod<int(const Counter &)>("Counter", "value", QLXMethodTable::Kind::Instance,
//                                                       [](const Counter &c) { return c.m_value; });
//   int v = QLXMethodTable::call<int(const Counter &)>("Counter", "value", QLXMethodTable::Kind::Instance, counter);
//
// An implementation is a std::function of one signature; instance methods
// take their object as the first parameter. Two implementations can only
// be exchanged when their signatures are the same; the signature's text
// (its "encoding") is the demangled C++ function type, "int (Counter const&)".
//
// Errors are named exceptions (plat::Exception): "UnknownMethod" for a
// method that is not registered, "SignatureMismatch" for a call or an
// exchange with another signature.
//
// Threads: the table is guarded by a mutex of its own; lookups, calls and
// exchanges may come from any thread. Exchanges belong at start-up, before
// other threads call the methods involved.
#include "QLXSharedExport.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QString>

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class QLXSHARED_EXPORT QLXMethodTable
{
public:
    enum class Kind { Instance, Class };

    struct Key
    {
        QString className;
        QString methodName;
        Kind kind = Kind::Instance;

        bool operator<(const Key &other) const;
        bool operator==(const Key &other) const = default;
    };

    // One registered implementation: a std::function<Signature> held
    // type-erased, and its signature.
    struct Implementation
    {
        std::shared_ptr<const void> function;
        const std::type_info *signature = nullptr;
        QString encoding;
    };

    QLXMethodTable() = delete;

    template <class Signature>
    static void registerMethod(const QString &className, const QString &methodName, Kind kind,
                               std::function<Signature> implementation)
    {
        store(Key {className, methodName, kind},
              Implementation {std::make_shared<const std::function<Signature>>(std::move(implementation)),
                              &typeid(Signature), encodingOf(typeid(Signature))});
    }

    // The current implementation; raises "UnknownMethod" or "SignatureMismatch".
    template <class Signature>
    static std::function<Signature> implementation(const QString &className, const QString &methodName, Kind kind)
    {
        const Implementation found = require(Key {className, methodName, kind}, typeid(Signature));
        return *static_cast<const std::function<Signature> *>(found.function.get());
    }

    template <class Signature, class... Args>
    static decltype(auto) call(const QString &className, const QString &methodName, Kind kind, Args &&...args)
    {
        return implementation<Signature>(className, methodName, kind)(std::forward<Args>(args)...);
    }

    static std::optional<Implementation> lookup(const Key &key);
    // Swaps the implementations of two registered methods in one step.
    static void exchange(const Key &first, const Key &second);
    // Forgets a registration.
    static void unregisterMethod(const Key &key);

    static QString encodingOf(const std::type_info &signature);
    // "static" for class methods, "" for instance methods.
    static QString kindWord(Kind kind);
    // Raises "UnknownMethod" for the key.
    [[noreturn]] static void raiseUnknownMethod(const Key &key);

private:
    static void store(const Key &key, Implementation implementation);
    static Implementation require(const Key &key, const std::type_info &signature);
};
