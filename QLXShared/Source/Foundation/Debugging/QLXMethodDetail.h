#pragma once
// One method of the method table (QLXMethodTable): its class, name and
// kind, and the means to exchange its implementation with another's.
//
//   auto traced = QLXMethodDetail::methodOnInstance("Counter", "value");
//   traced->swizzleWith(QLXMethodDetail::methodOnInstance("Counter", "tracedValue"));
//
// Threads: a detail is immutable but for the implementation it keeps after
// first use; use one detail from one thread at a time. The table itself is
// thread-safe (QLXMethodTable.h).
#include "QLXSharedExport.h"
#include "QLXShared/Source/Foundation/Debugging/QLXMethodTable.h"

#include <QtCore/QString>

#include <memory>

class QLXSHARED_EXPORT QLXMethodDetail
{
public:
    // Raises "UnknownMethod" ("Cannot find static method … on class …" for a
    // class method) when the method is not registered.
    QLXMethodDetail(QString clazz, QString selector, bool forInstance);

    static std::shared_ptr<QLXMethodDetail> methodOnInstance(const QString &clazz, const QString &selector);
    static std::shared_ptr<QLXMethodDetail> methodOnClass(const QString &clazz, const QString &selector);

    const QString &clazz() const { return m_clazz; }
    const QString &selector() const { return m_selector; }
    bool forInstance() const { return m_forInstance; }
    QLXMethodTable::Key key() const;

    // The method's current registration; raises "UnknownMethod" when it has
    // been unregistered since.
    QLXMethodTable::Implementation method() const;
    // The implementation, looked up on first use and kept (an exchange
    // made later does not change what this returns).
    std::shared_ptr<const void> implementation();
    QString encoding() const;

    // "[Class method]".
    QString description() const;

    // Exchanges this method's implementation with the other's. False for a
    // null other; raises "SignatureMismatch" ("Method arguments differ. Cannot
    // replace … with …") when the signatures differ, leaving both unchanged.
    bool swizzleWith(const std::shared_ptr<QLXMethodDetail> &other);

private:
    QString m_clazz;
    QString m_selector;
    bool m_forInstance;
    std::shared_ptr<const void> m_implementation;
};
