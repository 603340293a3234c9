#include "QLXSharedModern/Error/QLXError.h"

#include <utility>

QLXError::QLXError(QString domain, qint64 code, QVariantMap userInfo)
    : plat::Error(std::move(domain), code, std::move(userInfo))
{}

QLXError::~QLXError() = default;

QLXError::QLXError(const QLXError &other)
    : plat::Error(other)
    , m_supportValues(other.supportValues())
{}

QLXError &QLXError::operator=(const QLXError &other)
{
    if (this == &other)
        return *this;
    plat::Error::operator=(other);
    setSupportValues(other.supportValues());
    return *this;
}

std::shared_ptr<QLXError> QLXError::copy() const { return std::make_shared<QLXError>(*this); }

void QLXError::addToErrorForSupport(const QString &name, const QVariant &value) const
{
    std::lock_guard lock(m_mutex);
    if (!m_supportValues)
        m_supportValues = QVariantList();
    if (name.isNull() || !value.isValid())
        return;
    m_supportValues->append(QVariant(QVariantList {name, value}));
}

QLXError::SupportValues QLXError::supportErrors() const { return supportValues(); }

void QLXError::takeCopyOfSupportValues(const QLXError &other) const { setSupportValues(other.supportValues()); }

QLXError::SupportValues QLXError::supportValues() const
{
    std::lock_guard lock(m_mutex);
    return m_supportValues;
}

void QLXError::setSupportValues(SupportValues values) const
{
    std::lock_guard lock(m_mutex);
    m_supportValues.swap(values);
}
