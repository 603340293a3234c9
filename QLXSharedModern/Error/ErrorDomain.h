#pragma once
// The one place where the modern library and everything built on it make the
// errors they hand to a caller's error out-parameter, and the text of an
// error chain for support reports.
//
// Every set... function takes the caller's `plat::ErrorPtr *error` first:
// null makes it do nothing; otherwise a new QLXError of the domain
// v3AppErrorDomain replaces whatever *error held. They always answer true;
// the caller returns its own failure value after the call:
//
//   if (!ok) {
//       ErrorDomain::setError(error, "Cannot add effect %@", name);
//       return false;
//   }
//
// A message built from a format and arguments is made once and handed to the
// error factory as the argument of "%@", so a "%" in the finished message is
// never read as a conversion again. Formats are code; outside text (names,
// paths, user input) is only ever an argument.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Error/QLXError.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <concepts>
#include <type_traits>

// The domain of every error ErrorDomain stores: "v3AppErrorDomain".
QLXSHAREDMODERN_EXPORT extern const QString v3AppErrorDomain;

// The shared error codes; each has a standard message (ErrorDomain::messageForCode).
enum ErrorDomainCode : quint32 {
    kErrorMethodNotImplemented = 0,
    kErrorInvalidSegmentOperation = 1,
    kErrorScreenRendererSetup = 2,
    kErrorOpeningProject = 3,
    kErrorMovingSegment = 4,
    kErrorInvalidTime = 5,
    kErrorInvalidTimeRange = 6,
    kErrorInvalidSourceTimeRange = 7,
    kErrorInvalidTargetTimeRange = 8,
    kErrorInvalidArgument = 9,
    kErrorProjectDidNotValidate = 10,
    kErrorEncodingRendererSetup = 11,
    kErrorDeviceNotAdded = 12,
    kErrorEffectAlreadyExists = 13,
    kErrorCouldNotResolveAsset = 14,
    kErrorCouldNotResolveAssetWithError = 15,
    kErrorEncodingProject = 16,
    kErrorUploading = 17,
    kErrorUnexpectedFault = 18,
    kErrorNilArgument = 19,
};

namespace error_domain_detail {
template <typename T>
concept FormatText = std::same_as<std::remove_cvref_t<T>, QString> || std::is_convertible_v<const T &, const char *>;
}

class QLXSHAREDMODERN_EXPORT ErrorDomain
{
public:
    // Domain of the helper errors made on the way (the error standing for an
    // exception, the one collecting several causes): "ErrorDomain".
    static const QString kHelperErrorDomain;

    // The standard message of the code, translated when a translation is
    // installed; codes outside 0-19 give "No description available".
    static QString messageForCode(qint64 code);

    // The code's standard message as it stands ("%@" left in).
    static bool setError(plat::ErrorPtr *error, quint32 code);

    // The code's standard message used as the format of the arguments.
    template <typename... Args> static bool setErrorWithFormat(plat::ErrorPtr *error, quint32 code, const Args &...args)
    {
        if (!error)
            return true;
        return store(error, code, plat::format(messageForCode(code), args...), nullptr);
    }

    // Code 18, "Error due to unexpected fault", made from the exception.
    static bool setErrorCausedByException(plat::ErrorPtr *error, const plat::Exception &exception);
    // The code's standard message, made from the exception (its reason is the
    // failure reason; its user info and stack trace are kept).
    static bool setErrorCausedByException(plat::ErrorPtr *error, quint32 code, const plat::Exception &exception);

    // The same with the standard message filled with the arguments.
    template <typename... Args>
    static bool setErrorWithFormatCausedByException(plat::ErrorPtr *error, quint32 code,
                                                    const plat::Exception &exception, const Args &...args)
    {
        if (!error)
            return true;
        return storeFromException(error, code, plat::format(messageForCode(code), args...), exception);
    }

    // The code's standard message with the cause as underlying error.
    static bool setErrorCausedByError(plat::ErrorPtr *error, quint32 code, const plat::ErrorPtr &cause);

