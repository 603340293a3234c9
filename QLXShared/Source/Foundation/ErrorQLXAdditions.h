#pragma once
// Building the error values of failing operations, and reading an error's
// chain of causes.
//
// Every error made here carries its message as description, optionally a
// failure reason and an underlying error (its cause), and always a stack
// trace of where it was made under kNSErrorAdditionsUnderlyingExceptionStackTrace:
// the call stack of the exception it was made from or, without one, of an
// exception thrown and caught on the spot for the purpose. Making an error
// therefore costs a symbolised call stack: errors belong on failure paths.
//
// Each factory makes an instance of ErrorType (plat::Error unless a derived
// error class is named), which must be constructible from (domain, code,
// user info). Formats are plat::format formats; outside text belongs in the
// arguments, never in the format.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

// User-info key of the stack trace text (QString) of where an error was made.
QLXSHARED_EXPORT extern const QString kNSErrorAdditionsUnderlyingExceptionStackTrace;
// User-info key of a crash-report trace (QString) given with an exception.
QLXSHARED_EXPORT extern const QString kNSErrorAdditionsCrashTraceKey;

namespace ErrorQLXAdditions {

// The user info of a new error, in this order (a later entry replaces an
// earlier one under the same key): the message as description; with an
// exception, its user-info entries, its stack trace and the crash trace
// (when not empty); without one, the stack trace of an exception thrown for
// the purpose (the crash trace is not used then); the failure reason (see
// below) when there is one; the cause when given.
//
// Failure reason with an exception that has a reason: that reason when no
// failure reason is given or the given one equals it, else
// "<failureReason>, exception: <reason>"; with an exception without a reason:
// the given one. Without an exception: "<failureReason> (the attached stack
// trace is for context only, …)" or, with no failure reason, the generic
// text that says the stack trace is for context only.
QLXSHARED_EXPORT QVariantMap userInfoForError(const plat::Exception *exception, const QString &message,
                                              const plat::ErrorPtr &cause, const QString &failureReason,
                                              const QString &crashTrace);

// The designated factory: every other form ends here. `exception` may be
// null; empty texts and a null cause count as not given.
template <typename ErrorType = plat::Error>
std::shared_ptr<const ErrorType> errorWithException(const plat::Exception *exception, const QString &message,
                                                    qint64 code, const plat::ErrorPtr &cause, const QString &domain,
                                                    const QString &failureReason, const QString &crashTrace)
{
    return std::make_shared<const ErrorType>(domain, code,
                                             userInfoForError(exception, message, cause, failureReason, crashTrace));
}

// From an exception, with a code: the exception's reason is the failure reason.
template <typename ErrorType = plat::Error>
std::shared_ptr<const ErrorType> errorWithException(const plat::Exception &exception, const QString &message,
                                                    qint64 code, const QString &domain)
{
    return errorWithException<ErrorType>(&exception, message, code, nullptr, domain, QString(), QString());
}

// From an exception, code -1.
template <typename ErrorType = plat::Error>
std::shared_ptr<const ErrorType> errorWithException(const plat::Exception &exception, const QString &message,
                                                    const QString &domain)
{
    return errorWithException<ErrorType>(&exception, message, -1, nullptr, domain, QString(), QString());
}

// From an exception, code -1, with a crash-report trace.
template <typename ErrorType = plat::Error>
std::shared_ptr<const ErrorType> errorWithException(const plat::Exception &exception, const QString &message,
                                                    const QString &domain, const QString &crashTrace)
{
    return errorWithException<ErrorType>(&exception, message, -1, nullptr, domain, QString(), crashTrace);
}

// A formatted message, code 0.
template <typename ErrorType = plat::Error, typename Format, typename... Args>
std::shared_ptr<const ErrorType> errorWithDomain(const QString &domain, const Format &fmt, const Args &...args)
{
    return errorWithException<ErrorType>(nullptr, plat::format(fmt, args...), 0, nullptr, domain, QString(), QString());
}

// A formatted message with a failure reason, code 0.
template <typename ErrorType = plat::Error, typename Format, typename... Args>
std::shared_ptr<const ErrorType> errorWithDomainFailureReason(const QString &domain, const QString &failureReason,
                                                              const Format &fmt, const Args &...args)
{
    return errorWithException<ErrorType>(nullptr, plat::format(fmt, args...), 0, nullptr, domain, failureReason,
                                         QString());
}

// A formatted message caused by another error, code 0.
template <typename ErrorType = plat::Error, typename Format, typename... Args>
std::shared_ptr<const ErrorType> errorWithDomainCausedBy(const QString &domain, const plat::ErrorPtr &cause,
                                                         const Format &fmt, const Args &...args)
{
    return errorWithException<ErrorType>(nullptr, plat::format(fmt, args...), 0, cause, domain, QString(), QString());
}

// A formatted message with a code, caused by another error; the format's
// arguments follow the cause.
template <typename ErrorType = plat::Error, typename Format, typename... Args>
std::shared_ptr<const ErrorType> errorWithDomainCodeCausedBy(const QString &domain, qint64 code, const Format &fmt,
                                                             const plat::ErrorPtr &cause, const Args &...args)
{
    return errorWithException<ErrorType>(nullptr, plat::format(fmt, args...), code, cause, domain, QString(),
                                         QString());
}

// A formatted message with a code.
template <typename ErrorType = plat::Error, typename Format, typename... Args>
std::shared_ptr<const ErrorType> errorWithDomainCode(const QString &domain, qint64 code, const Format &fmt,
                                                     const Args &...args)
{
    return errorWithException<ErrorType>(nullptr, plat::format(fmt, args...), code, nullptr, domain, QString(),
                                         QString());
}

// The descriptions of the error and of each underlying error in turn, joined
// by "\r\n", every line after the first as " - <description>".
QLXSHARED_EXPORT QString chainedReasons(const plat::Error &error);

// Whether the error's underlying error has code 18 (a move across file
// systems); the domain is not examined.
QLXSHARED_EXPORT bool isCrossDeviceLinkError(const plat::Error &error);

} // namespace ErrorQLXAdditions
