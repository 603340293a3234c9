#pragma once
// The error class of the modern library: a plat::Error that can also carry
// support attachments, named texts that support reports print under their
// own headings ("Project", "Converted Segment", ...).
//
// Errors travel as plat::ErrorPtr (shared, const). The attachment list is the
// one part that may still change after an error was made (callers add
// attachments to an error they received).
//
// Threads: the attachment list is guarded by the error's own mutex; every
// member may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <memory>
#include <mutex>
#include <optional>

class QLXSHAREDMODERN_EXPORT QLXError : public plat::Error
{
public:
    // Each attachment is a two-element QVariantList: [name (QString), value].
    using SupportValues = std::optional<QVariantList>;

    QLXError(QString domain, qint64 code, QVariantMap userInfo = {});
    ~QLXError() override;
    // A copy has the same domain, code and user info and its own copy of the
    // attachment list.
    QLXError(const QLXError &other);
    QLXError &operator=(const QLXError &other);

    std::shared_ptr<QLXError> copy() const;

    // Creates the (empty) attachment list when there is none; then appends
    // [name, value] when both are given (a null name or an invalid value adds
    // nothing). Order is kept; names may repeat.
    void addToErrorForSupport(const QString &name, const QVariant &value) const;
    // The attachment list; nullopt until the first addToErrorForSupport().
    SupportValues supportErrors() const;
    // Replaces this error's attachments by a copy of the other's.
    void takeCopyOfSupportValues(const QLXError &other) const;

    SupportValues supportValues() const;
    void setSupportValues(SupportValues values) const;

private:
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    mutable SupportValues m_supportValues;
};

using QLXErrorPtr = std::shared_ptr<const QLXError>;
