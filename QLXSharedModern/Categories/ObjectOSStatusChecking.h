#pragma once
// Turning status results and named exceptions into errors of the shared
// domain (the audio engine's calls into the sound server and its units).
//
// A status is 0 for success; any other value becomes the code of the stored
// error (its sign kept). Errors are QLXError values of v3AppErrorDomain
// stored through ErrorDomain; a null error pointer is allowed everywhere.
// Formats are code; outside text is only ever an argument.
//
// Threads: stateless; any thread.
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <type_traits>

namespace ObjectOSStatusChecking {

using OSStatus = std::int32_t;

// Status 0: okSize. Otherwise stores an error with the status as code and the
// message read as a format without arguments, and answers failSize.
inline QSizeF check(OSStatus status, QSizeF okSize, QSizeF failSize, plat::ErrorPtr *error, const QString &message)
{
    if (status == 0)
        return okSize;
    ErrorDomain::setError(error, qint64(status), message);
    return failSize;
}

// Status 0: true, nothing formatted. Otherwise stores an error with the status
// as code and the formatted message, and answers false.
template <typename Format, typename... Args>
bool check(OSStatus status, plat::ErrorPtr *error, const Format &fmt, const Args &...args)
{
    if (status == 0)
        return true;
    ErrorDomain::setError(error, qint64(status), "%@", plat::format(fmt, args...));
    return false;
}

// Runs the block (an empty one is skipped) and answers true. When the block
// throws a plat::Exception, stores an error with the formatted message whose
// cause stands for the exception, and answers false; other exceptions pass
// on unchanged.
template <typename Format, typename... Args>
bool checkBlock(const std::function<void()> &block, plat::ErrorPtr *error, const Format &failFormat,
                const Args &...args)
{
    try {
        if (block)
            block();
        return true;
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "%@", plat::format(failFormat, args...));
        return false;
    }
}

// The same for a block that answers a value: the value, or a
// value-initialised one (null) when the block threw or is empty.
template <typename Result, typename Format, typename... Args>
Result checkWithID(const std::function<Result()> &block, plat::ErrorPtr *error, const Format &failFormat,
                   const Args &...args)
{
    try {
        if (block)
            return block();
        return Result {};
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "%@", plat::format(failFormat, args...));
        return Result {};
    }
}

} // namespace ObjectOSStatusChecking