    // The standard message filled with the arguments, with the cause.
    template <typename... Args>
    static bool setErrorWithFormatCausedBy(plat::ErrorPtr *error, quint32 code, const plat::ErrorPtr &cause,
                                           const Args &...args)
    {
        if (!error)
            return true;
        return store(error, code, plat::format(messageForCode(code), args...), cause);
    }

    // Code 0, the caller's message; the underlying error stands for the
    // exception (domain "ErrorDomain", code -1, the exception's reason as its
    // message and its stack trace).
    template <typename Format, typename... Args>
    requires error_domain_detail::FormatText<Format>
    static bool setErrorCausedByExceptionWithFormat(plat::ErrorPtr *error, const plat::Exception &exception,
                                                    const Format &fmt, const Args &...args)
    {
        if (!error)
            return true;
        return store(error, 0, plat::format(fmt, args...), errorForException(exception));
    }

    // Code 0, the caller's message with a failure reason.
    template <typename Format, typename... Args>
    requires error_domain_detail::FormatText<Format>
    static bool setErrorWithFailureReason(plat::ErrorPtr *error, const QString &failureReason, const Format &fmt,
                                          const Args &...args)
    {
        if (!error)
            return true;
        *error = ErrorQLXAdditions::errorWithDomainFailureReason<QLXError>(v3AppErrorDomain, failureReason, "%@",
                                                                           plat::format(fmt, args...));
        return true;
    }

    // Code 0, the caller's message (read as a format without arguments, so
    // "%%" stands for "%"); the underlying error (domain "ErrorDomain", code 0)
    // reads "With multiple causes: " and one line per cause: " - " and the
    // description of an error, or the text of any other value; lines are
    // joined by CRLF.
    static bool setErrorCausedByErrors(plat::ErrorPtr *error, const QVariantList &causes, const QString &message);

    // Code 0, the caller's message with the cause as underlying error.
    template <typename Format, typename... Args>
    requires error_domain_detail::FormatText<Format>
    static bool setErrorCausedBy(plat::ErrorPtr *error, const plat::ErrorPtr &cause, const Format &fmt,
                                 const Args &...args)
    {
        if (!error)
            return true;
        return store(error, 0, plat::format(fmt, args...), cause);
    }

    // The caller's code and message.
    template <typename Format, typename... Args>
    requires error_domain_detail::FormatText<Format>
    static bool setError(plat::ErrorPtr *error, qint64 code, const Format &fmt, const Args &...args)
    {
        if (!error)
            return true;
        return store(error, code, plat::format(fmt, args...), nullptr);
    }

    // Code 0, the caller's message.
    template <typename Format, typename... Args>
    requires error_domain_detail::FormatText<Format>
    static bool setError(plat::ErrorPtr *error, const Format &fmt, const Args &...args)
    {
        if (!error)
            return true;
        return store(error, 0, plat::format(fmt, args...), nullptr);
    }

    // Adds an attachment to an error made by this class (other errors carry
    // none and are left alone).
    static void addToErrorForSupport(const plat::ErrorPtr &error, const QString &name, const QVariant &value);

    // Appends one attachment block: the underline, the heading, the
    // underline, the indent and the text, then two CRLFs.
    static void appendKVPairToBody(QString &body, const QString &nameOrHeading, const QString &text,
                                   const QString &indentString);

    // The text of the error and its chain of causes for support reports
    // (empty for a null error).
    static QString stringForErrorRecursive(const plat::ErrorPtr &error);

    // 36 "=" and CRLF.
    static QString sectionHeadingUnderline();

private:
    // The English standard message of the code.
    static QString standardMessage(qint64 code);
    static bool store(plat::ErrorPtr *error, qint64 code, const QString &message, const plat::ErrorPtr &cause);
    static bool storeFromException(plat::ErrorPtr *error, qint64 code, const QString &message,
                                   const plat::Exception &exception);
    static plat::ErrorPtr errorForException(const plat::Exception &exception);
    static void appendErrorAtDepth(QString &text, const plat::Error &error, int depth);
};
