#pragma once
// Named exceptions: programming errors that callers raise by name
// ("BadTTR", "NoUndoMgr") with a reason and optional user info. Each one
// records the call stack where it was made, so reports can show where a
// failure arose; callers that must not throw wrap one in an Error
// (toError()).
//
// Threads: immutable once made; safe to read from any thread.
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Format.h"
#include "PlatformFoundationExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <exception>
#include <string>
#include <vector>

namespace plat {

// User-info keys of errors made by Exception::toError().
PLAT_FOUNDATION_EXPORT extern const QString kExceptionNameKey; // QString: the exception's name
PLAT_FOUNDATION_EXPORT extern const QString kExceptionCallStackKey; // QString: callStackText()

class PLAT_FOUNDATION_EXPORT Exception : public std::exception
{
public:
    // Records the caller's call stack (the frames of this constructor left out).
    Exception(QString name, QString reason, QVariantMap userInfo = {});
    ~Exception() override;
    Exception(const Exception &);
    Exception &operator=(const Exception &);

    // Throws an Exception whose reason is plat::format(fmt, args...).
    template <typename Format, typename... Args>
    [[noreturn]] static void raise(const QString &name, const Format &fmt, const Args &...args)
    {
        throw Exception(name, plat::format(fmt, args...));
    }

    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // "<name>: <reason>" in UTF-8 (just the name when there is no reason).
    const char *what() const noexcept override;

    // Return addresses of the recorded call stack, innermost first.
    const std::vector<void *> &callStackReturnAddresses() const { return m_returnAddresses; }

    // One line per frame, innermost first, symbols demangled:
    //   "<index> <image file name> 0x<address> <symbol> + <offset>"
    // (fields separated by runs of blanks; the offset is decimal). A frame
    // whose symbol the dynamic linker cannot name shows "<unknown>" and its
    // offset inside the image file instead.
    QStringList callStackSymbols() const;

    // callStackSymbols(), each line followed by "\n"; empty without frames.
    QString callStackText() const;

    // An error standing for this exception: described by the reason (the
    // name when there is no reason), the reason as failure reason, the
    // exception's user info, its name under kExceptionNameKey and its call
    // stack under kExceptionCallStackKey.
    ErrorPtr toError(const QString &domain, qint64 code = -1) const;

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    std::vector<void *> m_returnAddresses;
    std::string m_what;
};

} // namespace plat
