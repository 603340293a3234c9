#include "Platform/Foundation/DispatchGuardPrivate.h"

#include <cstdio>
#include <exception>

namespace plat {

void DispatchGuardPrivate::run(const std::function<void()> &block, const QString &label, const char *what) noexcept
{
    try {
        block();
    } catch (const std::exception &e) {
        report(label, QStringLiteral("%1 threw an exception: %2; continuing")
                          .arg(QString::fromUtf8(what), QString::fromUtf8(e.what())));
    } catch (...) {
        report(label, QStringLiteral("%1 threw an exception of unknown type; continuing").arg(QString::fromUtf8(what)));
    }
}

void DispatchGuardPrivate::report(const QString &label, const QString &message) noexcept
{
    try {
        const QByteArray line = QStringLiteral("dispatch: queue \"%1\": %2\n").arg(label, message).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}

} // namespace plat
