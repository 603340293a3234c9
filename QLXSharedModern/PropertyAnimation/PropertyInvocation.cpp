#include "QLXSharedModern/PropertyAnimation/PropertyInvocation.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Observable.h"

const QByteArray PropertyInvocation::kMediaTimeTypeEncoding = QByteArrayLiteral("{?=qiIq}");
const QByteArray PropertyInvocation::kMediaTimeRangeTypeEncoding = QByteArrayLiteral("{?={?=qiIq}{?=qiIq}}");
const QByteArray PropertyInvocation::kObjectTypeEncoding = QByteArrayLiteral("@");

PropertyInvocation::PropertyInvocation(QString selectorName, QByteArray methodReturnType, QVariantList arguments)
    : m_selectorName(std::move(selectorName))
    , m_returnType(std::move(methodReturnType))
    , m_arguments(std::move(arguments))
{}

PropertyInvocation PropertyInvocation::getter(const QString &key, const QByteArray &returnType)
{
    return PropertyInvocation(key, returnType);
}

PropertyInvocation PropertyInvocation::setter(const QString &key, const QVariant &value)
{
    QString selector = QStringLiteral("set") + key + QLatin1Char(':');
    if (!key.isEmpty())
        selector[3] = key[0].toUpper();
    return PropertyInvocation(selector, QByteArrayLiteral("v"), {value});
}

QString PropertyInvocation::setterKey() const
{
    if (m_arguments.size() != 1 || m_selectorName.size() < 5 || !m_selectorName.startsWith(QLatin1String("set"))
        || !m_selectorName.endsWith(QLatin1Char(':')))
        return {};
    QString key = m_selectorName.mid(3, m_selectorName.size() - 4);
    key[0] = key[0].toLower();
    return key;
}

bool PropertyInvocation::invokeWithTarget(plat::Observable &target, plat::ErrorPtr *error)
{
    const QString key = setterKey();
    if (!key.isEmpty())
        return target.setValueForKey(m_arguments.constFirst(), key, error);
    plat::ErrorPtr readError;
    const QVariant value = target.valueForKey(m_selectorName, &readError);
    if (readError)
        return plat::fail(error, readError);
    m_returnValue = value;
    return true;
}

QString PropertyInvocation::description() const { return plat::format("<PropertyInvocation: %@>", m_selectorName); }
