#pragma once
// Running a block so that an exception it throws is reported instead of
// ending the thread that runs it.
#include <QtCore/QString>

#include <functional>

namespace plat {

class DispatchGuardPrivate
{
public:
    // Runs `block`; an exception it throws is written to stderr as
    // "<what> on queue \"<label>\" threw <description>; continuing".
    static void run(const std::function<void()> &block, const QString &label, const char *what = "a block") noexcept;
    // Writes one line to stderr about a dispatch problem on a queue.
    static void report(const QString &label, const QString &message) noexcept;
};

} // namespace plat
