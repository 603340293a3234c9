#include "QLXShared/Source/Foundation/Debugging/QLXMethodDetail.h"

#include "QLXShared/Source/Logging/QLXLog.h"

QLXMethodDetail::QLXMethodDetail(QString clazz, QString selector, bool forInstance)
    : m_clazz(std::move(clazz))
    , m_selector(std::move(selector))
    , m_forInstance(forInstance)
{
    if (!QLXMethodTable::lookup(key()))
        QLXMethodTable::raiseUnknownMethod(key());
}

std::shared_ptr<QLXMethodDetail> QLXMethodDetail::methodOnInstance(const QString &clazz, const QString &selector)
{
    return std::make_shared<QLXMethodDetail>(clazz, selector, true);
}

std::shared_ptr<QLXMethodDetail> QLXMethodDetail::methodOnClass(const QString &clazz, const QString &selector)
{
    return std::make_shared<QLXMethodDetail>(clazz, selector, false);
}

QLXMethodTable::Key QLXMethodDetail::key() const
{
    return QLXMethodTable::Key {m_clazz, m_selector,
                                m_forInstance ? QLXMethodTable::Kind::Instance : QLXMethodTable::Kind::Class};
}

QLXMethodTable::Implementation QLXMethodDetail::method() const
{
    const std::optional<QLXMethodTable::Implementation> found = QLXMethodTable::lookup(key());
    if (!found)
        QLXMethodTable::raiseUnknownMethod(key());
    return *found;
}

std::shared_ptr<const void> QLXMethodDetail::implementation()
{
    if (!m_implementation)
        m_implementation = method().function;
    return m_implementation;
}

QString QLXMethodDetail::encoding() const { return method().encoding; }

QString QLXMethodDetail::description() const { return plat::format("[%@ %@]", m_clazz, m_selector); }

bool QLXMethodDetail::swizzleWith(const std::shared_ptr<QLXMethodDetail> &other)
{
    if (!other)
        return false;
    if (encoding() != other->encoding()) {
        plat::Exception::raise(QStringLiteral("SignatureMismatch"),
                               "Method arguments differ. Cannot replace %@ with %@", *this, *other);
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Swapping %@ for %@", *this, *other);
    QLXMethodTable::exchange(key(), other->key());
    return true;
}
