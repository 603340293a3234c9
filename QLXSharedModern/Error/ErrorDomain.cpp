#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/ArrayVariousAdditions.h"

#include <QtCore/QCoreApplication>

#include <functional>
#include <unordered_set>

const QString v3AppErrorDomain = QStringLiteral("v3AppErrorDomain");
const QString ErrorDomain::kHelperErrorDomain = QStringLiteral("ErrorDomain");

namespace {

const char *const kStandardMessages[] = {
    "Method not implemented",
    "Invalid operation on segment",
    "Error setting up screen renderer : %@",
    "Error opening project - %@",
    "Error moving segment",
    "Invalid time was given",
    "Invalid time range specified",
    "Invalid source time range specified",
    "Invalid target time range specified",
    "Invalid argument",
    "Project did not validate: %@",
    "Unable to setup the encoding renderer: %@",
    "The device could not be added to the recorder",
    "An effect already exists with this name. Can't add it twice",
    "Could not resolve asset, %@",
    "Could not resolve asset: %@, error: %@",
    "Error during encoding of project",
    "A problem occurred while uploading, %@",
    "Error due to unexpected fault",
    "The given argument is nil - not allowed",
};
constexpr const char *kNoDescription = "No description available";
constexpr qint64 kStandardMessageCount = qint64(std::size(kStandardMessages));

const QString kCrLf = QStringLiteral("\r\n");

// The line of one cause in the summary of several causes.
QString summaryLineForCause(const QVariant &cause)
{
    if (cause.metaType() == QMetaType::fromType<plat::ErrorPtr>()) {
        const plat::ErrorPtr error = cause.value<plat::ErrorPtr>();
        if (error)
            return QStringLiteral(" - ") + error->localizedDescription();
    }
    return plat::describe(cause);
}

} // namespace

QString ErrorDomain::standardMessage(qint64 code)
{
    if (code < 0 || code >= kStandardMessageCount)
        return QString::fromLatin1(kNoDescription);
    return QString::fromLatin1(kStandardMessages[code]);
}

QString ErrorDomain::messageForCode(qint64 code)
{
    // The English message is the key of the translation tables; without a
    // translation the key itself comes back.
    const QByteArray key = standardMessage(code).toUtf8();
    return QCoreApplication::translate("ErrorDomain", key.constData());
}

bool ErrorDomain::store(plat::ErrorPtr *error, qint64 code, const QString &message, const plat::ErrorPtr &cause)
{
    if (!error)
        return true;
    *error = ErrorQLXAdditions::errorWithDomainCodeCausedBy<QLXError>(v3AppErrorDomain, code, "%@", cause, message);
    return true;
}

bool ErrorDomain::storeFromException(plat::ErrorPtr *error, qint64 code, const QString &message,
                                     const plat::Exception &exception)
{
    if (!error)
        return true;
    *error = ErrorQLXAdditions::errorWithException<QLXError>(exception, message, code, v3AppErrorDomain);
    return true;
}

plat::ErrorPtr ErrorDomain::errorForException(const plat::Exception &exception)
{
    return ErrorQLXAdditions::errorWithException(exception, exception.reason(), kHelperErrorDomain);
}

bool ErrorDomain::setError(plat::ErrorPtr *error, quint32 code)
{
    return store(error, code, messageForCode(code), nullptr);
}

bool ErrorDomain::setErrorCausedByException(plat::ErrorPtr *error, const plat::Exception &exception)
{
    return setErrorWithFormatCausedByException(error, kErrorUnexpectedFault, exception);
}

bool ErrorDomain::setErrorCausedByException(plat::ErrorPtr *error, quint32 code, const plat::Exception &exception)
{
    return storeFromException(error, code, messageForCode(code), exception);
}

bool ErrorDomain::setErrorCausedByError(plat::ErrorPtr *error, quint32 code, const plat::ErrorPtr &cause)
{
    return store(error, code, messageForCode(code), cause);
}

bool ErrorDomain::setErrorCausedByErrors(plat::ErrorPtr *error, const QVariantList &causes, const QString &message)
{
    if (!error)
        return true;
    const std::function<QString(const QVariant &)> summaryCreator = summaryLineForCause;
    const QString summary = ArrayVariousAdditions::stringWithItemsJoinedBy(causes, kCrLf, summaryCreator);
    const plat::ErrorPtr cause = ErrorQLXAdditions::errorWithDomainCode(kHelperErrorDomain, 0,
                                                                        "With multiple causes: %@", summary);
    return setErrorCausedBy(error, cause, message);
}

void ErrorDomain::addToErrorForSupport(const plat::ErrorPtr &error, const QString &name, const QVariant &value)
{
    if (const auto *qlxError = dynamic_cast<const QLXError *>(error.get()))
        qlxError->addToErrorForSupport(name, value);
}

QString ErrorDomain::sectionHeadingUnderline() { return QString(36, QLatin1Char('=')) + kCrLf; }

void ErrorDomain::appendKVPairToBody(QString &body, const QString &nameOrHeading, const QString &text,
                                     const QString &indentString)
{
    body += sectionHeadingUnderline();
    body += nameOrHeading + kCrLf;
    body += sectionHeadingUnderline();
    body += indentString + text;
    body += kCrLf + kCrLf;
}

void ErrorDomain::appendErrorAtDepth(QString &text, const plat::Error &error, int depth)
{
    const QString indent(4 * depth, QLatin1Char(' '));
    text += indent + (depth > 0 ? QStringLiteral("Caused by: ") : QString()) + error.localizedDescription() + kCrLf;
    const QString failureReason = error.localizedFailureReason();
    if (!failureReason.isEmpty())
        text += indent + failureReason + indent + kCrLf;
    const QVariant stackTrace = error.userInfo().value(kNSErrorAdditionsUnderlyingExceptionStackTrace);
    if (stackTrace.isValid()) {
        text += indent + QStringLiteral("Stacktrace:") + kCrLf;
        text += plat::describe(stackTrace);
        text += indent + kCrLf;
    }
    const auto *qlxError = dynamic_cast<const QLXError *>(&error);
    const QLXError::SupportValues attachments = qlxError ? qlxError->supportValues() : std::nullopt;
    if (!attachments || attachments->isEmpty())
        return;
    text += kCrLf + indent + QStringLiteral("Additional Attachments:") + kCrLf;
    for (const QVariant &pair : *attachments) {
        const QVariantList nameAndValue = pair.toList();
        appendKVPairToBody(text, nameAndValue.value(0).toString(), plat::describe(nameAndValue.value(1)), indent);
    }
}

QString ErrorDomain::stringForErrorRecursive(const plat::ErrorPtr &error)
{
    QString text;
    // Errors are immutable, so a chain only loops when built that way on
    // purpose; stop at an error already printed.
    std::unordered_set<const plat::Error *> seen;
    int depth = 0;
    for (plat::ErrorPtr current = error; current && seen.insert(current.get()).second;
         current = current->underlyingError(), ++depth)
        appendErrorAtDepth(text, *current, depth);
    return text;
}
