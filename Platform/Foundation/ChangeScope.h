#pragma once
// Announces a change of `key` on `object` for its lifetime: willChange(key)
// when made, didChange(key) when destroyed, also when an exception leaves
// the scope, so no key stays announced as changing for good. Made and
// destroyed on one thread, as the pair it stands for. ChangeScopes does the
// same for several keys of one object; ChangeScope::announce() tells of a
// change already stored (or one with nothing to store).
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>
#include <utility>

namespace plat {

class ChangeScope
{
public:
    // A willChange() whose observer throws has opened the announcement
    // already: it is ended before the exception leaves.
    ChangeScope(Observable &object, QString key)
        : m_object(object)
        , m_key(std::move(key))
    {
        try {
            m_object.willChange(m_key);
        } catch (...) {
            try {
                m_object.didChange(m_key);
            } catch (...) {}
            throw;
        }
    }
    // An observer that throws from didChange() is let through, as from a
    // pair written out (but not while another exception unwinds).
    ~ChangeScope() noexcept(false) { m_object.didChange(m_key); }
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

    // willChange(key) and didChange(key) at once.
    static void announce(Observable &object, const QString &key) { const ChangeScope change(object, key); }

private:
    Observable &m_object;
    QString m_key;
};

class ChangeScopes
{
public:
    // Whether the changes end in the order they were announced or in the
    // reverse order (as nested scopes would).
    enum class EndOrder { AsAnnounced, Reversed };

    // Announces the keys in their order. When an observer throws from one
    // willChange(), that key and the keys announced before it are ended
    // before the exception leaves.
    ChangeScopes(Observable &object, QStringList keys, EndOrder order = EndOrder::AsAnnounced)
        : m_object(object)
        , m_keys(std::move(keys))
        , m_order(order)
    {
        try {
            for (const QString &key : std::as_const(m_keys)) {
                ++m_announced;
                m_object.willChange(key);
            }
        } catch (...) {
            (void)endAll();
            throw;
        }
    }
    // Every announced key is ended, also when an observer throws from one
    // didChange(); the first such exception is let through afterwards (as
    // ChangeScope does).
    ~ChangeScopes() noexcept(false)
    {
        if (const std::exception_ptr failure = endAll())
            std::rethrow_exception(failure);
    }
    ChangeScopes(const ChangeScopes &) = delete;
    ChangeScopes &operator=(const ChangeScopes &) = delete;

private:
    std::exception_ptr endAll() noexcept
    {
        std::exception_ptr first;
        const qsizetype count = std::exchange(m_announced, 0);
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype at = m_order == EndOrder::AsAnnounced ? i : count - 1 - i;
            try {
                m_object.didChange(m_keys.at(at));
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        return first;
    }

    Observable &m_object;
    const QStringList m_keys;
    const EndOrder m_order;
    qsizetype m_announced = 0;
};

} // namespace plat
