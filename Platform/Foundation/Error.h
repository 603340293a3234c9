#pragma once
// Error values: a domain, a code and user info (description, failure reason,
// recovery suggestion, underlying error and any other values).
// Threads: immutable once made; shared between threads through ErrorPtr.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/PlatformErrorCodes.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

namespace plat {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

// User-info keys.
PLAT_FOUNDATION_EXPORT extern const QString kLocalizedDescriptionKey; // QString
PLAT_FOUNDATION_EXPORT extern const QString kLocalizedFailureReasonKey; // QString
PLAT_FOUNDATION_EXPORT extern const QString kLocalizedRecoverySuggestionKey; // QString
PLAT_FOUNDATION_EXPORT extern const QString kUnderlyingErrorKey; // ErrorPtr in a QVariant
PLAT_FOUNDATION_EXPORT extern const QString kFilePathErrorKey; // QString
// The buttons an error is presented with, in order (QStringList), and the
// object that is told which one was chosen (ErrorRecoveryAttemptPtr in a
// QVariant).
PLAT_FOUNDATION_EXPORT extern const QString kLocalizedRecoveryOptionsKey; // "NSLocalizedRecoveryOptions"
PLAT_FOUNDATION_EXPORT extern const QString kRecoveryAttempterKey; // "NSRecoveryAttempter"

// Domains of the errors the platform layer itself makes.
PLAT_FOUNDATION_EXPORT extern const QString kPosixErrorDomain; // code = errno
PLAT_FOUNDATION_EXPORT extern const QString kPlatformErrorDomain; // codes: PlatformErrorCodes.h

// Told which recovery option of a presented error the user chose (its index
// among the error's options); answers whether the recovery succeeded.
class PLAT_FOUNDATION_EXPORT ErrorRecoveryAttempter
{
public:
    virtual ~ErrorRecoveryAttempter();
    virtual bool attemptRecoveryFromError(const ErrorPtr &error, quint64 optionIndex) = 0;
};
using ErrorRecoveryAttempterPtr = std::shared_ptr<ErrorRecoveryAttempter>;

class PLAT_FOUNDATION_EXPORT Error
{
public:
    Error(QString domain, qint64 code, QVariantMap userInfo = {});
    // Errors of derived classes (with extra content) travel as ErrorPtr too.
    virtual ~Error() = default;
    Error(const Error &) = default;
    Error &operator=(const Error &) = default;

    static ErrorPtr make(const QString &domain, qint64 code, const QVariantMap &userInfo = {});
    // An error whose description is the given text.
    static ErrorPtr make(const QString &domain, qint64 code, const QString &description);
    // An error of kPosixErrorDomain for errnoValue, described by strerror and
    // optionally naming the file involved.
    static ErrorPtr posix(int errnoValue, const QString &filePath = {});

    const QString &domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // The description from the user info, or a generic text naming domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    ErrorPtr underlyingError() const;
    QStringList localizedRecoveryOptions() const;
    ErrorRecoveryAttempterPtr recoveryAttempter() const;

    // "Error Domain=<domain> Code=<code> \"<description>\"" plus user info.
    QString description() const;

private:
    QString m_domain;
    qint64 m_code;
    QVariantMap m_userInfo;
};

// Fills *out (when out is not null) and returns false: `return plat::fail(error, e);`
inline bool fail(ErrorPtr *out, ErrorPtr error)
{
    if (out)
        *out = std::move(error);
    return false;
}

} // namespace plat

Q_DECLARE_METATYPE(plat::ErrorPtr)

Q_DECLARE_METATYPE(plat::ErrorRecoveryAttempterPtr)
