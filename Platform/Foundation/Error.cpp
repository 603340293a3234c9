#include "Platform/Foundation/Error.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

#include <cstring>

namespace plat {

const QString kLocalizedDescriptionKey = QStringLiteral("PlatLocalizedDescription");
const QString kLocalizedFailureReasonKey = QStringLiteral("PlatLocalizedFailureReason");
const QString kLocalizedRecoverySuggestionKey = QStringLiteral("PlatLocalizedRecoverySuggestion");
const QString kUnderlyingErrorKey = QStringLiteral("PlatUnderlyingError");
const QString kFilePathErrorKey = QStringLiteral("PlatFilePath");
const QString kLocalizedRecoveryOptionsKey = QStringLiteral("NSLocalizedRecoveryOptions");
const QString kRecoveryAttempterKey = QStringLiteral("NSRecoveryAttempter");

ErrorRecoveryAttempter::~ErrorRecoveryAttempter() = default;

const QString kPosixErrorDomain = QStringLiteral("PlatPOSIXErrorDomain");
const QString kPlatformErrorDomain = QStringLiteral("PlatPlatformErrorDomain");

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the XSI one
// fills the buffer and returns a status. Both are handled here.
[[maybe_unused]] QString strerrorText(char *gnuResult, const char *) { return QString::fromLocal8Bit(gnuResult); }

[[maybe_unused]] QString strerrorText(int xsiStatus, const char *buffer)
{
    return xsiStatus == 0 ? QString::fromLocal8Bit(buffer) : QString();
}

QString posixDescription(int errnoValue)
{
    char buffer[256] = {};
    QString text = strerrorText(strerror_r(errnoValue, buffer, sizeof buffer), buffer);
    if (text.isEmpty())
        text = QStringLiteral("Unknown error %1").arg(errnoValue);
    return text;
}

QString stringValue(const QVariantMap &userInfo, const QString &key)
{
    const auto it = userInfo.constFind(key);
    return it == userInfo.constEnd() ? QString() : it->toString();
}

} // namespace

Error::Error(QString domain, qint64 code, QVariantMap userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
{}

ErrorPtr Error::make(const QString &domain, qint64 code, const QVariantMap &userInfo)
{
    return std::make_shared<const Error>(domain, code, userInfo);
}

ErrorPtr Error::make(const QString &domain, qint64 code, const QString &description)
{
    return make(domain, code, QVariantMap {{kLocalizedDescriptionKey, description}});
}

ErrorPtr Error::posix(int errnoValue, const QString &filePath)
{
    const QString reason = posixDescription(errnoValue);
    QVariantMap userInfo;
    userInfo.insert(kLocalizedFailureReasonKey, reason);
    if (filePath.isEmpty()) {
        userInfo.insert(kLocalizedDescriptionKey, reason);
    } else {
        userInfo.insert(kLocalizedDescriptionKey, filePath + QStringLiteral(": ") + reason);
        userInfo.insert(kFilePathErrorKey, filePath);
    }
    return make(kPosixErrorDomain, errnoValue, userInfo);
}

QString Error::localizedDescription() const
{
    const QString text = stringValue(m_userInfo, kLocalizedDescriptionKey);
    if (!text.isEmpty())
        return text;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::localizedFailureReason() const { return stringValue(m_userInfo, kLocalizedFailureReasonKey); }

QString Error::localizedRecoverySuggestion() const { return stringValue(m_userInfo, kLocalizedRecoverySuggestionKey); }

QStringList Error::localizedRecoveryOptions() const
{
    return m_userInfo.value(kLocalizedRecoveryOptionsKey).toStringList();
}

ErrorRecoveryAttempterPtr Error::recoveryAttempter() const
{
    const auto it = m_userInfo.constFind(kRecoveryAttempterKey);
    if (it == m_userInfo.constEnd() || !it->canConvert<ErrorRecoveryAttempterPtr>())
        return nullptr;
    return it->value<ErrorRecoveryAttempterPtr>();
}

ErrorPtr Error::underlyingError() const
{
    const auto it = m_userInfo.constFind(kUnderlyingErrorKey);
    if (it == m_userInfo.constEnd() || !it->canConvert<ErrorPtr>())
        return nullptr;
    return it->value<ErrorPtr>();
}

QString Error::description() const
{
    QString text =
        QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(localizedDescription());
    if (m_userInfo.isEmpty())
        return text;
    QStringList entries;
    for (auto it = m_userInfo.constBegin(); it != m_userInfo.constEnd(); ++it)
        entries << it.key() + QLatin1Char('=') + describe(it.value());
    return text + QStringLiteral(" UserInfo={") + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace plat
