#pragma once
// Announces a change of `key` on `object` for its lifetime: willChange(key)
// when made, didChange(key) when destroyed, also when an exception leaves
// the scope, so no key stays announced as changing for good. Made and
// destroyed on one thread, as the pair it stands for.
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>

#include <utility>

namespace plat {

class ChangeScope
{
public:
    ChangeScope(Observable &object, QString key)
        : m_object(object)
        , m_key(std::move(key))
    {
        m_object.willChange(m_key);
    }
    // An observer that throws from didChange() is let through, as from a
    // pair written out (but not while another exception unwinds).
    ~ChangeScope() noexcept(false) { m_object.didChange(m_key); }
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

private:
    Observable &m_object;
    QString m_key;
};

} // namespace plat
